#include "cv_common_alignment.h"

#include "landmark_records.h"
#include "vizov/Common/AlignerBase.h"

extern "C" {

void cv_common_alignment_destroy(vizov::AlignerBase* handle) { delete handle; }

void cv_common_alignment_release_result(cv_landmarks_t* results, int count) {
  if (results == nullptr) return;
  for (int i = 0; i < count; ++i) vizov::release_landmarks_record(results[i]);
  delete[] results;
}

}  // extern "C"
