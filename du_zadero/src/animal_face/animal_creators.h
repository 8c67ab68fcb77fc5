// The library entries that make an animal tracker's detector and tracking
// handle and configure what the tracker base does not. Trackers take the
// table in force when they are made; tests install one over scripted
// detectors and per-target trackers.
#pragma once

#include "cv_common_detection.h"
#include "cv_common_model.h"
#include "cv_common_tracking_compact_common.h"

namespace dovoradad {

typedef int (*GXTrackingCreator)(cv_common_model_t package, cv_detector_base_t* detector,
                                 int flags, cv_compact_tracker_t** out);

struct GXAnimalCreators {
  int (*create_detector)(cv_common_model_t package, cv_detector_base_t** out);
  GXTrackingCreator create_cat_tracking;
  GXTrackingCreator create_dog_tracking;
  int (*set_param_alt)(cv_compact_tracker_t* handle, int option, int value, int* out);
  int (*set_detect_filter)(cv_compact_tracker_t* handle, cv_tracking_detect_filter_t filter);
};

// The library's own entries.
const GXAnimalCreators& gx_library_animal_creators();
// The table new trackers take.
const GXAnimalCreators& gx_animal_creators();
// Installs a table for trackers made from now on (null: the library's own);
// returns the one it replaces. The table must outlive those trackers.
const GXAnimalCreators* gx_set_animal_creators(const GXAnimalCreators* creators);

}  // namespace dovoradad
