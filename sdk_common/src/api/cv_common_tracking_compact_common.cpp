#include "cv_common_tracking_compact_common.h"

#include "landmark_records.h"
#include "vizov/compact_track/tracker_base.h"

extern "C" {

void cv_common_tracking_compact_destroy(cv_compact_tracker_t* handle) { delete handle; }

void cv_common_tracking_compact_release_result(cv_target_t* targets, int count) {
  if (targets == nullptr) return;
  for (int i = 0; i < count; ++i) vizov::release_landmarks_record(targets[i].landmarks);
  delete[] targets;
}

}  // extern "C"
