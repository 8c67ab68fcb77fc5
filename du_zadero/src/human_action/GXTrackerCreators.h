// The creation entries a per-target tracker of the handle calls to make its
// detector and tracking handle from a package; tests install scripted ones.
#pragma once

#include <atomic>

#include "cv_common_detection.h"
#include "cv_common_model.h"
#include "cv_common_tracking_compact_common.h"
#include "human_action/GXTrackerBase.h"

namespace dovoradad {

struct GXTrackerCreators {
  int (*get_sub_package)(cv_common_model_t package, const char* member, cv_common_model_t* out);
  // Writes the package name into a zeroed 256-byte buffer.
  void (*get_name)(cv_common_model_t package, char* name);
  int (*detector_create)(cv_common_model_t package, cv_detector_base_t** out);
  int (*tracker_create)(cv_common_model_t package, cv_detector_base_t* detector,
                        unsigned int flags, cv_compact_tracker_t** out);
  // Optional (null: a gesture label and no skeleton): what the tracking
  // package's targets carry, as cv_common_hand_tracker_package_info.
  int (*package_info)(cv_common_model_t package, int* label_kind, int* skeleton_points) = nullptr;
};

// Finds the two members of a tracker package and makes the detector from
// the first and the tracking handle from the second. -8 after "failed to
// find %s" for a missing member; a creator's code after its message (with
// the code for the detector; "%d" in the tracking message is optional).
// Stores only what was made; the caller destroys it on failure.
int gx_make_tracker_handles(const GXTrackerCreators& creators, cv_common_model_t package,
                            const char* detect_member, const char* track_member,
                            const char* detect_failure, const char* track_failure,
                            unsigned int flags, cv_detector_base_t** detector,
                            cv_compact_tracker_t** tracking);

// Ends a tracker's load: on a non-zero code destroys and clears what was
// made, else marks the tracker loaded. Returns the code.
int gx_finish_tracker_load(const GXTrackingLibrary& calls, int rc, cv_detector_base_t** detector,
                           cv_compact_tracker_t** tracking, std::atomic<bool>* created);

const GXTrackerCreators& gx_foot_creators();
const GXTrackerCreators* gx_set_foot_creators(const GXTrackerCreators* creators);
const GXTrackerCreators& gx_hand_creators();
const GXTrackerCreators* gx_set_hand_creators(const GXTrackerCreators* creators);

}  // namespace dovoradad
