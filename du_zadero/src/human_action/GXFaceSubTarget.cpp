// The common frame of the face sub-targets and the library's part-aligner
// table.
#include "human_action/GXFaceSubTarget.h"

#include <algorithm>
#include <atomic>

#include "cv_common_face_alignment.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// An unknown part returns -1 and leaves *out untouched.
int SubTargetCreate(int part, cv_common_model_t package, vizov::AlignmentLandmarkBase** out) {
  switch (part) {
    case kPartEyebrow:
      return cv_common_alignment_landmark_create_eyebrow(package, out);
    case kPartEyelid:
      return cv_common_alignment_landmark_create_eyelid(package, out);
    case kPartIris:
      return cv_common_alignment_landmark_create_iris(package, out);
    case kPartMouth:
      return cv_common_alignment_landmark_create_mouth(package, out);
    case kPartTongue:
      return cv_common_alignment_landmark_create_tongue(package, out);
    case kPartArkit:
      return cv_common_alignment_landmark_create_arkit(package, out);
    default:
      return -1;
  }
}

// The initialisers are matched by position, so their order must follow the fields of
// GXPartAlignerCalls.
const GXPartAlignerCalls kLibraryPartCalls = {
    SubTargetCreate,          cv_common_alignment_landmark_detect,
    cv_common_landmarks_release, cv_common_alignment_landmark_destroy,
    cv_common_model_get_sub_package, cv_common_model_get_version, cv_common_model_get_name};
std::atomic<const GXPartAlignerCalls*> g_part_calls{nullptr};

}  // namespace

const GXPartAlignerCalls& gx_part_aligner_calls() {
  // Read once into a local, so a table swapped in meanwhile cannot turn the tested pointer into
  // null.
  const GXPartAlignerCalls* calls = g_part_calls.load();
  return calls != nullptr ? *calls : kLibraryPartCalls;
}

const GXPartAlignerCalls* gx_set_part_aligner_calls(const GXPartAlignerCalls* calls) {
  // Only the pointer is stored, and sub-targets keep it for life, so a table must outlive those
  // made while it was installed.
  return g_part_calls.exchange(calls);
}

GXFaceSubTarget::GXFaceSubTarget(const char* name, bool image_mode)
    : calls_(&gx_part_aligner_calls()), name_(name), imageMode_(image_mode) {}

GXFaceSubTarget::~GXFaceSubTarget() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Called directly because destroyHandles does nothing while created_ is false.
  destroyLocked();
}

void GXFaceSubTarget::destroyLocked() {
  for (vizov::AlignmentLandmarkBase* a : aligners_) {
    if (a != nullptr) calls_->destroy(a);
  }
  aligners_.clear();
  created_ = false;
}

int GXFaceSubTarget::destroyHandles() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second unload stops here, so onUnloaded runs only when a model was really dropped.
  if (!created_) return -31;
  destroyLocked();
  detectCounter = 0;
  onUnloaded();
  return 0;
}

bool GXFaceSubTarget::loaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_;
}

int GXFaceSubTarget::detect(const cv_image_t* grey, const cv_landmarks_extra_t* const* records,
                            du_zadero_face_t* faces, int count, uint64_t config) {
  if (faces == nullptr || count < 0) return 0;
  // Comes before every early return below, so a skipped frame leaves no pointers from an earlier
  // one.
  for (int i = 0; i < count; ++i) clearFace(faces[i]);
  // A load may hold the mutex for long; the frame goes without this target instead of waiting.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  if (!created_) {
    onUnloaded();
    if (countMissingModelCall()) {
      DZ_LOGE("cannot detect %s, %s model not in memory\n", name_, name_);
    }
    return 0;
  }
  // Stops at the maximum because signed overflow is undefined.
  if (detectCounter < INT32_MAX) ++detectCounter;
  if (grey == nullptr || records == nullptr) return 0;
  int code = 0;
  for (int i = 0; i < count; ++i) {
    if (records[i] == nullptr) continue;
    // Each face overwrites the code: results of -4 and then 0 return 0.
    code = detectFace(grey, *records[i], faces[i], i, config);
  }
  afterFrame(count);
  return code;
}

bool GXFaceSubTarget::runAligner(int slot, const cv_image_t* grey,
                                 const cv_landmarks_extra_t& record, int id, cv_landmarks_t* out,
                                 int* code) {
  *out = cv_landmarks_t{};
  // *code is left alone here, so the caller's initial value is what gets returned.
  if (slot < 0 || static_cast<size_t>(slot) >= aligners_.size()) return false;
  *code = calls_->detect(aligners_[slot], grey, &record, imageMode_ ? -1 : id, out);
  if (*code == 0 && out->point_count > 0 && out->points != nullptr) return true;
  // Failed and empty results are released here, so callers release only after true. An empty
  // result can return false with a code of 0.
  calls_->release(out);
  return false;
}

gx_pointf_t* GXFacePointBuffers::points(int face, int count) {
  // Asking for face 2 first makes three buffers. Growing the outer list moves the inner vectors
  // without moving their storage, so pointers already given to other faces stay valid.
  if (points_.size() <= static_cast<size_t>(face)) points_.resize(face + 1);
  std::vector<gx_pointf_t>& b = points_[face];
  // Buffers never shrink, and a larger request for the same face may move its storage and end the
  // earlier pointer.
  if (b.size() < static_cast<size_t>(count)) b.resize(count);
  return b.data();
}

float* GXFacePointBuffers::values(int face, int count) {
  if (values_.size() <= static_cast<size_t>(face)) values_.resize(face + 1);
  std::vector<float>& b = values_[face];
  // Old values remain in a reused buffer, so the caller must write each entry it publishes.
  if (b.size() < static_cast<size_t>(count)) b.resize(count);
  return b.data();
}

}  // namespace dovoradad
