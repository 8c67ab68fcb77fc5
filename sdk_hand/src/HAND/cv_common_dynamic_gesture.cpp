/*
 * Feeds a tracked hand and its fingertips to a gesture recogniser and returns each result as a
 * heap record that the caller releases. An update first unpacks the finger bit set and the packed
 * points into five fixed finger slots, then passes that frame to the recogniser, whose handle
 * serves from one update to the next until it is destroyed.
 */
#include "cv_common_dynamic_gesture.h"

#include <cstdint>
#include <new>

#include "dz/saturate.h"
#include "hand_entry_helpers.h"

dynamic_gesture_frame MakeDynamicGestureFrame(const cv_target_t& hand,
                                              const cv_landmarks_t& fingertips) {
  dynamic_gesture_frame f{};
  f.valid = 1;
  f.label = hand.landmarks.label;
  f.rect = hand.detection.rect;
  for (auto& finger : f.fingers) {
    finger.present = 0;
    finger.x = finger.y = -1.f;
  }
  // The bit set travels as a float; read it as unsigned, saturating.
  const uint32_t bits = dz::saturate_f32_to_u32(fingertips.value1);
  // Bit 20 alone is 1048576; a value not above it counts as no finger, and the slots keep present
  // 0 and coordinates -1.
  if (bits <= (1u << 20) || fingertips.point_count <= 0 || fingertips.points == nullptr) return f;
  static const int kBits[5] = {16, 12, 8, 4, 0};
  int next = 0;
  for (int k = 0; k < 5 && next < fingertips.point_count; ++k) {
    // Points are packed without gaps: value1 = 1048576 + 4096 + 1 gives points[0] and points[1] to
    // the forefinger (k = 1), points[3] and points[4] to the little finger (k = 4).
    if ((bits & (1u << kBits[k])) == 0) continue;
    f.fingers[k].present = 1;
    f.fingers[k].x = fingertips.points[3 * next];
    f.fingers[k].y = fingertips.points[3 * next + 1];
    ++next;
  }
  return f;
}

extern "C" {

int cv_common_dynamic_gesture_create(int window_length, int pending_length,
                                     cv_dynamic_gesture_t** out) {
  if (window_length <= 0 || pending_length <= 0 || out == nullptr) return -1;
  return cv_common_guarded("cv_common_dynamic_gesture_create", [&] {
    *out = new DynamicGestureRecognizer(window_length, pending_length);
    return 0;
  });
}

void cv_common_dynamic_gesture_destroy(cv_dynamic_gesture_t* recognizer) {
  handsdk::GuardedDelete("cv_common_dynamic_gesture_destroy", recognizer);
}

int cv_common_dynamic_gesture_update(cv_dynamic_gesture_t* recognizer, const cv_target_t* hand,
                                     const cv_landmarks_t* fingertips,
                                     dynamic_gesture_result** out) {
  if (recognizer == nullptr) return -2;
  if (hand == nullptr || fingertips == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_dynamic_gesture_update", [&] {
    dynamic_gesture_result r{0, -1, -1};
    const int code = recognizer->Update(MakeDynamicGestureFrame(*hand, *fingertips), &r);
    // A nonzero code returns before the allocation, so *out stays untouched.
    if (code != 0) return code;
    *out = new dynamic_gesture_result(r);
    return 0;
  });
}

void cv_common_dynamic_gesture_release_result(dynamic_gesture_result* result) { delete result; }

}  // extern "C"
