// Numbered parameters and beauty controls of the effect handle.
#include <cmath>
#include <cstring>

#include "dz/saturate.h"
#include "effect/beauty_types.h"
#include "effect/handle/effect_manager.h"
#include "effect/handle/effect_records.h"
#include "effect/sticker/sticker_manager.h"
#include "head_pose/pose_calculator.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Switch-like parameters arrive as floats; a value closer than this to 0 or 1 counts as that
// number.
constexpr float kEffectParamEpsilon = 1.1920929e-7f;

// Only the yes or no is wanted here, so no place for the id is passed.
bool IsBeautifyType(int type) { return GetBeautifyId(type, nullptr); }

// -1 with the line that tells the caller which number the call has no use
// for: these getters and setters answer nothing else.
int RefuseBeautyType(const char* entry, const char* what, int type) {
  DZ_LOGE("%s: beauty type %d has no %s", entry, type, what);
  return -1;
}

int RefuseBeautyParam(const char* entry, int number) {
  DZ_LOGE("%s: unknown beauty param %d", entry, number);
  return -1;
}

}  // namespace

int GXEffectManager::SetParameter(int id, float value) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // No parameter takes a NaN or infinity as a setting: they are refused.
  if (!std::isfinite(value)) {
    DZ_LOGE("effect param %d: value %f is not finite", id, value);
    return -1;
  }
  switch (id) {
    case EFFECT_PARAM_MIN_FRAME_INTERVAL:
      m_stickerManager->setMinInterval(value);
      return 0;
    case EFFECT_PARAM_MAX_MEMORY_BUDGET_MB:
      m_stickerManager->setMemoryBudget(value);
      return 0;
    case EFFECT_PARAM_QUATERNION_SMOOTH_FRAME:
      // The fraction is dropped, so 4.9 becomes 4. The conversion goes through the saturating
      // helper because a plain cast of a float outside the int range is undefined in C++.
      m_stickerManager->setCameraSmoothingFrames(dz::saturate_f32_to_i32(std::trunc(value)));
      return 0;
    case EFFECT_PARAM_USE_INPUT_TIMESTAMP:
      // This is an exact comparison, unlike the tolerant ones below: even 1e-9 turns the caller's
      // time on.
      m_useCallerTime = value != 0.0f;
      return 0;
    case EFFECT_PARAM_DISABLE_RENDER_SWITCH: {
      // The sense is inverted: a value of 0 sends 1 to the managers and a value of 1 sends 0. It
      // goes to each manager that managers() lists, not just the sticker one.
      const uint8_t on = std::fabs(value) < kEffectParamEpsilon ? 1 : 0;
      for (const auto& manager : managers()) manager->setRelease3DWhenIdle(on);
      return 0;
    }
    case EFFECT_PARAM_BEAUTY_OVERLAP_MODE: {
      // Inverted too, and without fabs, so negative values fall on the same side as zero: 0 and -2
      // give mode 1, while 1 gives mode 0.
      m_overlapRegistry.setMode(value < kEffectParamEpsilon ? 1 : 0);
      // Records and flags worked out under the previous mode must not outlive the switch, so both
      // are dropped here.
      m_overlappedBeauties.clear();
      for (auto& entry : m_beautySettings) entry.second.overlapped = false;
      float loaded = 0.0f;
      // The filter takes part only if it exists, its parameter 1 can be read and that value is
      // above zero. The tests run left to right, so a missing filter is never called.
      m_filterTakesPart = m_filter && m_filter->getParam(1, &loaded) == 0 && loaded > 0.0f;
      return 0;
    }
    case EFFECT_PARAM_RENDER_INDEX_MODE:
      return 0;
    case EFFECT_PARAM_3D_POSE_SOLUTION: {
      int solution;
      // Only values next to 0 or 1 pass; 0.5 is refused with -1. The choice is made before the
      // engine lock is taken, so a refused value never waits for it.
      if (std::fabs(value) < kEffectParamEpsilon) {
        solution = 0;
      } else if (std::fabs(value - 1.0f) < kEffectParamEpsilon) {
        solution = 1;
      } else {
        DZ_LOGE("only [0, 1] values are accepted by EFFECT_PARAM_3D_POSE_SOLUTION param, "
                "current: %f", value);
        return -1;
      }
      const GXStickerManager::CallLock engineLock(*m_stickerManager);
      // Having no pose calculator is not an error: the call still returns 0.
      if (const auto& poses = m_stickerManager->getPackageManager()->getPoseCalculator())
        poses->setPoseSolution(solution);
      return 0;
    }
    default:
      DZ_LOGE("unsupported effect param: %d", id);
      return -1;
  }
}

