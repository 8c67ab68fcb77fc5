// Callback registration, the configuration queries, the default camera
// quaternion, the three-dimensional reshaping parts, the face mesh list and
// cache maintenance of the effect handle.
#include <algorithm>
#include <cstring>

#include "effect/beauty_types.h"
#include "effect/handle/effect_manager.h"
#include "effect/module/action_events.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Quaternions as (w, x, y, z).
struct EffectQuaternion {
  float w, x, y, z;
};

// The real part comes last in the input and first in the result: {0, 0, 0, 1} becomes w = 1 with
// x, y and z at 0.
EffectQuaternion FromXYZW(const float q[4]) { return {q[3], q[0], q[1], q[2]}; }

// The conjugate divided by the squared length, so the input need not be of unit length: (2, 0, 0,
// 0) has norm 4 and gives (0.5, 0, 0, 0).
EffectQuaternion EffectInverse(const EffectQuaternion& q) {
  const float norm = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  // Written as a negated test so that a NaN norm is caught along with zero; both give all zeros
  // instead of a division.
  if (!(norm > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {q.w / norm, -q.x / norm, -q.y / norm, -q.z / norm};
}

// The product depends on the order of its operands: swapping a and b gives another rotation in
// general.
EffectQuaternion EffectHamilton(const EffectQuaternion& a, const EffectQuaternion& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

}  // namespace

// ---- callbacks ----

int GXEffectManager::SetPackageStateCallback(du_zadero_effect_package_state_callback callback) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // The adapter is made on the first registration and kept; later calls only exchange its
  // callback. It is given raw pointers to this object and the sticker manager, so it owns neither.
  if (!m_packageCallbackAdapter)
    m_packageCallbackAdapter =
        std::make_shared<GXPackageCallbackAdapter>(this, m_stickerManager.get());
  m_packageCallbackAdapter->setCallback(callback);
  return 0;
}

int GXEffectManager::SetModuleStateCallback(du_zadero_effect_module_state_callback callback) {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // Module callbacks have an adapter of their own, so either kind can be registered without the
  // other.
  if (!m_moduleCallbackAdapter)
    m_moduleCallbackAdapter =
        std::make_shared<GXModuleCallbackAdapter>(this, m_stickerManager.get());
  m_moduleCallbackAdapter->setCallback(callback);
  return 0;
}

void GXEffectManager::SilenceCallbacks() { m_stickerManager->silenceCallbacks(); }

// ---- configuration queries ----

int GXEffectManager::GetDetectConfig(uint64_t* out) {
  if (!out)
    return RefuseMissing("du_zadero_effect_get_detect_config", "place for the bits");
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  *out = 0;
  if (m_beautify) {
    // What the stored strengths need, marks of overlapped settings aside.
    m_beautify->resetParams();
    // The parameters were reset just before, so the engine's answer reflects these stored
    // strengths alone. The query therefore rewrites the engine's parameters, which is why it needs
    // the lock. Keys without a beautify id are skipped.
    for (const auto& entry : m_beautySettings) {
      int id = 0;
      if (GetBeautifyId(entry.first, &id)) m_beautify->setParam(id, 0, entry.second.strength);
    }
    *out |= m_beautify->getDetectConfig();
  }
  // The result is a union: a bit that any one manager needs is set, so 0x1 from one and 0x4 from
  // another give 0x5.
  for (const auto& manager : managers())
    *out |= manager->getTriggerConfig() | manager->getModuleDetectConfig();
  return 0;
}

int GXEffectManager::GetCustomEventConfig(uint64_t* out) {
  if (!out)
    return RefuseMissing("du_zadero_effect_get_custom_event_config", "place for the bits");
  *out = 0;
  for (const auto& manager : managers()) *out |= manager->getCustomEventConfig();
  return 0;
}

int GXEffectManager::GetAnimalDetectConfig(uint64_t* out) {
  if (!out)
    return RefuseMissing("du_zadero_effect_get_animal_detect_config", "place for the bits");
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (m_stickerManager) *out = m_stickerManager->getAnimalDetectConfig();
  return 0;
}

int GXEffectManager::GetCustomParamConfig(uint64_t* out) {
  if (!out)
    return RefuseMissing("du_zadero_effect_get_custom_param_config", "place for the bits");
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  *out = 0;
  int flags = 0;
  // On failure *out stays 0. On success only the two lowest bits are passed on, so flags of 7 come
  // out as 3.
  const int r = m_stickerManager->getNeededInputParams(&flags);
  if (r != 0) return r;
  *out |= static_cast<uint64_t>(flags & 0x3);
  return 0;
}

int GXEffectManager::GetDefaultCameraQuaternion(int flag, float out[4]) {
  if (!out) {
    DZ_LOGE("default camera quaternion: null output");
    return -1;
  }
  const CameraQuaternions& constants = DefaultCameraQuaternions();
  // Starts from the inverse of the turnedUp constant. A nonzero flag multiplies the inverse of
  // turnedAround on the right, which equals the inverse of turnedAround times turnedUp.
  EffectQuaternion q = EffectInverse(FromXYZW(constants.turnedUp));
  if (flag != 0) q = EffectHamilton(q, EffectInverse(FromXYZW(constants.turnedAround)));
  // The output has w first, although the constants are stored with w last; an identity rotation
  // would come out as 1, 0, 0, 0.
  out[0] = q.w;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
  return 0;
}

// ---- three-dimensional reshaping parts ----

int GXEffectManager::Get3DBeautyParts(gx_effect_3d_beauty_part_t** array, int* count) {
  if (!array || !count) {
    DZ_LOGE("get 3D Beauty part array input null param.");
    return -1;
  }
  return m_microReshapeManager->getMicroParts(array, count);
}

int GXEffectManager::Set3DBeautyParts(const gx_effect_3d_beauty_part_t* parts, int count) {
  if (!parts || count <= 0) {
    DZ_LOGE("set 3D Beauty parts array input empty.");
    // Empty input is answered with -2 here, while the getter above answers null arguments with -1.
    return -2;
  }
  return m_microReshapeManager->setMicroWeights(parts, count);
}

int GXEffectManager::Count3DBeautyParts(int* count) {
  if (!count) {
    DZ_LOGE("input parts count ptr is null");
    return -1;
  }
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  const GXStickerManager::CallLock engineLock(*m_microReshapeManager);
  // Only the count is wanted, but Get3DBeautyParts refuses a null array argument, so it gets a
  // place that is then ignored.
  gx_effect_3d_beauty_part_t* scratch = nullptr;
  return Get3DBeautyParts(&scratch, count);
}

int GXEffectManager::Copy3DBeautyParts(gx_effect_3d_beauty_part_t* parts, int count) {
  if (!parts) {
    DZ_LOGE("input parts part is null");
    return -1;
  }
  if (count < 0) {
    DZ_LOGE("input parts count is negative: %d", count);
    return -1;
  }
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // Must stay held until the copy loop ends, since the loop reads the list through a pointer
  // obtained from the manager.
  const GXStickerManager::CallLock engineLock(*m_microReshapeManager);
  gx_effect_3d_beauty_part_t* available = nullptr;
  int have = 0;
  const int r = Get3DBeautyParts(&available, &have);
  // The smaller number wins: room for 10 with 3 parts copies 3, room for 2 copies 2. The caller is
  // not told how many were written, as only the getter's code is returned.
  const int n = available ? std::min(count, have) : 0;
  for (int i = 0; i < n; ++i) {
    // strncpy does not terminate a name that fills its limit. Zeroing the field and copying one
    // byte less than its size keeps the last byte 0.
    std::memset(parts[i].name, 0, sizeof(parts[i].name));
    std::strncpy(parts[i].name, available[i].name, sizeof(parts[i].name) - 1);
    parts[i].part_index = available[i].part_index;
    parts[i].strength = available[i].strength;
    parts[i].strength_min = available[i].strength_min;
    parts[i].strength_max = available[i].strength_max;
  }
  return r;
}

int GXEffectManager::SetFaceMeshList(const du_zadero_mesh_list_t* list) {
  if (!list) {
    DZ_LOGE("input face mesh list is null.");
    return -1;
  }
  if (!list->p_faces) {
    DZ_LOGE("input face mesh list is invalid");
    return -1;
  }
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  if (!m_microReshapeManager) {
    DZ_LOGE("no sticker handle to updated face mesh list");
    return -4;
  }
  return m_microReshapeManager->setFaceMeshList(list->p_faces, list->face_count);
}

// ---- cache maintenance ----

int GXEffectManager::ReleaseCachedResource() {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // GL object names mean something only in their own context or its share group, so releasing
  // under another context could hit unrelated objects. The check comes before anything is
  // released.
  if (!CheckGLCallingEnvironment(m_glContextRecord, "ReleaseCachedResource")) return -100;
  for (const auto& manager : managers()) manager->ClearRemovedResources();
  return 0;
}

int GXEffectManager::ResetOutputBufferCache() {
  std::lock_guard<FairRecursiveMutex> lock(m_mutex);
  // Checked first, so a refused call leaves every cache as it was.
  if (!CheckGLCallingEnvironment(m_glContextRecord, "ResetOutputBufferCache")) return -100;
  if (m_beautify) m_beautify->releaseReadBuffer();
  for (const auto& manager : managers()) manager->resetOutputBufferCache();
  // The face overlap decisions are dropped together with the buffers. The beautify engine and the
  // filter are optional and are skipped when absent.
  m_faceOverlap.clearDecisions();
  if (m_filter) m_filter->resetOutputBufferCache();
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
