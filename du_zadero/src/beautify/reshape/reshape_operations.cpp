/*
 * Moves the dense points of one face for the nose, mouth, chin, hairline, eye and cheek slots, and
 * holds the driver that runs these together with the face-shape operations. The driver checks the
 * points, wraps them in a context and walks a fixed table of steps. Steps share nothing but the
 * points, the frame data and E, so each one measures its own distances and directions, mostly
 * before it moves anything. Most shifts are a strength times a fraction of E, which makes them
 * grow with the face.
 */
#include "beautify/reshape/reshape_operations.h"

#include <cmath>

namespace dovoradad {
namespace beautify {
namespace reshape_ops {

namespace {

Vec2 Mid(const DensePixels& P, int a, int b) { return (P[a] + P[b]) * 0.5f; }
// a / mean when a < mean, else 1 (0 for a zero mean).
float BelowMeanRatio(float a, float mean) { return a < mean ? SafeRatio(a, mean) : (mean != 0.0f ? 1.0f : 0.0f); }

// Each list includes the pupil point, so an operation that walks it carries the pupil along.
const int kLeftEye[] = {52, 53, 54, 55, 56, 57, 72, 73, 74, 104};
const int kRightEye[] = {58, 59, 60, 61, 62, 63, 75, 76, 77, 105};

}  // namespace

void ShiftPoints(DensePixels& P, int first, int last, Vec2 v) {
  for (int k = first; k <= last; ++k) P[k] += v;
}

void ShiftLowerContour(DensePixels& P, Vec2 v, float aR, float aL) {
  for (int j = 0; j <= 4; ++j) {
    // Pairs close in from 11 and 21 to 15 and 17, and point 16 stays put. A pair half as far apart
    // as points 10 and 22 moves half as far, which tapers the shift towards the chin. Callers move
    // 10 and 22 first, so the reference is their new distance.
    const float beta = SafeRatio(Dist(P[21 - j], P[11 + j]), Dist(P[22], P[10]));
    P[11 + j] -= v * (aR * beta);
    P[21 - j] += v * (aL * beta);
  }
}

void NarrowNose(Context& c) {
  DensePixels& P = c.P;
  const float L = Dist(P[46], P[82]), R = Dist(P[46], P[83]), mu = (L + R) / 2;
  // The nearer side moves less, which suits a turned head: distances 40 and 60 have the mean 50,
  // giving 0.8 and 1.
  const float aL = BelowMeanRatio(L, mu), aR = BelowMeanRatio(R, mu);
  const Vec2 v = Unit(P[83] - P[82]) * (c.s(0) * 0.06f * c.E);
  // The second weight fades the move near point 49 and is capped at 1 for points farther from it
  // than the side's width.
  for (int k : {82, 80, 47, 48}) P[k] += v * (aL * Clamp(SafeRatio(Dist(P[49], P[k]), L), 0, 1));
  for (int k : {83, 81, 50, 51}) P[k] -= v * (aR * Clamp(SafeRatio(Dist(P[49], P[k]), R), 0, 1));
}

void NoseLength(Context& c) {
  // v points from 49 up to 43 and is applied negated, so a positive strength slides the nose away
  // from point 43, which stays fixed; a negative one shortens it.
  const Vec2 v = Unit(c.P[43] - c.P[49]) * (c.s(1) * 0.02f * c.E);
  ShiftPoints(c.P, 44, 51, v * -1.0f);
  ShiftPoints(c.P, 80, 83, v * -1.0f);
}

void PhiltrumLength(Context& c) {
  DensePixels& P = c.P;
  const Vec2 v = Unit(P[43] - P[49]) * (c.s(4) * 0.02f * c.E);
  ShiftPoints(P, 84, 103, v);
  ShiftPoints(P, 248, 287, v);
  // Only contour points within 0.4 of the mouth width follow, 40 pixels for a mouth 100 wide. The
  // centre is taken after the mouth has moved.
  const float reach = 0.4f * Dist(P[90], P[84]);
  const Vec2 mouth = Mid(P, 98, 102);
  for (int k : {21, 22, 23, 24, 25, 7, 8, 9, 10, 11})
    if (Dist(P[k], mouth) < reach) P[k] += v;
}

void MouthSize(Context& c) {
  DensePixels& P = c.P;
  const Vec2 centre = Mid(P, 98, 102);
  // Dividing by half the mouth width turns a pixel amount into a scale: strength 1, E 100 and a
  // mouth 80 wide give 2.6 / 40 = 0.065.
  const float factor = SafeRatio(c.s(3) * 0.026f * c.E, Dist(P[90], P[84]) / 2);
  for (int k = 84; k <= 103; ++k) ScaleAbout(P[k], centre, factor);
  for (int k = 248; k <= 287; ++k) ScaleAbout(P[k], centre, factor);
}

void ChinLength(Context& c) {
  static const float kLonger[9] = {0.1f, 0.2f, 0.42f, 0.72f, 0.94f, 0.72f, 0.42f, 0.2f, 0.1f};
  static const float kShorter[9] = {0.309f, 0.588f, 0.809f, 0.951f, 1.0f, 0.951f, 0.809f, 0.588f, 0.309f};
  const float s = c.s(2);
  const Vec2 v = Unit(c.P[43] - c.P[49]) * (s * 0.08f * c.E);
  // The sign of s is already in v; the test only picks the profile. With E 100, point 16 moves 8 *
  // 0.94 = 7.52 pixels at strength 1, but 8 * 0.5 = 4 the other way at -1.
  for (int k = 0; k < 9; ++k) c.P[12 + k] -= v * (s > 0 ? kLonger[k] : 0.5f * kShorter[k]);
}

void HairlineHeight(Context& c) {
  DensePixels& P = c.P;
  const Vec2 B = Mid(P, 37, 38);
  const float cc = Dist(P[303], B), b = Dist(P[289], B), mu = (b + cc) / 2;
  const float bw = BelowMeanRatio(b, mu), cw = BelowMeanRatio(cc, mu);
  const float k = c.s(5) * 0.03f * c.E;
  // Each point moves along its own ray from point 43, so the line fans out rather than shifting as
  // a block.
  for (int i = 290; i <= 296; ++i) P[i] += Unit(P[i] - P[43]) * (bw * k);
  for (int i = 297; i <= 302; ++i) P[i] += Unit(P[i] - P[43]) * (cw * k);
}

void ThinFaceShape(Context& c) {
  DensePixels& P = c.P;
  const Vec2 v = Unit(P[74] - P[77]) * (c.s(6) * 0.05f * c.E);
  const float gR = Dist(P[49], P[6]), gL = Dist(P[49], P[26]), mu = (gR + gL) / 2;
  // These ratios are not capped at 1, so the wider side moves more: 60 and 40 give 1.2 and 0.8.
  const float aR = SafeRatio(gR, mu), aL = SafeRatio(gL, mu);
  ShiftPoints(P, 0, 10, v * -aR);
  ShiftPoints(P, 22, 32, v * aL);
  ShiftLowerContour(P, v, aR, aL);
  P[359] -= v * (0.5f * aR);
  P[356] += v * (0.5f * aL);
  P[304] -= v * aR;
  P[288] += v * aL;
  P[303] -= v * (0.5f * aR);
  P[289] += v * (0.5f * aL);
}

void EyeDistance(Context& c) {
  const Vec2 v = Unit(c.P[77] - c.P[74]) * (c.s(7) * 0.01f * c.E);
  for (int k : kLeftEye) c.P[k] -= v;
  for (int k : kRightEye) c.P[k] += v;
}

void EyeAngle(Context& c) {
  // Two degrees per unit of strength, in radians, with opposite signs so that the eyes turn as
  // mirror images. The centres are copied because the pupils are in the lists being rotated.
  const float theta = -2.0f * c.s(8) * 3.14159265f / 180.0f;
  const Vec2 left = c.P[74], right = c.P[77];
  for (int k : kLeftEye) RotateAbout(c.P[k], left, theta);
  for (int k : kRightEye) RotateAbout(c.P[k], right, -theta);
}

void OpenCanthus(Context& c) {
  DensePixels& P = c.P;
  const Vec2 v = Unit(P[77] - P[74]) * (c.s(9) * 0.01f * c.E);
  const float gL = 0.75f * Dist(P[52], P[55]), gR = 0.75f * Dist(P[61], P[58]);
  // The neighbours of the inner corner follow by their distance from the pupil: with an eye 40
  // wide the span is 30, so a point 15 away takes half of v.
  for (int k : {54, 56}) P[k] += v * SafeRatio(Dist(P[74], P[k]), gL);
  P[55] += v;
  for (int k : {59, 63}) P[k] -= v * SafeRatio(Dist(P[77], P[k]), gR);
  P[58] -= v;
}

void OpenExternalCanthus(Context& c) {
  DensePixels& P = c.P;
  const float q = c.s(10) * 0.02f * c.E;
  P[57] += Unit(P[57] - P[72]) * q;
  P[52] += Unit(P[52] - P[53]) * q;
  P[73] += Unit(P[73] - P[72]) * (0.4f * q);
  P[62] += Unit(P[62] - P[75]) * q;
  P[61] += Unit(P[61] - P[60]) * q;
  P[76] += Unit(P[76] - P[75]) * (0.4f * q);
}

void ProfileRhinoplasty(Context& c) {
  DensePixels& P = c.P;
  // The effect grows with the square of the yaw: nothing at 0 degrees, a quarter at 40, full from
  // 80 on.
  const float turn = std::min(std::fabs(c.frame.yaw) / 80.0f, 1.0f), t = turn * turn, s = c.s(11);
  Vec2 u, corner;
  // The side farther from point 43 sets the direction; points 43 to 45 and the nearer side's point
  // move away from it.
  if (Dist(P[43], P[78]) > Dist(P[43], P[79])) {
    u = Unit(P[78] - P[43]);
    corner = P[58];
    P[79] += u * (-t * s * Dist(P[79], P[58]));
  } else {
    u = Unit(P[79] - P[43]);
    corner = P[55];
    P[78] += u * (-t * s * Dist(P[78], P[55]));
  }
  ShiftPoints(P, 43, 45, u * (-t * s * Dist(corner, P[43])));
}

void ShrinkCheekbone(Context& c) {
  static const float kWeights[8] = {0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.5f, 0.3f, 0.2f};
  DensePixels& P = c.P;
  const float g = Dist(P[43], P[0]), l = Dist(P[43], P[32]), mu = (g + l) / 2;
  const float k = c.s(17) * 0.04f * c.E;
  // Both vectors are fixed before the loop, whose first step already moves points 0 and 32.
  const Vec2 vL = Unit(P[43] - P[0]) * (SafeRatio(g, mu) * k);
  const Vec2 vR = Unit(P[43] - P[32]) * (SafeRatio(l, mu) * k);
  for (int j = 0; j < 8; ++j) {
    P[j] += vL * kWeights[j];
    P[32 - j] += vR * kWeights[j];
  }
  P[359] += vL * 0.5f;
  P[356] += vR * 0.5f;
  P[303] += vL * 0.3f;
  P[304] += vL * 0.5f;
  P[288] += vR * 0.5f;
  P[289] += vR * 0.3f;
}

void ShrinkJawbone(Context& c) {
  DensePixels& P = c.P;
  const float g = Dist(P[43], P[0]), l = Dist(P[43], P[32]), mu = (g + l) / 2;
  const float s = c.s(18), wL = s * SafeRatio(g, mu), wR = s * SafeRatio(l, mu), r = c.E;
  // The pull vectors are taken up front, since points 8, 10, 22 and 24 are themselves among those
  // moved below.
  const LocalControl c8{8, (P[49] - P[8]) * 0.02f, r}, c10{10, (P[49] - P[10]) * 0.03f, r};
  const LocalControl c24{24, (P[49] - P[24]) * 0.02f, r}, c22{22, (P[49] - P[22]) * 0.03f, r};
  for (int j = 0; j < 8; ++j) {
    ApplyControl(P, P[5 + j], c8, wL);
    ApplyControl(P, P[5 + j], c10, wL);
    ApplyControl(P, P[27 - j], c24, wR);
    ApplyControl(P, P[27 - j], c22, wR);
  }
}

void EnlargeEyes(Context& c) {
  DensePixels& P = c.P;
  const float k = c.s(32) * 0.026f * c.E;
  const Vec2 left = P[74], right = P[77];
  const float fL = SafeRatio(k, Dist(P[55], P[52]) / 2), fR = SafeRatio(k, Dist(P[61], P[58]) / 2);
  // Points move away from the pupil by a share of their distance: strength 1, E 100 and an eye 40
  // wide give 0.13, so a point 10 pixels out ends at 11.3. The pupil points stay.
  for (int i : {52, 53, 54, 55, 56, 57, 72, 73}) P[i] -= (left - P[i]) * fL;
  for (int i : {58, 59, 60, 61, 62, 63, 75, 76}) P[i] -= (right - P[i]) * fR;
}

}  // namespace reshape_ops

bool RunReshapeOperations(const ReshapeFrame& frame, DensePixels& points) {
  if (points.size() < static_cast<size_t>(kDensePointCount)) return false;
  for (const Vec2& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  using namespace reshape_ops;
  // A full copy is kept because the steps write in place and cannot be undone one by one.
  const DensePixels original = points;
  Context c{points, frame, Dist(points[77], points[74])};
  struct Step {
    int slot;
    void (*run)(Context&);
  };
  // The table order decides, not the slot number. Reordering it changes the result when several
  // slots are active, because later steps measure points that earlier ones have moved.
  static const Step kOrder[] = {
      {0, NarrowNose},         {1, NoseLength},        {4, PhiltrumLength},
      {3, MouthSize},          {2, ChinLength},        {5, HairlineHeight},
      {6, ThinFaceShape},      {7, EyeDistance},       {8, EyeAngle},
      {9, OpenCanthus},        {10, OpenExternalCanthus}, {11, ProfileRhinoplasty},
      {17, ShrinkCheekbone},   {18, ShrinkJawbone},    {25, ShrinkRoundFace},
      {26, ShrinkLongFace},    {27, ShrinkGoddessFace}, {28, ShrinkNaturalFace},
      {34, ThinnerHead},       {35, ShrinkWholeHead},  {30, ShrinkFace},
      {31, SmallFace},         {29, NarrowFace},       {32, EnlargeEyes}};
  for (const Step& step : kOrder)
    if ((frame.active >> step.slot) & 1u) step.run(c);
  // Huge coordinates can overflow on the way: such a face keeps its points.
  for (const Vec2& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      points = original;
      return false;
    }
  return true;
}

}  // namespace beautify
}  // namespace dovoradad
