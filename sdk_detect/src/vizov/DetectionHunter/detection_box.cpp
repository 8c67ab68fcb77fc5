#include "detector_base.h"

#include "dz/saturate.h"

// Converts a stage's float box into the C record; the reserved words are zeroed explicitly because
// r starts uninitialised and trackers keep flags there.
cv_detection_result_t ToDetectionResult(const DetectionBox& box) {
  cv_detection_result_t r;
  r.rect.left = dz::saturate_f32_to_i32(box.x1);
  r.rect.top = dz::saturate_f32_to_i32(box.y1);
  r.rect.right = dz::saturate_f32_to_i32(box.x2);
  r.rect.bottom = dz::saturate_f32_to_i32(box.y2);
  r.score = box.score;
  r.label = box.label;
  r.rotation = box.rotation;
  r.reserved[0] = 0;
  r.reserved[1] = 0;
  return r;
}