// The type is tried as beautify, makeup, filter and micro reshape in turn, and the first match
// handles it. The codes tell the failures apart: -4 for a missing engine, -31 for makeup that is
// not loaded, -1 for a type with no strength. An error from the filter itself is passed on as it
// is.
int GXEffectManager::SetBeautyStrength(int type, float strength) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  int makeupType = 0;
  if (IsBeautifyType(type)) {
    if (!m_beautify) return -4;
    // The strength is only stored here, not sent to the beautify engine. GetBeautyStrength reads
    // it back from this map, and GetDetectConfig pushes the stored values into the engine.
    storeSetting(m_beautySettings, type, &strength);
    return 0;
  }
  if (GetMakeupType(type, &makeupType)) {
    // Makeup has to be loaded first: a strength set before its package is refused, not remembered
    // for later.
    if (!m_makeupManager->hasMakeupForType(makeupType)) {
      DZ_LOGE("no make up module in the memory");
      return -31;
    }
    m_makeupManager->setMakeupStrength(makeupType, strength);
    storeSetting(m_makeupSettings, type, &strength);
    return 0;
  }
  if (IsFilterType(type)) {
    if (!m_filter) return -4;
    // The filter gets the value before the settings do, so a failed call leaves the stored
    // strength as it was.
    const int r = m_filter->setParam(0, strength);
    if (r != 0) {
      DZ_LOGE("%s: %d", "set filter strength failed.", r);
      return r;
    }
    storeSetting(m_filterSettings, type, &strength);
    return 0;
  }
  if (GetMicroReshapeId(type, nullptr)) {
    // Micro reshape strengths go straight to that manager's package manager under its own engine
    // lock; no settings entry is made for them here.
    const GXStickerManager::CallLock engineLock(*m_microReshapeManager);
    m_microReshapeManager->getPackageManager()->setMicroPartStrength(type, strength);
    return 0;
  }
  DZ_LOGE("du_zadero_effect_set_beauty_strength: beauty type %d has no strength", type);
  return -1;
}

int GXEffectManager::GetBeautyStrength(int type, float* out) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!out) return RefuseMissing("du_zadero_effect_get_beauty_strength", "place for the strength");
  *out = 0.0f;
  // *out is already 0 at this point, so a refused type still leaves a defined value. Group 0 means
  // the type belongs nowhere, 5 is makeup and 6 the filter; the remaining groups are answered from
  // the stored settings.
  switch (GetBeautyGroup(type)) {
    case 0:
      return RefuseBeautyType("du_zadero_effect_get_beauty_strength", "strength", type);
    case 6:
      return m_filter ? m_filter->getParam(0, out) : -4;
    case 5: {
      int makeupType = 0;
      GetMakeupType(type, &makeupType);
      const GXStickerManager::CallLock engineLock(*m_makeupManager);
      // Makeup strength is read from the engine, not from m_makeupSettings.
      return m_makeupManager->getPackageManager()->getMakeupStrength(makeupType, out);
    }
    default: {
      if (!IsBeautifyType(type))
        return RefuseBeautyType("du_zadero_effect_get_beauty_strength", "strength", type);
      // A beautify type whose strength was never stored reads as 0 with success, not as an error.
      const auto found = m_beautySettings.find(type);
      if (found != m_beautySettings.end()) *out = found->second.strength;
      return 0;
    }
  }
}

int GXEffectManager::SetBeautyMode(int type, int mode) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // The engine is tested before the type, so without a beautify engine even an unknown type gets
  // -4 and not -1.
  if (!m_beautify) return -4;
  int modeId = 0;
  if (!GetBeautyModeId(type, &modeId))
    return RefuseBeautyType("du_zadero_effect_set_beauty_mode", "mode", type);
  return m_beautify->setMode(modeId, mode);
}

int GXEffectManager::GetBeautyMode(int type, int* out) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!m_beautify) return -4;
  if (!out) return RefuseMissing("du_zadero_effect_get_beauty_mode", "place for the mode");
  int modeId = 0;
  // Refusals up to here leave *out untouched; it is set to 0 only once the type is known to have a
  // mode.
  if (!GetBeautyModeId(type, &modeId))
    return RefuseBeautyType("du_zadero_effect_get_beauty_mode", "mode", type);
  *out = 0;
  return m_beautify->getMode(modeId, out);
}

