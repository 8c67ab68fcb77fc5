// Parameters, face-action thresholds, the served-bits query, reset and the
// operations the handle forwards to its face mesh and segmentation.
#include <algorithm>
#include <cmath>

#include "dz/saturate.h"
#include "human_action/GXFaceMesh.h"
#include "human_action/GXHumanActionHandle.h"
#include "human_action/GXTrackerFoot.h"
#include "human_action/GXTrackerHand.h"
#include "human_action/GXTrackerWrist.h"
#include "track106/GXTracker106.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

bool HaIsFaceType(int t) { return t == 0 || t == 1 || t == 2 || t == 3 || t == 5 || t == 6; }
bool HaIsMeshType(int t) { return t >= 20 && t <= 25; }
bool HaIsFootType(int t) { return t >= 700 && t <= 702; }
bool HaIsHandType(int t) { return t >= 101 && t <= 104; }
bool HaIsWristType(int t) {
  return t == 211 || t == 900 || t == 901 || t == 907 || t == 909 || t == 911;
}

// Process interval: value + 0.5 truncated, 1-10; the frames still to skip
// follow the change. A tracker with no frame tracked since its creation or
// reset (no orientation of a last frame) tracks the next frame: counted
// from the reset, it skipped it, giving no faces, or the hands of before the
// reset.
int HaSetProcessInterval(GXTrackerBase* t, float value) {
  const int p = std::min(10, std::max(1, dz::saturate_f32_to_i32(value + 0.5f)));
  std::lock_guard<std::mutex> lock(t->mutex);
  if (p == t->processInterval) return 0;
  const bool tracked = t->lastOrientation >= 0;
  t->skipCountdown = tracked ? std::min(10, std::max(0, t->skipCountdown - t->processInterval + p)) : 0;
  t->processInterval = p;
  t->frameSkipping = p > 1;
  return 0;
}

int HaSetFaceParam(GXTracker106* t, int type, float value) {
  switch (type) {
    case 0:
      return t->setTargetLimit(dz::saturate_f32_to_i32(value));
    case 1:
      return t->setDetectInterval(dz::saturate_f32_to_i32(value));
    case 2:
      du_zadero_set_smooth_threshold(value);
      return 0;
    case 3:
      du_zadero_set_headpose_threshold(value);
      return 0;
    case 5:
      return HaSetProcessInterval(t, value);
    default:
      return t->setScoreThreshold(value);
  }
}

// 0 when a value was delivered, 1 when the type delivers nothing.
int HaGetFaceParam(GXTrackerBase* t, int type, float* out) {
  switch (type) {
    case 0:
      return t->getTargetLimit(out);
    case 1:
      return t->getDetectInterval(out);
    case 5: {  // process interval
      std::lock_guard<std::mutex> lock(t->mutex);
      *out = static_cast<float>(t->processInterval);
      return 0;
    }
    default:
      return 1;
  }
}

int HaSetMeshParam(GXFaceMesh* m, int type, float value) {
  switch (type) {
    case 20:
      return m->setFaceModelMode(value);
    case 21:
      return m->setMeshStartScale(value);
    case 22:
      return m->setMeshEndScale(value);
    case 23:
      return m->setReferenceOutput(value);
    default:
      return m->setContourShrink(value);
  }
}

int HaGetMeshParam(GXFaceMesh* m, int type, float* out) {
  switch (type) {
    case 20:
      return m->getFaceModelMode(out);
    case 21:
      return m->getMeshStartScale(out);
    case 22:
      return m->getMeshEndScale(out);
    case 23:
      return m->getReferenceOutput(out);
    case 24:
      return m->getMeshVertexCount(out);
    default:
      return m->getContourShrink(out);
  }
}

// Threshold slot of the first action bit set, in bit order; -1 for none.
int HaThresholdSlot(uint64_t action) {
  for (int bit = 1; bit <= 7; ++bit) {
    if ((action & (1ULL << bit)) != 0) return bit - 1;
  }
  return -1;
}

