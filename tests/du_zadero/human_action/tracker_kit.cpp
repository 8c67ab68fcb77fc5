/*
 * Stands in for the tracking library through a table of plain functions that reach the current
 * ScriptedLibrary by one global pointer, so they may run only while such an object exists. Both
 * track functions go through Answer, which logs the call and hands out a heap array that Release
 * must take back. TestTracker sits on the other side: it takes a dummy handle instead of loading a
 * model and keeps what trackImpl receives for later checks.
 */
#include "tracker_kit.h"

namespace trackertest {

namespace {

ScriptedLibrary* g_library = nullptr;
int g_handle_tag = 0;
// The address of a static int serves as a non-null handle; the functions here ignore their handle
// argument, so nothing reads through it.
cv_compact_tracker_t* FakeHandle() { return reinterpret_cast<cv_compact_tracker_t*>(&g_handle_tag); }

void Answer(const cv_image_t* image, cv_orientation orientation, cv_target_t** out, int* count,
            bool with_targets, const std::vector<int>& given) {
  ScriptedLibrary& lib = *g_library;
  std::lock_guard<std::mutex> hold(lib.lock);
  // Only the data pointer is logged, not the pixels, so it is valid no longer than the caller's
  // buffer.
  lib.tracks.push_back(TrackCall{image->width, image->height, image->pixel_format, image->stride,
                                 image->data, static_cast<int>(orientation),
                                 image->timestamp_sec, with_targets, given});
  *out = nullptr;
  *count = 0;
  // With the script used up, the call is still logged and answers null with a count of 0.
  if (lib.frames.empty()) return;
  std::vector<ScriptTarget> targets = std::move(lib.frames.front());
  lib.frames.pop_front();
  // An empty list uses up its turn but allocates nothing, so live_arrays stays unchanged.
  if (targets.empty()) return;
  // The trailing () zeroes the array, leaving points null for targets without any, which Release
  // can pass to delete[].
  cv_target_t* array = new cv_target_t[targets.size()]();
  for (size_t i = 0; i < targets.size(); ++i) {
    array[i].detection.rect = targets[i].rect;
    array[i].id = targets[i].id;
    array[i].detection.label = targets[i].label;
    array[i].landmarks.score = targets[i].score;
    array[i].landmarks.label = targets[i].cls;
    array[i].landmarks.label_score = targets[i].cls_score;
    if (!targets[i].points.empty()) {
      // Three floats make one point: 6 floats give a point_count of 2.
      array[i].landmarks.point_count = static_cast<int>(targets[i].points.size() / 3);
      array[i].landmarks.points = new float[targets[i].points.size()];
      std::copy(targets[i].points.begin(), targets[i].points.end(), array[i].landmarks.points);
    }
  }
  ++lib.live_arrays;
  *out = array;
  *count = static_cast<int>(targets.size());
}

int SetParam(cv_compact_tracker_t*, int option, int value, int*) {
  std::lock_guard<std::mutex> hold(g_library->lock);
  // Logged before the limit check, so refused values appear in params too.
  g_library->params.emplace_back(option, value);
  const int limit = g_library->threshold_limit;
  if (option == 7 && limit >= 0 && (value < 0 || value > limit)) return -1;
  return g_library->param_code;
}

int GetParam(cv_compact_tracker_t*, int, int* out) {
  std::lock_guard<std::mutex> hold(g_library->lock);
  *out = g_library->param_value;
  return 0;
}

int Track(cv_compact_tracker_t*, const cv_image_t* image, cv_orientation orientation,
          cv_target_t** out, int* count) {
  Answer(image, orientation, out, count, false, {});
  return 0;
}

int TrackWithTargets(cv_compact_tracker_t*, const cv_image_t* image, cv_orientation orientation,
                     cv_target_t** targets, cv_target_t** out, int* count) {
  std::vector<int> given;
  // On entry count holds the number of given targets; the ids must be read before Answer resets it
  // to 0.
  for (int i = 0; targets != nullptr && *targets != nullptr && i < *count; ++i) {
    given.push_back((*targets)[i].id);
  }
  Answer(image, orientation, out, count, true, given);
  return 0;
}

void Reset(cv_compact_tracker_t*, int force) {
  std::lock_guard<std::mutex> hold(g_library->lock);
  g_library->resets.push_back(force);
}

int Remove(cv_compact_tracker_t*, int, const int* ids, int count) {
  std::lock_guard<std::mutex> hold(g_library->lock);
  g_library->removed.emplace_back(ids, ids + count);
  return 0;
}

void Release(cv_target_t* targets, int count) {
  if (targets == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] targets[i].landmarks.points;
  delete[] targets;
  std::lock_guard<std::mutex> hold(g_library->lock);
  // Balances the increment in Answer, so a count of 0 means each array handed out came back.
  --g_library->live_arrays;
}

void Destroy(cv_compact_tracker_t*) {
  std::lock_guard<std::mutex> hold(g_library->lock);
  ++g_library->destroyed;
}

void DestroyDetector(cv_detector_base_t*) {
  std::lock_guard<std::mutex> hold(g_library->lock);
  ++g_library->detectors_destroyed;
}

const dovoradad::GXTrackingLibrary kScripted = {&SetParam, &GetParam, &Track, &TrackWithTargets,
                                                &Reset,    &Remove,   &Release, &Destroy,
                                                &DestroyDetector};

}  // namespace

ScriptedLibrary::ScriptedLibrary() {
  // Set before the table is installed, because its functions dereference this pointer; the
  // destructor undoes the two in reverse.
  g_library = this;
  previous_ = dovoradad::gx_set_tracking_calls(&kScripted);
}

ScriptedLibrary::~ScriptedLibrary() {
  dovoradad::gx_set_tracking_calls(previous_);
  g_library = nullptr;
}

TestTracker::TestTracker(uint32_t config, int kind, int limit) : GXTrackerBase(config) {
  name = "hand";
  imageKind = kind;
  targetLimit = limit;
}

TestTracker::~TestTracker() {
  std::lock_guard<std::mutex> hold(mutex);
  destroyHandles();
}

// Follows the derived-tracker contract with a fake handle: drop the old
// handles, then make and configure new ones under the mutex.
int TestTracker::addModel(cv_common_model_t) {
  std::lock_guard<std::mutex> hold(mutex);
  if (created) destroyHandles();
  tracking = FakeHandle();
  detector = nullptr;
  const int rc = applyTrackingOptions();
  created = rc == 0;
  return rc;
}

int TestTracker::trackImpl(const cv_image_t* frame, cv_target_t* targets, int count, uint64_t) {
  ++impl_calls;
  last_frame = *frame;
  // This copies the structs but shares their points pointers, so the loop below copies the floats
  // themselves; null points give an empty list.
  records.assign(targets, targets + count);
  record_points.clear();
  for (int i = 0; i < count; ++i) {
    const float* p = targets[i].landmarks.points;
    record_points.emplace_back(p, p + (p ? 3 * targets[i].landmarks.point_count : 0));
  }
  resultCount = count;
  return 0;
}

}  // namespace trackertest
