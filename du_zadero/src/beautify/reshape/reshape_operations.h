// The 30 geometric reshape operations on one face's 460 dense points in
// pixels, run in their fixed order, each only when its slot is active, each
// on the points as the previous ones left them. E is the distance of the two
// pupil points 74 and 77, taken once before the first.
#pragma once

#include <cstdint>

#include "beautify/reshape/reshape_primitives.h"

namespace dovoradad {
namespace beautify {

constexpr int kReshapeSlots = 36;
constexpr int kDensePointCount = 460;

struct ReshapeFrame {
  const float* slots;  // 36 strengths
  uint64_t active;     // bit k: slot k active
  float yaw;           // degrees
  float diagonal;      // diagonal of the face rectangle, pixels
  float width;         // frame width, pixels
};

// Moves points (460 of them) by every active warp operation. False, with
// the points unmoved, when they are fewer than 460 or one is not finite
// before or after the moves.
bool RunReshapeOperations(const ReshapeFrame& frame, DensePixels& points);

namespace reshape_ops {

struct Context {
  DensePixels& P;
  const ReshapeFrame& frame;
  float E;
  float s(int slot) const { return frame.slots[slot]; }
};

void NarrowNose(Context& c);        // slot 0
void NoseLength(Context& c);        // slot 1
void PhiltrumLength(Context& c);    // slot 4
void MouthSize(Context& c);         // slot 3
void ChinLength(Context& c);        // slot 2
void HairlineHeight(Context& c);    // slot 5
void ThinFaceShape(Context& c);     // slot 6
void EyeDistance(Context& c);       // slot 7
void EyeAngle(Context& c);          // slot 8
void OpenCanthus(Context& c);       // slot 9
void OpenExternalCanthus(Context& c);  // slot 10
void ProfileRhinoplasty(Context& c);   // slot 11
void ShrinkCheekbone(Context& c);   // slot 17
void ShrinkJawbone(Context& c);     // slot 18
void ShrinkRoundFace(Context& c);   // slot 25
void ShrinkLongFace(Context& c);    // slot 26
void ShrinkGoddessFace(Context& c);    // slot 27
void ShrinkNaturalFace(Context& c);    // slot 28
void ThinnerHead(Context& c);       // slot 34
void ShrinkWholeHead(Context& c);   // slot 35
void ShrinkFace(Context& c);        // slot 30
void SmallFace(Context& c);         // slot 31
void NarrowFace(Context& c);        // slot 29
void EnlargeEyes(Context& c);       // slot 32

// Shared pieces.
void ShiftPoints(DensePixels& P, int first, int last, Vec2 v);
// Contour points 0-10 by -aR v and 22-32 by +aL v are the caller's; this
// moves 11-15 and 21-17 by the width ratio to |P22 - P10|.
void ShiftLowerContour(DensePixels& P, Vec2 v, float aR, float aL);

}  // namespace reshape_ops
}  // namespace beautify
}  // namespace dovoradad