// An action without any of the bits 1-7 has no threshold: reading or
// setting one would report success for a value nobody stored.
int RefuseNoActionBit(const char* entry, uint64_t action) {
  DZ_LOGE("%s: action 0x%llx has no face-action bit (1-7)", entry,
          static_cast<unsigned long long>(action));
  return -1;
}

// Kind 1 (the face mesh) is the only mesh a handle has.
bool HaMeshKindTaken(const char* entry, int kind) {
  if (kind == 1) return true;
  DZ_LOGE("%s: mesh kind %d refused, only the face mesh (1) is known", entry, kind);
  return false;
}

// A face-mesh target made by its settings, or left by
// remove_model_by_config, has no model: it serves no mesh list and takes no
// standard mesh, just as a handle without the target.
GXFaceMesh* HaMeshWithModel(GXFaceMesh* m, const char* entry) {
  if (m != nullptr && m->loaded()) return m;
  DZ_LOGE("%s: no face mesh model, load the face mesh model first", entry);
  return nullptr;
}

}  // namespace

int GXHumanActionHandle::setParam(int type, float value) {
  if (!valid()) return -2;
  // Every parameter travels as a float; NaN and infinities mean nothing.
  if (!std::isfinite(value)) return -1;
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  int rc = 0;
  if (HaIsMeshType(type) && type != 24) rc = HaSetMeshParam(makeFaceMesh(), type, value);
  if (HaIsFaceType(type)) {
    HaSetFaceParam(make106(), type, value);
    rc = HaSetFaceParam(make282(), type, value);
  }
  if (HaIsHandType(type)) {
    GXTrackerHand* h = makeHand();
    if (type == 101) rc = h->setTargetLimit(dz::saturate_f32_to_i32(value));
    if (type == 102) rc = h->setDetectInterval(dz::saturate_f32_to_i32(value));
    if (type == 103) rc = HaSetProcessInterval(h, value);
    if (type == 104) rc = h->setScoreThreshold(value);
  }
  if (HaIsWristType(type)) {
    GXTrackerWrist* w = makeWrist();
    const int n = dz::saturate_f32_to_i32(value);
    if (type == 211) rc = w->setFieldOfView(value);
    if (type == 900) rc = w->setTargetLimit(n);
    if (type == 901) rc = w->setDetectInterval(n);
    if (type == 907) rc = w->setRegionOfInterestOn(value);
    if (type == 909) rc = w->setZoomFactor(value);
    if (type == 911) rc = w->setScaleValue(value);
  }
  segments_.SetParam(type, value);
  if (HaIsFootType(type)) {
    GXTrackerFoot* f = makeFoot();
    if (type == 700) rc = f->setTargetLimit(dz::saturate_f32_to_i32(value));
    if (type == 701) rc = f->setDetectInterval(dz::saturate_f32_to_i32(value));
    if (type == 702) rc = f->setScoreThreshold(value);
  }
  if (type == 500) imageManager_->setDetectLongSide(std::max(value, 320.0f));
  return rc;
}

