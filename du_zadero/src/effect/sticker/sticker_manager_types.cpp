// Makeup, try-on and default 3D micro-reshape operations of the sticker
// engine, by cosmetic type.
#include "effect/sticker/sticker_manager.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Every makeup and try-on load ends up here; makeup picks which per-type list is used, and replace
// decides whether the type's earlier packages go first. It returns 0 on success, -1 when there is
// nothing to load, and otherwise the code addPackage gave. outId may be null and is written only
// on success.
int GXStickerManager::loadForType(int32_t type, bool makeup, bool replace,
                                  const std::string& path, const void* buffer, int64_t length,
                                  int32_t* outId) {
  // The setters that forward here take no lock themselves, so removing the old packages and
  // recording the new one run under this one.
  const CallLock lock(*this);
  if (replace) {
    // The ids are held in a separate vector, so the loop does not depend on the manager's own list
    // while removePackage runs.
    const std::vector<int32_t> old = makeup ? packageManager_->getMakeupPackages(type)
                                            : packageManager_->getTryOnPackages(type);
    for (const int32_t id : old) removePackage(id);
    if (makeup)
      packageManager_->eraseMakeupType(type);
    else
      packageManager_->eraseTryOnType(type);
  }
  // This test comes after the removal above, so a replace with neither path nor bytes returns -1
  // and still leaves the type cleared. With replace false, nothing has changed at this point.
  if (!buffer && path.empty()) {
    DZ_LOGE("%s type %d: no package path or bytes to load", makeup ? "makeup" : "try-on", type);
    return -1;
  }
  int32_t id = -1;
  const int r = addPackage(path, buffer, length, &id);
  if (r != 0) return r;
  // The id is filed under its type only after addPackage succeeded, so a failed load leaves no
  // entry in the list.
  if (makeup)
    packageManager_->addMakeupPackage(type, id);
  else
    packageManager_->addTryOnPackage(type, id);
  if (outId) *outId = id;
  return 0;
}

int GXStickerManager::setMakeupForType(int32_t type, const std::string& path, const void* buffer,
                                       int64_t length, int32_t* outId) {
  return loadForType(type, true, true, path, buffer, length, outId);
}

// Unlike setMakeupForType this passes replace as false, so packages pile up: with ids 4 and 7
// under a type, a load that yields 9 leaves 4, 7 and 9.
int GXStickerManager::addMakeupForType(int32_t type, const std::string& path, const void* buffer,
                                       int64_t length, int32_t* outId) {
  return loadForType(type, true, false, path, buffer, length, outId);
}

bool GXStickerManager::hasMakeupForType(int32_t type) {
  const CallLock lock(*this);
  return !packageManager_->getMakeupPackages(type).empty();
}

void GXStickerManager::removeMakeupForType(int32_t type) {
  const CallLock lock(*this);
  for (const int32_t id : packageManager_->getMakeupPackages(type)) removePackage(id);
}

void GXStickerManager::setMakeupStrength(int32_t type, float strength) {
  const CallLock lock(*this);
  packageManager_->setMakeupStrength(type, strength);
}

// A failed lookup also gives 0, so a caller cannot tell it from a strength that was set to 0.
float GXStickerManager::getMakeupStrength(int32_t type) {
  const CallLock lock(*this);
  float strength = 0.0f;
  return packageManager_->getMakeupStrength(type, &strength) == 0 ? strength : 0.0f;
}

void GXStickerManager::setMakeupSmoothStrength(int32_t type, float strength) {
  const CallLock lock(*this);
  packageManager_->setMakeupSmoothStrength(type, strength);
}

void GXStickerManager::setMakeupResource(int32_t type, int32_t packageId,
                                         const unsigned char* pixels, int32_t width,
                                         int32_t height) {
  const CallLock lock(*this);
  packageManager_->setMakeupResource(type, packageId, pixels, width, height);
}

int GXStickerManager::setTryOnForType(int32_t type, const std::string& path, const void* buffer,
                                      int64_t length, int32_t* outId) {
  return loadForType(type, false, true, path, buffer, length, outId);
}

bool GXStickerManager::hasTryOnForType(int32_t type) {
  const CallLock lock(*this);
  return !packageManager_->getTryOnPackages(type).empty();
}

void GXStickerManager::removeTryOnForType(int32_t type) {
  const CallLock lock(*this);
  for (const int32_t id : packageManager_->getTryOnPackages(type)) removePackage(id);
}

bool GXStickerManager::setTryOnParam(int32_t type, const void* param) {
  const CallLock lock(*this);
  return packageManager_->setTryOnParam(type, param);
}

int GXStickerManager::getTryOnParam(int32_t type, void* param) {
  // The handle reads this without its own lock, beside a frame or a setter.
  const CallLock lock(*this);
  return packageManager_->getTryOnParam(type, param);
}

int GXStickerManager::loadDefaultMicroPackage(const std::string& path, const void* buffer,
                                              int64_t length) {
  getRenderManager(true);
  return packageManager_->loadDefaultMicroPackage(path, buffer, length);
}

// The array handed out is the storage of microParts_, so it stays owned by this manager and must
// not be freed by the caller. A later call refills the same vector, which can move or overwrite
// what an earlier call returned. On failure the caller gets null and a count of 0.
int GXStickerManager::getMicroParts(gx_effect_3d_beauty_part_t** array, int* count) {
  if (!array || !count) {
    DZ_LOGE("input param is null: array: %p, size: %p", static_cast<void*>(array),
            static_cast<void*>(count));
    return -1;
  }
  const int r = packageManager_->getMicroParts(microParts_);
  *array = r == 0 ? microParts_.data() : nullptr;
  *count = r == 0 ? static_cast<int>(microParts_.size()) : 0;
  return r;
}

int GXStickerManager::setMicroWeights(const gx_effect_3d_beauty_part_t* array, int count) {
  if (!array || count <= 0) {
    DZ_LOGE("input 3D micro weight data empty: %p, %d", static_cast<const void*>(array), count);
    return -1;
  }
  // All or nothing: a strength that is not a number refuses the whole list.
  for (int i = 0; i < count; ++i) {
    if (!IsFiniteValue(array[i].strength)) {
      DZ_LOGE("3D micro weight of part[%d] is not finite", i);
      return -1;
    }
  }
  // The values are known to be finite by now. A part that the package manager refuses is logged
  // and the loop goes on, so with three parts and the second refused, the first and third are
  // still applied and the result is 0.
  for (int i = 0; i < count; ++i) {
    getRenderManager(true);
    if (packageManager_->setMicroPartStrength(array[i].part_index, array[i].strength) != 0)
      DZ_LOGE("set weight for part[%d] with name:%s, index: %d strength%f failed", i,
              FieldText(array[i].name).c_str(), array[i].part_index, array[i].strength);
  }
  return 0;
}

bool GXStickerManager::hasDefaultMicroReshapeModule() {
  return packageManager_->hasDefaultMicroModule();
}

bool GXStickerManager::isMicroReshapeActive() {
  // The default id is only set after the package and its module loaded, so
  // holding the module is its load status.
  std::vector<gx_effect_3d_beauty_part_t> parts;
  if (!hasDefaultMicroReshapeModule() || packageManager_->getMicroParts(parts) != 0) return false;
  // One part with a strength other than 0 is enough, and a negative one counts too: strengths 0, 0
  // and -0.2 give true, while all zeros or an empty list give false.
  for (const auto& part : parts)
    if (part.strength != 0.0f) return true;
  return false;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
