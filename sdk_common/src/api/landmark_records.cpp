#include "landmark_records.h"

namespace vizov {

void release_landmarks_record(cv_landmarks_t& record) {
  delete[] record.points;
  delete[] record.occlusion;
  if (record.extra != nullptr) delete[] record.extra->extra_points;
  delete record.extra;
  delete[] record.point_values;
  record.points = nullptr;
  record.occlusion = nullptr;
  record.extra = nullptr;
  record.point_values = nullptr;
}

}  // namespace vizov