int GXHumanActionHandle::getParam(int type, float* out) {
  if (!valid()) return -2;
  if (out == nullptr) return RefuseMissing("du_zadero_human_action_getparam", "place for the value");
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  int rc = segments_.GetParam(type, out);
  if (HaIsMeshType(type)) {
    GXFaceMesh* m = faceMesh();
    if (m == nullptr) return -4;
    return HaGetMeshParam(m, type, out);
  }
  if (HaIsFaceType(type)) {
    // The face types belong to whichever face trackers the loaded packages
    // made (106 points, 282 points or both; setparam keeps them alike): a
    // handle with one of them owns the types, only one with neither does not.
    GXTracker106* const trackers[] = {tracker106(), tracker282()};
    if (trackers[0] == nullptr && trackers[1] == nullptr) return -4;
    for (GXTracker106* t : trackers) {
      if (t != nullptr && HaGetFaceParam(t, type, out) == 0) rc = 0;
    }
    return rc;
  }
  if (type == 211 || type == 900 || type == 901) {
    GXTrackerWrist* w = wrist();
    if (w == nullptr) return -4;
    if (type == 900) return w->getTargetLimit(out);
    if (type == 901) return w->getDetectInterval(out);
    return w->getFieldOfView(out);
  }
  if (HaIsHandType(type)) {
    GXTrackerHand* h = hand();
    if (h == nullptr) return -4;
    if (type == 101) return h->getTargetLimit(out);
    if (type == 102) return h->getDetectInterval(out);
    if (type == 103) return HaGetFaceParam(h, 5, out);
    return h->getScoreThreshold(out);
  }
  if (HaIsFootType(type)) {
    GXTrackerFoot* f = foot();
    if (f == nullptr) return -4;
    if (type == 700) return f->getTargetLimit(out);
    if (type == 701) return f->getDetectInterval(out);
    return rc;
  }
  if (type == 500) {
    *out = imageManager_->detectLongSide();
    return 0;
  }
  return rc;
}

int GXHumanActionHandle::setActionThreshold(uint64_t action, float value) {
  // The range check also refuses NaN.
  if (!(value >= 0.0f && value <= 1.0f)) {
    DZ_LOGE("du_zadero_set_human_action_threshold: threshold %g refused, not within 0 to 1",
            static_cast<double>(value));
    return -1;
  }
  GXTracker106* t = tracker106();
  if (t == nullptr) {
    return RefuseMissing("du_zadero_set_human_action_threshold", "face tracker for the action");
  }
  const int slot = HaThresholdSlot(action);
  if (slot < 0) return RefuseNoActionBit("du_zadero_set_human_action_threshold", action);
  t->setActionThreshold(slot, value);
  return 0;
}

int GXHumanActionHandle::getActionThreshold(uint64_t action, float* out) {
  if (out == nullptr) return -1;
  GXTracker106* t = tracker106();
  if (t == nullptr) {
    return RefuseMissing("du_zadero_get_human_action_threshold", "face tracker for the action");
  }
  const int slot = HaThresholdSlot(action);
  if (slot < 0) return RefuseNoActionBit("du_zadero_get_human_action_threshold", action);
  *out = t->actionThreshold(slot);
  return 0;
}

// What sits on a tracked face (its extra points, irises, tongue, mesh,
// expression coefficients, and the segmentations placed by the faces): a
// detection delivers it only while a face model finds the faces.
constexpr uint64_t kGXOnFaceBits = kGXFaceExtraBit | kGXEyeballBits | kGXTongueBit |
                                   kGXAvatarHelpBit | kGXFaceMeshBit | DU_ZADERO_SEG_HEAD |
                                   DU_ZADERO_SEG_FACE_OCCLUSION | DU_ZADERO_MOUTH_PARSE;

uint64_t GXHumanActionHandle::deliverableBits() const {
  uint64_t bits = servedBits();
  if (!has106() && !has282()) bits &= ~kGXOnFaceBits;
  // A dynamic-gesture package loads nothing of its own: gestures come from
  // hands the hand models track.
  const GXTrackerHand* h = hand();
  if (h == nullptr || !h->created) bits &= ~kGXDynamicGestureBit;
  return bits;
}

int GXHumanActionHandle::canDetect(uint64_t requested, uint64_t* served) {
  std::lock_guard<FairRecursiveMutex> lock(modelLock_);
  if (!valid()) return -2;
  if (served == nullptr) return -1;
  *served = requested & deliverableBits();
  return *served == requested ? 0 : -31;
}

int GXHumanActionHandle::setRegionOfInterest(int kind, gx_rect_t rect) {
  // The wrist region is the only kind; any other number is refused as
  // every enum value outside its set is.
  if (kind != 906) {
    DZ_LOGE("set roi: unknown kind %d", kind);
    return -1;
  }
  const int rc = makeWrist()->setRegionOfInterest(
      cv_rect_t{rect.left, rect.top, rect.right, rect.bottom});
  if (rc != 0) DZ_LOGE("wrist set roi error");
  return rc;
}

