/*
 * Builds foot tracking handles for C callers: the package goes into a factory, which is combined
 * with the detector into a handle, while cv_common_guarded turns exceptions into return codes. The
 * file variant wraps the same call in opening a package.
 */
#include "foot/cv_common_foot.h"

#include <memory>

#include "foot/track/FootTrackerAlignment.h"
#include "hand_entry_helpers.h"
#include "imgproc/cv_common_guard.h"
#include "vizov/compact_track/tracker_builder.h"

extern "C" {

int cv_common_foot_tracker_create(cv_common_model_t package, cv_foot_detector_t* detector,
                                  unsigned int flags, cv_compact_tracker_t** out) {
  if (package == nullptr || detector == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_foot_tracker_create", [&] {
    vizov::TrackerFootFactory factory(handsdk::AsPackage(package), -1);
    // The handle is owned here until it is complete, so a failed build leaves the caller's out
    // value as it was.
    std::unique_ptr<cv_compact_tracker_t> tracker =
        vizov::create_tracker_from_factory(factory, detector, flags);
    *out = tracker.release();
    return 0;
  });
}

int cv_common_foot_tracker_create_alt(cv_common_model_t package, cv_foot_detector_t* detector,
                                      unsigned int flags, cv_compact_tracker_t** out) {
  return cv_common_foot_tracker_create(package, detector, flags, out);
}

int cv_common_foot_tracker_create_from_file(const char* path, cv_foot_detector_t* detector,
                                            unsigned int flags, cv_compact_tracker_t** out) {
  return cv_common_guarded("cv_common_foot_tracker_create_from_file", [&] {
    return handsdk::WithPackageFile(path, [&](cv_common_model_t package) {
      // Tested inside the callback, so a file that cannot be opened is reported ahead of a null
      // out or detector.
      if (out == nullptr || detector == nullptr) return -1;
      return cv_common_foot_tracker_create(package, detector, flags, out);
    });
  });
}

}  // extern "C"
