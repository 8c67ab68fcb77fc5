// The frame's detection changes as events: what the previous frame held is
// kept per target so that only changes are reported.
#pragma once

#include <cstdint>
#include <map>

#include "du_zadero_human_action.h"
#include "effect/module/gx_event.h"
#include "head_pose/animal_id_offset.h"
#include "human_action/animal_face_record.h"

namespace dovoradad {
namespace ar {
namespace effect {

struct ActionEventState {
  std::map<int32_t, uint64_t> faces;       // face ID -> action mask
  std::map<int32_t, uint64_t> hands;       // hand id -> action mask
  std::map<int32_t, uint64_t> extraFaces;  // converted animal face ID -> 1
  std::map<int32_t, uint64_t> feet;        // foot id -> foot bit
  std::map<int32_t, uint64_t> animals;     // offset animal id -> 1
  std::map<int32_t, uint64_t> wrists;      // wrist id -> wrist bit
  uint32_t figureFlag = 0;
  uint32_t hairFlag = 0;
  uint32_t valid = 0;
};

constexpr uint64_t kFootEventBit = 0x800000000ULL;
constexpr uint64_t kWristEventBit = 0x8000000000000000ULL;
constexpr uint32_t kFigureEventBit = 0x10000u;
constexpr uint32_t kHairEventBit = 0x20000000u;

// Animal kind words and id offsets: the head-pose service's, so both number
// animal targets alike.
using ::dovoradad::AnimalIdOffsets;
using ::dovoradad::kCatKindWord;
using ::dovoradad::kDogKindWord;
using ::dovoradad::OffsetAnimalId;

// The two default camera quaternions (x, y, z, w), built at load time with
// the offsets: the product (-90 degrees about x) * (90 degrees about z), and
// a 180 degree turn about y.
struct CameraQuaternions {
  float turnedUp[4];
  float turnedAround[4];
};
const CameraQuaternions& DefaultCameraQuaternions();

void resetActionEventState(ActionEventState& state);

// Appends the changes of the cat and dog faces against `state` and records
// this frame in it. Null arrays or counts below 1 contribute nothing.
void generateAnimalEvents(ActionEventState& state, const gx_animal_face_t* faces, int count,
                          bool faceCountChanged, GXEventList& events);

// Appends the changes of the detection result (faces, hands, feet, wrists,
// converted animal faces, figure and hair segments) and records this frame.
void generateHumanActionEvents(ActionEventState& state, const du_zadero_human_action_t* result,
                               const du_zadero_face_t* extraFaces, int extraFaceCount,
                               bool faceCountChanged, GXEventList& events);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