int GXHumanActionHandle::reset() {
  if (!valid()) return -2;
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  if (GXTracker106* t = tracker106()) t->reset();
  if (GXTracker106* t = tracker282()) t->reset();
  if (GXTrackerHand* h = hand()) h->reset();
  if (GXFaceMesh* m = faceMesh()) m->reset();
  segments_.Reset();
  if (GXTrackerWrist* w = wrist()) w->reset();
  if (GXTrackerFoot* f = foot()) f->reset();
  imageManager_->reset();
  segmentHistoriesStale_ = true;
  return 0;
}

int GXHumanActionHandle::getMeshList(int kind, du_zadero_mesh_list_t* list1,
                                     du_zadero_mesh_list_t* list2) {
  if (list1 == nullptr || list2 == nullptr || !valid()) return -2;
  if (!HaMeshKindTaken("du_zadero_human_action_get_mesh_list", kind)) return -31;
  GXFaceMesh* m = HaMeshWithModel(faceMesh(), "du_zadero_human_action_get_mesh_list");
  if (m == nullptr) return -31;
  return m->getMeshList(list1, list2);
}

int GXHumanActionHandle::loadStandardMesh(const char* path, const char* bytes, int64_t length,
                                          int kind) {
  const char* entry = path != nullptr
                          ? "du_zadero_human_action_load_standard_mesh_obj"
                          : "du_zadero_human_action_load_standard_mesh_obj_from_buffer";
  if (!HaMeshKindTaken(entry, kind)) return -31;
  GXFaceMesh* m = HaMeshWithModel(faceMesh(), entry);
  if (m == nullptr) return -31;
  if (path != nullptr) return m->loadStandardObjFile(path);
  if (length < 0 || length > INT32_MAX) return -1;
  return m->loadStandardObj(bytes, static_cast<int>(length));
}

int GXHumanActionHandle::segmentForeground(uint64_t config, gx_image_t* out) {
  *out = gx_image_t{};
  // The matting objects change only under the detect lock.
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  const GXMattingSegment* kind = nullptr;
  const char* name = nullptr;
  if ((config & DU_ZADERO_SEG_BACKGROUND) != 0 && segments_.m_figure != nullptr) {
    kind = segments_.m_figure.get();
    name = "figure";
  } else if ((config & DU_ZADERO_SEG_SKY) != 0 && segments_.m_sky != nullptr) {
    kind = segments_.m_sky.get();
    name = "sky";
  } else if ((config & (DU_ZADERO_SEG_BACKGROUND | DU_ZADERO_SEG_SKY)) != 0) {
    // The kind is one of the two, but no package made its segmentation.
    DZ_LOGE("du_zadero_human_action_get_segment_foreground: config 0x%llx refused, its "
            "segmentation (figure or sky) is not loaded",
            static_cast<unsigned long long>(config));
    return -1;
  } else {
    DZ_LOGE("du_zadero_human_action_get_segment_foreground: config 0x%llx refused, only "
            "DU_ZADERO_SEG_BACKGROUND or DU_ZADERO_SEG_SKY has foreground colours",
            static_cast<unsigned long long>(config));
    return -1;
  }
  kind->GetForeground(out);
  if (out->data != nullptr) return 0;
  // The foreground colours come from a matting network only: an empty
  // image with 0 would read as a frame without foreground.
  *out = gx_image_t{};
  if (!kind->m_matting_active) {
    DZ_LOGE("segment foreground: the %s segmentation has no matting network (its package "
            "holds no \"maskmatting.model\"); its mask is the detection result's entry",
            name);
  } else {
    DZ_LOGE("segment foreground: no %s matting frame yet (a detection asking for the %s, "
            "and succeeding, makes one)", name, name);
  }
  return DU_ZADERO_E_NOT_LOADED;
}

}  // namespace dovoradad
