// Dynamic gestures from a stream of hand observations (box, pose class,
// fingertips): a pose held or moved in one direction over a window of
// frames, the forefinger turning around its mean position, and the change
// between the poses of classes 7 and 3. Geometry only; one thread.
#pragma once

#include <cstdint>
#include <deque>

#include "cv_common_image_ops.h"

extern "C" {

typedef struct dynamic_gesture_finger {
  uint8_t present;
  float x, y;  // (-1, -1) when absent
} dynamic_gesture_finger;

// One observation; fingers in the order thumb, forefinger, middle, ring,
// little.
typedef struct dynamic_gesture_frame {
  int32_t valid;
  int32_t label;
  cv_rect_t rect;
  dynamic_gesture_finger fingers[5];
} dynamic_gesture_frame;

// {0, -1, -1} when nothing is reported.
typedef struct dynamic_gesture_result {
  int32_t status;
  int32_t kind;
  int32_t direction;
} dynamic_gesture_result;

}  // extern "C"

class DynamicGestureRecognizer {
 public:
  // Both lengths > 0 (the creating entry refuses others).
  DynamicGestureRecognizer(int32_t window_length, int32_t pending_length);

  // 0 with *out written; -1 null out; -4 when the queues are inconsistent
  // (nothing changed).
  int32_t Update(const dynamic_gesture_frame& frame, dynamic_gesture_result* out);

  // Pair result of f1 then f2 within window w (its frames in order).
  dynamic_gesture_result ClassifyPair(const dynamic_gesture_frame& f1,
                                      const dynamic_gesture_frame& f2,
                                      const std::deque<dynamic_gesture_frame>& w) const;
  // Direction of the centre's movement, 0 below move_ratio of f1's size.
  int32_t Direction(const dynamic_gesture_frame& f1, const dynamic_gesture_frame& f2) const;

  std::deque<dynamic_gesture_frame> confirmed_frames;
  std::deque<dynamic_gesture_frame> pending_frames;
  dynamic_gesture_result current{0, -1, -1};
  int32_t window_length;
  int32_t pending_length;
  uint8_t label_enabled[13] = {0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0};
  float move_ratio = 0.025f;
  float finger_ratio = 0.025f;
  float ratio_band = 0.5f;

 private:
  struct Transition {
    bool fires = false;
    dynamic_gesture_result gesture{0, -1, -1};
    dynamic_gesture_result event{0, -1, -1};
    dynamic_gesture_frame representative{};
  };

  bool Enabled(int32_t label) const;
  int32_t FingerRotation(const dynamic_gesture_frame& f1, const dynamic_gesture_frame& f2,
                         const std::deque<dynamic_gesture_frame>& w) const;
  // False on an error (a queue shorter than the window).
  bool ClassifySequence(const std::deque<dynamic_gesture_frame>& q,
                        dynamic_gesture_result* r) const;
  bool DetectTransition(Transition* t) const;
  bool ContinuesGesture(const dynamic_gesture_frame& frame, bool* continues) const;
  bool HasReversal() const;
  void ApplyReversalRule();
};
