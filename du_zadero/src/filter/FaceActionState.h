// Face actions of one tracked face (by its ID): eye blink, mouth open, head
// yaw and pitch, brow raise against the process-wide thresholds, lips upward
// and pouted against the tracker's own two thresholds.
#pragma once

#include <array>
#include <cstdint>

#include "du_zadero_human_action.h"
#include "filter/face_action_detectors.h"

class ModelPackage;

namespace dovoradad {

namespace live {
struct EyeStateHandle;
}  // namespace live

// Score slots of the seven-float list.
enum FaceActionScore {
  kScoreEyeBlink = 0,
  kScoreMouthAh,
  kScoreHeadPitch,
  kScoreHeadYaw,
  kScoreBrowJump,
  kScoreLipsUpward,
  kScoreLipsPouted,
  kFaceActionScoreCount
};

class FaceActionState {
 public:
  // lips_thresholds: the tracker's lips-upward and lips-pouted thresholds
  // (two floats that outlive the state), or null: no lips actions.
  FaceActionState(int id, const float* lips_thresholds);
  // Releases the eye classifier with eye_state_destroy.
  ~FaceActionState();
  FaceActionState(const FaceActionState&) = delete;
  FaceActionState& operator=(const FaceActionState&) = delete;

  // config: the frame's detection bits (only bits 1-7 are read). Writes
  // face->face_action and scores[0..6] (entries not computed are left as
  // the caller set them). Always true.
  bool update(uint64_t config, du_zadero_face_t* face, float* scores);

  int id() const { return id_; }
  bool seen = false;
  // The face's eye open/close classifier, empty until one is attached.
  live::EyeStateHandle* eyeState = nullptr;

 private:
  int id_;
  bool enabled_[7] = {};  // bits 1-7
  BrowJumpDetector brow_left_, brow_right_;
  EyeBlinkDetector eye_left_, eye_right_;
  MouthAhDetector mouth_;
  HeadMotionDetector head_;
  const float* lips_;
};

// Creates an eye classifier (configuration 0) into the state's empty slot:
// 1 when one was made, 0 for a null package, a full slot or a failed
// creation.
int eye_state_attach(FaceActionState& state, ModelPackage* package);

}  // namespace dovoradad
