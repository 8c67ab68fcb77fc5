// The process-wide face-action thresholds, shared by the face actions of
// the face tracker and the expressions. Relaxed atomics: a detection running
// while one is set sees either value.
#pragma once

namespace dovoradad {

enum FaceActionThresholdKind {
  kEyeBlinkThreshold = 0,
  kMouthAhThreshold,
  kHeadYawThreshold,
  kHeadPitchThreshold,
  kBrowJumpThreshold,
  kFaceActionThresholdCount
};

float face_action_threshold(FaceActionThresholdKind kind);
void set_face_action_threshold(FaceActionThresholdKind kind, float value);

}  // namespace dovoradad
