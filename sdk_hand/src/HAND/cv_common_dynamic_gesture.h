// C entries of the dynamic-gesture recogniser: one update per frame from a
// tracked hand record and its fingertip record. Create leaves *out untouched
// on failure; destroy and release ignore null.
#pragma once

#include "cv_common_alignment.h"
#include "cv_common_tracking_compact_common.h"
#include "dynamic_gesture.h"

typedef DynamicGestureRecognizer cv_dynamic_gesture_t;

extern "C" {

// -1 when a length is <= 0 or out is null.
int cv_common_dynamic_gesture_create(int window_length, int pending_length,
                                     cv_dynamic_gesture_t** out);
void cv_common_dynamic_gesture_destroy(cv_dynamic_gesture_t* recognizer);
// -2 null recogniser; -1 null hand, fingertips or out; -4 inconsistent
// queues. The frame: the hand's landmark label and rectangle; the fingers
// whose bits are set in the fingertips' value1 (bit 20 plus thumb 16,
// forefinger 12, middle 8, ring 4, little 0) take the fingertip points in
// turn. *out a new record on success.
int cv_common_dynamic_gesture_update(cv_dynamic_gesture_t* recognizer, const cv_target_t* hand,
                                     const cv_landmarks_t* fingertips,
                                     dynamic_gesture_result** out);
void cv_common_dynamic_gesture_release_result(dynamic_gesture_result* result);

}  // extern "C"

// The frame the update entry builds.
dynamic_gesture_frame MakeDynamicGestureFrame(const cv_target_t& hand,
                                              const cv_landmarks_t& fingertips);
