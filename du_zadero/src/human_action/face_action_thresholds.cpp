/*
 * Holds the face-action thresholds in one atomic per kind. The exported setters all go through
 * set_face_action_threshold and so share its refusal of values that are not finite, which is
 * logged but not reported to the caller. Nothing is clamped on this path, whereas
 * du_zadero_set_expression_threshold limits its value to [0, 1] before storing it here.
 */
#include "human_action/face_action_thresholds.h"

#include <atomic>

#include "du_zadero_human_action.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// One default per kind. The kind is used as an index without a check, so it must stay below
// kFaceActionThresholdCount.
std::atomic<float> g_thresholds[kFaceActionThresholdCount] = {{0.5f}, {0.5f}, {0.5f}, {0.5f},
                                                              {0.5f}};

}  // namespace

float face_action_threshold(FaceActionThresholdKind kind) {
  return g_thresholds[kind].load(std::memory_order_relaxed);
}

void set_face_action_threshold(FaceActionThresholdKind kind, float value) {
  // A threshold that is not finite would turn every comparison false: the
  // previous one stays.
  if (!IsFiniteValue(value)) {
    DZ_LOGE("face action threshold is not finite, kept");
    return;
  }
  g_thresholds[kind].store(value, std::memory_order_relaxed);
}

}  // namespace dovoradad

void du_zadero_set_eyeblink_threshold(float value) {
  dovoradad::set_face_action_threshold(dovoradad::kEyeBlinkThreshold, value);
}
void du_zadero_set_mouthah_threshold(float value) {
  dovoradad::set_face_action_threshold(dovoradad::kMouthAhThreshold, value);
}
void du_zadero_set_headyaw_threshold(float value) {
  dovoradad::set_face_action_threshold(dovoradad::kHeadYawThreshold, value);
}
void du_zadero_set_headpitch_threshold(float value) {
  dovoradad::set_face_action_threshold(dovoradad::kHeadPitchThreshold, value);
}
void du_zadero_set_browjump_threshold(float value) {
  dovoradad::set_face_action_threshold(dovoradad::kBrowJumpThreshold, value);
}
