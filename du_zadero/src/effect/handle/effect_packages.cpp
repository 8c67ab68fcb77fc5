// Effect packages through the effect handle: add, remove, clear, replay,
// the package and module records and module information from the
// application.
#include <cstring>

#include "effect/handle/effect_manager.h"
#include "effect/handle/effect_records.h"
#include "effect/module/module_hooks.h"
#include "effect/module/module_types.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// The file is read before m_mutex is taken, so a slow read does not hold up other callers. The
// shared pointer keeps the bytes alive until the overload below has returned, and a read error is
// passed on unchanged.
int GXEffectManager::AddPackage(const char* path, int* packageId) {
  if (!path || path[0] == '\0') {
    DZ_LOGE("add package: no path");
    return -1;
  }
  std::shared_ptr<GXMemoryBuffer> bytes;
  const int r = ReadEffectInputFile(path, bytes);
  if (r != 0) return r;
  return AddPackage(bytes->data, static_cast<int>(bytes->size), packageId);
}

int GXEffectManager::AddPackage(const void* data, int length, int* packageId) {
  if (!data || length <= 0) {
    DZ_LOGE("add package: no bytes to load (length %d)", length);
    return -1;
  }
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  return addPackageLocked(data, length, packageId);
}

// Runs with m_mutex already held by AddPackage. *packageId is written only after a successful
// load, and a null packageId just means the caller does not get the id.
int GXEffectManager::addPackageLocked(const void* data, int length, int* packageId) {
  int32_t id = -1;
  const int r = m_stickerManager->addPackage(std::string(), data, length, &id);
  if (r != 0) {
    DZ_LOGE("%s: %d", "load sticker package failed", r);
    return r;
  }
  if (packageId) *packageId = id;
  // No strength is given at load time. The entry is keyed by the package id, so RemovePackage and
  // ClearPackages must take it out together with the package.
  storeSetting(m_packageSettings, id, nullptr);
  return 0;
}

int GXEffectManager::RemovePackage(int packageId) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // Removing the same id twice gives 0 and then -1, because the second call no longer finds the
  // package.
  if (!m_stickerManager->hasPackage(packageId)) {
    DZ_LOGE("package not loaded, or already removed, id: %d", packageId);
    return -1;
  }
  m_stickerManager->removePackage(packageId);
  m_packageSettings.erase(packageId);
  return 0;
}

// Clearing with nothing loaded also returns 0.
int GXEffectManager::ClearPackages() {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  m_stickerManager->removeAllPackages();
  m_packageSettings.clear();
  return 0;
}

int GXEffectManager::ReplayPackage(int packageId) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  return m_stickerManager->replayPackage(packageId);
}

int GXEffectManager::GetPackageInfo(int packageId, gx_effect_package_info_t* out) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!out) return RefuseMissing("du_zadero_effect_get_package_info", "place for the information");
  // The engine lock is taken after m_mutex, the order kept wherever this code holds both;
  // reversing it in one place could deadlock two threads. It covers both the existence check and
  // the fill.
  const GXStickerManager::CallLock engineLock(*m_stickerManager);
  GXPackageManager& packages = *m_stickerManager->getPackageManager();
  if (!packages.hasPackage(packageId)) {
    DZ_LOGE("package with id: %d not exist while query package info.", packageId);
    return -1;
  }
  FillPackageInfo(packages, packageId, out);
  return 0;
}

int GXEffectManager::GetModulesInPackage(int packageId, gx_effect_module_info_t* array,
                                         int arraySize) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!array || arraySize <= 0)
    return RefuseList("du_zadero_effect_get_modules_in_package", "module", array, arraySize);
  const GXStickerManager::CallLock engineLock(*m_stickerManager);
  GXPackageManager& packages = *m_stickerManager->getPackageManager();
  if (!packages.hasPackage(packageId)) {
    DZ_LOGE("package with id: %d not exist while query package info.", packageId);
    return -1;
  }
  const std::vector<GXInsideBaseModule*> modules = packages.getModulesOfPackage(packageId);
  // The size must match exactly. For a package of 3 modules, an array of 2 or of 4 gets -1 and no
  // record is written.
  if (modules.size() != static_cast<size_t>(arraySize)) {
    DZ_LOGE("input module array size: %d mismatch with expected: %zu, while query module info.",
            arraySize, modules.size());
    return -1;
  }
  for (size_t i = 0; i < modules.size(); ++i) FillModuleInfo(*modules[i], &array[i]);
  return 0;
}

int GXEffectManager::SetModuleInfo(const gx_effect_module_info_t* info) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!info) return RefuseMissing("du_zadero_effect_set_module_info", "module record");
  switch (info->type) {
    case EFFECT_MODULE_STICKER_2D:
      if (info->data_type != EFFECT_MODULE_DATA_IMAGE) {
        DZ_LOGE("unsupported data type: %d", info->data_type);
        return -1;
      }
      return setModuleExternalImage(*info);
    case EFFECT_MODULE_SOUND:
      // A sound module accepts one state only; any other is refused before the module is touched.
      // The record's name text then goes to the module as its string parameter 6.
      if (info->state != EFFECT_MODULE_LAST_FRAME) {
        DZ_LOGE("unsupported state for sound module: %d", info->state);
        return -1;
      }
      return m_stickerManager->setParamStr(info->module_id, 6,
                                           FieldText(info->name));
    default:
      DZ_LOGE("set module info for module type: %d NOT SUPPORTED.", info->type);
      return -1;
  }
}

// Called by SetModuleInfo with m_mutex held. The module is a raw pointer, so the engine lock stays
// held from the lookup until the hook has returned.
int GXEffectManager::setModuleExternalImage(const gx_effect_module_info_t& info) {
  const GXStickerManager::CallLock engineLock(*m_stickerManager);
  GXInsideBaseModule* module = m_stickerManager->getPackageManager()->getModule(info.module_id);
  if (!module) {
    DZ_LOGE("set module info: no module of id %d", info.module_id);
    return -1;
  }
  // Only a 2D sticker module takes an external image.
  auto* hooks = module->moduleType() == kSticker2DType
                    ? dynamic_cast<GXExternalImageHooks*>(module)
                    : nullptr;
  // hooks is null both when the module type differs and when the cast fails, so one refusal covers
  // both cases.
  if (!hooks) {
    DZ_LOGE("set module info: module %d is not a 2D sticker", info.module_id);
    return -1;
  }
  // The pointer can be read as a gx_image_t because SetModuleInfo lets only records with
  // EFFECT_MODULE_DATA_IMAGE get this far.
  return hooks->setExternalImage(static_cast<const gx_image_t*>(info.data.pointer));
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
