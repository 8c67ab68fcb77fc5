// The table of tracking-library entries the trackers call.
#include <atomic>

#include "human_action/GXTrackerBase.h"

namespace dovoradad {

namespace {

std::atomic<const GXTrackingLibrary*> g_installed{nullptr};

}  // namespace

// The table is a function-local static, built on the first call, so later calls return a reference
// to the same object.
const GXTrackingLibrary& gx_library_tracking_calls() {
  static const GXTrackingLibrary calls = {
      &cv_common_tracking_compact_set_param,
      &cv_common_tracking_compact_get_param,
      &cv_common_tracking_compact_track,
      &cv_common_tracking_compact_track_with_targets,
      &cv_common_tracking_compact_reset,
      &cv_common_tracking_compact_remove_targets,
      &cv_common_tracking_compact_release_result,
      &cv_common_tracking_compact_destroy,
      &cv_common_detection_hunter_destroy,
  };
  return calls;
}

// Loads the pointer once and tests that copy, so an exchange on another thread cannot slip in
// between the test and the dereference.
const GXTrackingLibrary& gx_tracking_calls() {
  const GXTrackingLibrary* installed = g_installed.load();
  return installed != nullptr ? *installed : gx_library_tracking_calls();
}

// Only the pointer is kept, so the table must outlive its installation. Null brings back the
// library table.
const GXTrackingLibrary* gx_set_tracking_calls(const GXTrackingLibrary* calls) {
  return g_installed.exchange(calls);
}

}  // namespace dovoradad
