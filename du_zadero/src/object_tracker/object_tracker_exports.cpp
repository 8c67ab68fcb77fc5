// The exported object-tracker family over ObjectTrackerHandle.
#include <new>

#include "color_convert/export_guard.h"
#include "object_tracker/object_tracker_handle.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"

using dovoradad::ObjectTrackerHandle;
using dovoradad::RunExportGuarded;

namespace {

// The cast checks nothing, so the calls below use it only after their LiveCall has tested true.
ObjectTrackerHandle* AsObjectTracker(du_zadero_object_tracker_handle_t handle) {
  return static_cast<ObjectTrackerHandle*>(handle);
}

// A call on a live handle, holding it until the call ends.
using LiveCall = dovoradad::HandleCall<ObjectTrackerHandle>;

}  // namespace

extern "C" {

// The new tracker has no target: track returns -4 until set_target has succeeded.
int du_zadero_object_tracker_create(du_zadero_object_tracker_handle_t* out) {
  return RunExportGuarded("du_zadero_object_tracker_create", [&] {
    if (out == nullptr) {
      return dovoradad::RefuseMissing("du_zadero_object_tracker_create", "place for the handle");
    }
    *out = dovoradad::PublishHandle(new (std::nothrow) ObjectTrackerHandle());
    // On failure the caller's variable has already been overwritten with null, so -3 and a null
    // handle go together.
    return *out != nullptr ? 0 : -3;
  });
}

// The rectangle is read and, on success, overwritten with a square about its centre, a tenth of
// the frame's longer side: in a 1280 x 720 frame, (600, 300)-(700, 400) comes back as (586,
// 286)-(714, 414). Failures leave it unchanged.
int du_zadero_object_tracker_set_target(du_zadero_object_tracker_handle_t handle,
                                        const unsigned char* image, int pixel_format, int width,
                                        int height, int stride, gx_rect_t* target) {
  return RunExportGuarded("du_zadero_object_tracker_set_target", [&] {
    // Must stay a named local: a temporary would let go of the handle before setTarget runs.
    const LiveCall held(handle);
    if (!held) return -2;
    return AsObjectTracker(handle)->setTarget(image, pixel_format, width, height, stride, target);
  });
}

// 0 means the frame was taken, not that the target was found: a lost target gives an empty
// rectangle and score 0, though at interval 1 the last rectangle is repeated once.
int du_zadero_object_tracker_track(du_zadero_object_tracker_handle_t handle,
                                   const unsigned char* image, int pixel_format, int width,
                                   int height, int stride, gx_rect_t* result, float* score) {
  return RunExportGuarded("du_zadero_object_tracker_track", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    return AsObjectTracker(handle)->track(image, pixel_format, width, height, stride, result,
                                          score);
  });
}

int du_zadero_object_tracker_set_track_interval(du_zadero_object_tracker_handle_t handle,
                                                int interval) {
  return RunExportGuarded("du_zadero_object_tracker_set_track_interval", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // Clamped to 1..3 rather than refused, so 0 acts as 1 and 9 as 3. It takes no tracker lock,
    // and a later track call picks the value up.
    AsObjectTracker(handle)->setTrackInterval(interval);
    return 0;
  });
}

// Drops the target but keeps the handle and its interval.
int du_zadero_object_tracker_reset(du_zadero_object_tracker_handle_t handle) {
  return RunExportGuarded("du_zadero_object_tracker_reset", [&] {
    // A null handle has nothing to reset (0); a destroyed one is -2.
    if (handle == nullptr) return 0;
    const LiveCall held(handle);
    if (!held) return -2;
    AsObjectTracker(handle)->reset();
    return 0;
  });
}

// The tracker's destructor takes its lock and joins its workers, so freeing can block.
void du_zadero_object_tracker_destroy(du_zadero_object_tracker_handle_t handle) {
  // Freed at once, or as the last call running on it returns.
  dovoradad::RetireHandle<ObjectTrackerHandle>(handle,
                                               &dovoradad::DeleteHandle<ObjectTrackerHandle>);
}

}  // extern "C"