int GXEffectManager::SetBeautyParam(int number, float value) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!m_beautify) return -4;
  // The caller's number is translated to the engine's own id. GetBeautyParam uses the same
  // mapping, so both calls address the same parameter; a change to the mapping affects both.
  int parameter = 0;
  if (!GetBeautyParamId(number, &parameter))
    return RefuseBeautyParam("du_zadero_effect_set_beauty_param", number);
  m_beautify->setConfig(parameter, value);
  return 0;
}

int GXEffectManager::GetBeautyParam(int number, float* out) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!m_beautify) return -4;
  if (!out) return RefuseMissing("du_zadero_effect_get_beauty_param", "place for the value");
  int parameter = 0;
  if (!GetBeautyParamId(number, &parameter))
    return RefuseBeautyParam("du_zadero_effect_get_beauty_param", number);
  *out = 0.0f;
  return m_beautify->getConfig(parameter, out);
}

int GXEffectManager::SetTryonParam(int type, const TryOnParam* param) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!param) return RefuseMissing("du_zadero_effect_set_tryon_param", "try-on record");
  int region = 0;
  if (!GetTryonRegion(type, &region))
    return RefuseBeautyType("du_zadero_effect_set_tryon_param", "try-on products", type);
  // A region without a loaded try-on package gives -31, which keeps it apart from the -1 for a
  // type that has no try-on products.
  if (!m_tryonManager->hasTryOnForType(region))
    return RefuseMissing("du_zadero_effect_set_tryon_param", "try-on package of the type", -31);
  // The manager answers with a bool, turned here into the 0 or -1 that callers of this class
  // expect.
  return m_tryonManager->setTryOnParam(region, param) ? 0 : -1;
}

int GXEffectManager::GetTryonParam(int type, TryOnParam* out) {
  if (!out) return RefuseMissing("du_zadero_effect_get_tryon_param", "place for the try-on record");
  int region = 0;
  if (!GetTryonRegion(type, &region))
    return RefuseBeautyType("du_zadero_effect_get_tryon_param", "try-on products", type);
  if (!m_tryonManager->hasTryOnForType(region))
    return RefuseMissing("du_zadero_effect_get_tryon_param", "try-on package of the type", -31);
  return m_tryonManager->getTryOnParam(region, out);
}

// A non-empty path loads a resource; a null or empty one removes the current resource of the type.
// SetBeautyPackage locks m_mutex again while it is held here, which works only because the mutex
// is recursive.
int GXEffectManager::SetBeauty(int type, const char* path) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (path && path[0] != '\0') {
    std::shared_ptr<GXMemoryBuffer> bytes;
    const int r = ReadEffectInputFile(path, bytes);
    if (r != 0) return r;
    return SetBeautyPackage(type, bytes->data, static_cast<int>(bytes->size));
  }
  // None of the removal branches touches the settings maps, so GetBeautyStrength still returns the
  // stored strength of a beautify type afterwards.
  int makeupType = 0, region = 0;
  if (IsBeautifyType(type)) {
    if (!m_beautify) return -4;
    // No type is passed on, so clearing under any beautify type makes the same call.
    m_beautify->loadResource(nullptr);
  } else if (GetMakeupType(type, &makeupType)) {
    m_makeupManager->removeMakeupForType(makeupType);
  } else if (IsFilterType(type)) {
    if (!m_filter) return -4;
    m_filter->setStyle(nullptr);
    // Without a style the filter must not count in overlap handling, so its flag goes down with
    // it.
    m_filterTakesPart = false;
  } else if (GetTryonRegion(type, &region)) {
    m_tryonManager->removeTryOnForType(region);
  } else {
    return RefuseBeautyType("du_zadero_effect_set_beauty", "resource", type);
  }
  return 0;
}

int GXEffectManager::SetBeautyPackage(int type, const void* data, int length) {
  // The settings maps and the engines are the frame's: a render on another
  // thread reads them under the same lock.
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!data || length <= 0) {
    DZ_LOGE("set beauty %s: no bytes to load (length %d)", GetBeautyTypeName(type).c_str(), length);
    return -1;
  }
  int makeupType = 0;
  if (IsBeautifyType(type)) {
    // Other beautify types do have a strength but take no table, so they are refused before the
    // engine is looked at.
    if (type != EFFECT_BEAUTY_BASE_WHITTEN && type != EFFECT_BEAUTY_BASE_REDDEN)
      return RefuseBeautyType("set beauty package", "table (only 101 and 102 take one)", type);
    if (!m_beautify) return -4;
    const int r = m_beautify->loadResourceFromBuffer(data, length);
    if (r != 0) {
      DZ_LOGE("%s: %d", "load whiten LUT failed", r);
      return r;
    }
    // The entry is stored only after a successful load, with no strength given. The makeup and
    // filter branches below keep the same order, so a failed load leaves their settings as they
    // were.
    storeSetting(m_beautySettings, type, nullptr);
    return 0;
  }
  if (GetMakeupType(type, &makeupType)) {
    const int r = m_makeupManager->setMakeupForType(makeupType, std::string(), data, length,
                                                    nullptr);
    if (r != 0) {
      DZ_LOGE("%s: %d", "parse makeup package failed", r);
      return r;
    }
    storeSetting(m_makeupSettings, type, nullptr);
    return 0;
  }
  int region = 0;
  if (GetTryonRegion(type, &region)) {
    const int r = m_tryonManager->setTryOnForType(region, std::string(), data, length, nullptr);
    if (r != 0) DZ_LOGE("%s: %d", "parse tryon package failed", r);
    // Try-on returns the manager's code directly and, unlike makeup and filter, stores no setting.
    return r;
  }
  if (IsFilterType(type)) {
    if (!m_filter) return -4;
    const int r = m_filter->setStyleFromBuffer(data, length);
    if (r != 0) {
      DZ_LOGE("%s: %d", "parse filter package failed", r);
      return r;
    }
    storeSetting(m_filterSettings, type, nullptr);
    return 0;
  }
  if (GetMicroReshapeId(type, nullptr)) {
    // Of the branches here, only this one requires the recorded GL context. A mismatch returns
    // -100 before the bytes are handed over.
    if (!CheckGLCallingEnvironment(m_glContextRecord, "SetBeautyPackage")) return -100;
    return m_microReshapeManager->loadDefaultMicroPackage(std::string(), data, length);
  }
  DZ_LOGE("unsupported type: %s passed to SetBeautyPackage", GetBeautyTypeName(type).c_str());
  return -1;
}

int GXEffectManager::SetPackageBeautyGroupStrength(int packageId, int group, float strength) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // A group is applied through the module types that belong to it; an empty list means the group
  // cannot be set this way.
  const std::vector<int>& moduleTypes = GetGroupModuleTypes(group);
  if (moduleTypes.empty()) {
    DZ_LOGE("set group strength not supported: %d", group);
    return -1;
  }
  // Held from the package check to the end of the loop, because the modules are used through raw
  // pointers.
  const GXStickerManager::CallLock engineLock(*m_stickerManager);
  if (!m_stickerManager->hasPackage(packageId)) {
    DZ_LOGE("set group strength: no package %d", packageId);
    return -1;
  }
  GXPackageManager& packages = *m_stickerManager->getPackageManager();
  // Each module of a matching type gets the same strength. A package without such modules is left
  // as it is and the call still returns 0.
  for (GXInsideBaseModule* module : packages.getModulesOfPackage(packageId))
    for (const int moduleType : moduleTypes)
      if (module->moduleType() == moduleType) module->setStrength(strength);
  return 0;
}

int GXEffectManager::GetOverlappedBeautyCount(int* out) {
  if (!out)
    return RefuseMissing("du_zadero_effect_get_overlapped_beauty_count", "place for the count");
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  *out = static_cast<int>(m_overlappedBeauties.size());
  return 0;
}

int GXEffectManager::GetOverlappedBeauty(gx_effect_beauty_info_t* array, int count) {
  if (!array) return RefuseList("du_zadero_effect_get_overlapped_beauty", "beauty", array, count);
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // The count must equal the current list size. If GetOverlappedBeautyCount answered 3 and a
  // change of overlap mode then cleared the list, a call with 3 gets -1 and writes nothing; the
  // caller has to ask for the count again.
  const int have = static_cast<int>(m_overlappedBeauties.size());
  if (count != have) {
    DZ_LOGE("beauty info input array size: %d not equals to expected: %d", count, have);
    return -1;
  }
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (have > 0) std::memcpy(array, m_overlappedBeauties.data(), sizeof(*array) * have);
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
