// The face-shape operations: round, long, goddess and natural face, head
// pulls, and the control-based shrink, small and narrow face.
#include <cmath>

#include "beautify/reshape/reshape_operations.h"

namespace dovoradad {
namespace beautify {
namespace reshape_ops {

namespace {

Vec2 MidOf(const DensePixels& P, int a, int b) { return (P[a] + P[b]) * 0.5f; }
// The nearer side of the nose gets its share of the mean and the farther side 1: 30 and 50 have
// the mean 40, giving 0.75 and 1. A zero mean gives 0, so nothing moves.
float NoseRatio(float a, float mean) { return a < mean ? SafeRatio(a, mean) : (mean != 0.0f ? 1.0f : 0.0f); }

using Pull = LinePull;

// The controls act one after another on the same p, so each starts from where the previous one
// left it.
void ApplyAll(const DensePixels& P, Vec2& p, const LocalControl* controls, int count, float weight) {
  for (int i = 0; i < count; ++i) ApplyControl(P, p, controls[i], weight);
}

}  // namespace

void ShrinkRoundFace(Context& c) {
  DensePixels& P = c.P;
  const float s = c.s(25);
  // A point below 49, offset by 0.7 of the way from 46 to 16; the two lower mouth controls pull
  // towards it.
  const Vec2 M = P[49] + (P[16] - P[46]) * 0.7f;
  // Mouth controls: fixed before anything of this operation moves.
  const LocalControl mouth[4] = {{9, (P[9] - P[49]) * -0.07f, 0.9f * c.E},
                                 {13, (P[13] - M) * -0.07f, c.E},
                                 {23, (P[23] - P[49]) * -0.07f, 0.9f * c.E},
                                 {19, (P[19] - M) * -0.07f, c.E}};
  const Vec2 v = Unit(P[74] - P[77]) * (s * 0.09f * c.E);
  const float gR = Dist(P[49], P[6]), gL = Dist(P[49], P[26]), mu = (gR + gL) / 2;
  const float aR = SafeRatio(gR, mu), aL = SafeRatio(gL, mu);
  // The shift builds up from 0.4 at the contour's ends (0 and 32) to full at 3 and 29, where the
  // even shift of the next points takes over, so the outline gets no step.
  static const float kRamp[4] = {0.4f, 0.6f, 0.8f, 1.0f};
  for (int j = 0; j < 4; ++j) {
    P[j] -= v * (kRamp[j] * aR);
    P[32 - j] += v * (kRamp[j] * aL);
  }
  ShiftPoints(P, 4, 10, v * -aR);
  ShiftPoints(P, 22, 28, v * aL);
  // This must follow the two shifts above, because it scales by the distance between points 10 and
  // 22 as they now stand.
  ShiftLowerContour(P, v, aR, aL);
  P[359] -= v * (0.2f * aR);
  P[356] += v * (0.2f * aL);
  P[304] -= v * (0.3f * aR);
  P[288] += v * (0.3f * aL);
  P[303] -= v * (0.2f * aR);
  P[302] -= v * (0.1f * aR);
  P[289] += v * (0.2f * aL);
  P[290] += v * (0.1f * aL);
  // The eyes follow their side of the face at 0.15 of its shift, pupils included, so they move
  // together without changing shape.
  for (int k : {52, 53, 54, 55, 56, 57, 72, 73, 74}) P[k] -= v * (0.15f * aR);
  for (int k : {58, 59, 60, 61, 62, 63, 75, 76, 77}) P[k] += v * (0.15f * aL);
  const float L = Dist(P[46], P[82]), R = Dist(P[46], P[83]), nm = (L + R) / 2;
  const Vec2 nose = Unit(P[83] - P[82]) * (s * 0.07f * c.E);
  const Vec2 left = nose * (0.77f * NoseRatio(L, nm)), right = nose * (0.77f * NoseRatio(R, nm));
  P[82] += left;
  P[80] += left * 0.3f;
  P[47] += left * 0.5f;
  P[83] -= right;
  P[81] -= right * 0.3f;
  P[51] -= right * 0.5f;
  for (int k = 84; k <= 103; ++k) ApplyAll(P, P[k], mouth, 4, 0.6f * s);
  for (int k = 248; k <= 287; ++k) ApplyAll(P, P[k], mouth, 4, 0.6f * s);
}

void ShrinkLongFace(Context& c) {
  DensePixels& P = c.P;
  // The line is built from points 0 and 32 before the loops move them. The target, point 44, is in
  // none of the ranges, so it stays the same for the whole operation.
  const Pull pull{MidOf(P, 0, 32), P[32] - P[0], 0.1f, 0.22f * c.E, c.s(26)};
  const struct {
    int k;
    float factor;
  } rim[6] = {{303, 0.2f}, {304, 0.4f}, {359, 0.2f}, {289, 0.2f}, {288, 0.4f}, {356, 0.2f}};
  for (const auto& r : rim) pull.apply(P[r.k], P[44], r.factor);
  for (auto range : {std::make_pair(0, 32), std::make_pair(84, 103), std::make_pair(248, 287),
                     std::make_pair(80, 83), std::make_pair(46, 51)})
    for (int k = range.first; k <= range.second; ++k) pull.apply(P[k], P[44], 1.0f);
}

void ShrinkGoddessFace(Context& c) {
  DensePixels& P = c.P;
  const float s = c.s(27);
  const Pull pull{MidOf(P, 0, 32), P[32] - P[0], 0.0f, 0.2f * c.E, s};
  const struct {
    int k;
    float factor;
  } rim[6] = {{303, 0.6f}, {304, 0.8f}, {359, 0.9f}, {289, 0.6f}, {288, 0.8f}, {356, 0.9f}};
  for (const auto& r : rim) pull.apply(P[r.k], P[44], r.factor);
  // The target drops along the contour: 44 for the upper points, 45 for 9 and 23, and 49 for 10 to
  // 22.
  for (int j = 0; j <= 32; ++j) {
    float factor = 1.0f;
    int target = 44;
    if (j == 9 || j == 23) target = 45;
    if (j >= 10 && j <= 22) {
      target = 49;
      const float rho = SafeRatio(Dist(P[32 - j], P[j]), Dist(P[22], P[10]));
      // The factor eases from 1 where the jaw is wide to 0.8 near the chin: a width ratio of 0.65
      // gives 0.8 + 0.2 * 0.35 / 0.7 = 0.9, and 0.3 or less gives 0.8.
      factor = rho < 0.3f ? 0.8f : 0.8f + 0.2f * (std::min(rho, 1.0f) - 0.3f) / 0.7f;
    }
    pull.apply(P[j], P[target], factor);
  }
  // Mouth points go 15 percent of the way to point 49 per unit of strength, which shrinks the
  // mouth as well as lifting it.
  for (int k = 84; k <= 103; ++k) P[k] += (P[49] - P[k]) * (0.15f * s);
  for (int k = 248; k <= 287; ++k) P[k] += (P[49] - P[k]) * (0.15f * s);
  const Vec2 v = Unit(P[79] - P[78]) * (s * 0.01f * c.E);
  for (int k : {52, 53, 54, 55, 56, 57, 72, 73, 74}) P[k] += v;
  for (int k : {58, 59, 60, 61, 62, 63, 75, 76, 77}) P[k] -= v;
  const float kk = 0.04f * c.E, J = Dist(P[46], P[82]), K = Dist(P[46], P[83]), mu = (J + K) / 2;
  const float ML = s * kk * NoseRatio(J, mu), MR = s * kk * NoseRatio(K, mu);
  const Vec2 Q = P[46] + (P[45] - P[46]) * 0.25f, mid = MidOf(P, 46, 49);
  // Only the direction of the second argument counts. The length is m, reduced for points closer
  // to 49 than the span.
  auto move = [&](int k, Vec2 direction, float m, float span) {
    P[k] += Unit(direction) * (m * Clamp(SafeRatio(Dist(P[49], P[k]), span), 0, 1));
  };
  move(80, P[45] - P[80], ML, J);
  move(82, Q - P[82], ML, J);
  move(47, mid - P[47], ML, J);
  // Point 82 has already moved here, so the direction is that between the new 82 and the old 83;
  // for point 50 below both have moved.
  move(48, P[83] - P[82], ML, J);
  move(81, P[45] - P[81], MR, K);
  move(83, Q - P[83], MR, K);
  move(51, mid - P[51], MR, K);
  move(50, P[82] - P[83], MR, K);
  // Point 49 is the reference for the weights in move, so it is shifted only after all those
  // calls.
  const Vec2 up = Unit(P[43] - P[49]) * (s * 0.01f * c.E);
  P[46] += up;
  P[49] += up;
}

void ShrinkNaturalFace(Context& c) {
  DensePixels& P = c.P;
  const float s = c.s(28);
  // The line lies 5 pixels further along y than the middle of points 0 and 32, a fixed amount that
  // does not scale with E.
  const Pull pull{MidOf(P, 0, 32) + Vec2{0.0f, 5.0f}, P[32] - P[0], 0.0f, 0.14f * c.E, s};
  static const float kChin[5] = {1.0f, 0.85f, 0.75f, 0.85f, 1.0f};
  for (int j = 0; j <= 32; ++j) {
    // Three targets by height: 49 for points 11 to 21, 46 for 6 to 10 and 22 to 26, 44 for the
    // rest. Around the chin the pull weakens to 0.75 at point 16, so the tip moves less than its
    // neighbours.
    const int target = (j >= 11 && j <= 21) ? 49 : ((j >= 6 && j <= 26) ? 46 : 44);
    pull.apply(P[j], P[target], (j >= 14 && j <= 18) ? kChin[j - 14] : 1.0f);
  }
  for (int k = 84; k <= 103; ++k) P[k] += (P[46] - P[k]) * (0.1f * s);
  for (int k = 248; k <= 287; ++k) P[k] += (P[46] - P[k]) * (0.1f * s);
  const float kk = 0.04f * c.E, g = Dist(P[46], P[82]), h = Dist(P[46], P[83]), mu = (g + h) / 2;
  const float mL = NoseRatio(g, mu), mR = NoseRatio(h, mu);
  auto move = [&](int k, Vec2 direction, float m, float span) {
    P[k] += Unit(direction) * (m * s * kk * Clamp(SafeRatio(Dist(P[46], P[k]), span), 0, 1));
  };
  for (int k : {47, 48}) move(k, P[46] - P[k], mL, g);
  for (int k : {50, 51}) move(k, P[46] - P[k], mR, h);
  P[49] += Unit(P[46] - P[49]) * (s * 0.01f * c.E);
  // Point 80 takes the direction of 82, not its own, and comes first so that it sees 82 unmoved;
  // 81 and 83 work the same way.
  for (int k : {80, 82}) move(k, P[46] - P[82], mL, g);
  for (int k : {81, 83}) move(k, P[46] - P[83], mR, h);
}

void ThinnerHead(Context& c) {
  DensePixels& P = c.P;
  // A copy is needed: point 355 lies in the last range and moves itself.
  const Vec2 centre = P[355];
  const float k = 0.3f * c.E, s = c.s(34), D = c.frame.diagonal;
  for (auto range : {std::make_pair(0, 105), std::make_pair(248, 304), std::make_pair(355, 359)})
    for (int i = range.first; i <= range.second; ++i) RadialPull(P[i], centre, s, k, D);
}

void ShrinkWholeHead(Context& c) {
  DensePixels& P = c.P;
  const Vec2 centre = P[46];
  const float k = 0.3f * c.E, s = c.s(35), D = c.frame.diagonal, half = c.frame.width / 2;
  // The shift divides by the diagonal, so a zero, negative or NaN one leaves the points alone.
  if (!(D > 0.0f)) return;
  auto move = [&](int i, bool partner, float w) {
    Vec2 q = P[i];
    if (partner) {
      // A partner point lies between i - 55 and i + 50. Its weight grows with its distance from
      // the latter: 30 against 10 gives 60 / 40 = 1.5, equal distances give 1. It moves in the
      // direction of point i - 55.
      const float g = Dist(P[i + 50], P[i]), h = Dist(P[i - 55], P[i]);
      w *= SafeRatio(2 * g, g + h);
      q = P[i - 55];
    }
    Vec2 shift = Unit(centre - q) * (s * std::min(Dist(q, centre) / D, 1.0f) * k * w);
    const float e = std::fabs(SafeRatio(P[i].x - half, half));
    // The horizontal shift fades out near the frame's sides: at x = 960 of 1000, e is 0.92 and
    // half remains; from 0.99 on none does. The vertical shift is untouched.
    if (e > 0.85f) shift.x *= 1.0f - (std::min(e, 0.99f) - 0.85f) / 0.14f;
    P[i] += shift;
  };
  // Order matters here: each partner point reads point i - 55, which an earlier call has already
  // moved, while the points at i + 50 are not moved at all.
  move(346, false, 1.0f);
  move(401, true, 1.0f);
  // The weights form one ramp: 330 to 345 climb from 0 to 15/16, 346 has 1, 347 to 354 fall to
  // 9/16, and 305 to 312 go on from 1/2 to 1/16.
  for (int j = 0; j < 8; ++j) move(347 + j, false, 1.0f - j / 16.0f);
  for (int j = 0; j < 8; ++j) move(305 + j, false, 0.5f - j / 16.0f);
  for (int j = 0; j < 8; ++j) move(402 + j, true, 1.0f - j / 16.0f);
  for (int j = 0; j < 5; ++j) move(360 + j, true, 0.3125f - j / 16.0f);
  for (int j = 0; j < 16; ++j) move(330 + j, false, j / 16.0f);
  for (int j = 0; j < 16; ++j) move(385 + j, true, j / 16.0f);
  for (auto range : {std::make_pair(0, 105), std::make_pair(248, 304), std::make_pair(355, 359)})
    for (int i = range.first; i <= range.second; ++i) move(i, false, 1.0f);
}

void ShrinkFace(Context& c) {
  DensePixels& P = c.P;
  const float s = c.s(30);
  const int anchors[4] = {9, 23, 14, 18};
  const float controlFactor[4] = {1.0f, 1.0f, 0.2f, 0.2f};
  Vec2 vectors[4];
  // The pulls are fixed before any point moves, because all four anchors lie on the contour that
  // moves first.
  for (int i = 0; i < 4; ++i) vectors[i] = (P[46] - P[anchors[i]]) * 0.1f;
  auto apply = [&](int k, float weight, float radius) {
    // The anchors 9 and 23 themselves move at 0.9 of the strength.
    const float pointFactor = (k == 9 || k == 23) ? 0.9f : 1.0f;
    for (int i = 0; i < 4; ++i)
      ApplyControl(P, P[k], LocalControl{anchors[i], vectors[i], radius},
                   weight * s * pointFactor * controlFactor[i]);
  };
  // Weight and radius shrink from the contour to the mouth, and the radius again for the nose, so
  // inner features follow more weakly. Points 9 and 23 end up at 0.92 * 0.9 = 0.828.
  for (int k = 0; k <= 32; ++k) apply(k, 0.92f, 1.2f * c.E);
  for (int k = 84; k <= 103; ++k) apply(k, 0.8f, 1.08f * c.E);
  for (int k = 248; k <= 287; ++k) apply(k, 0.8f, 1.08f * c.E);
  for (int k = 47; k <= 51; ++k) apply(k, 0.8f, 0.96f * c.E);
  for (int k = 80; k <= 83; ++k) apply(k, 0.8f, 0.96f * c.E);
}

void SmallFace(Context& c) {
  DensePixels& P = c.P;
  const float s = c.s(31), r = 1.1f * c.E;
  const LocalControl controls[3] = {{16, (P[46] - P[16]) * 0.04f, r},
                                    {14, (P[46] - P[14]) * 0.04f, r},
                                    {18, (P[46] - P[18]) * 0.04f, r}};
  // The chin contour takes the full strength, the mouth 0.72 and the nose 0.44. Point 46 moves
  // too, but the pulls were computed from its old place.
  for (int k = 8; k <= 24; ++k) ApplyAll(P, P[k], controls, 3, s);
  for (int k = 84; k <= 103; ++k) ApplyAll(P, P[k], controls, 3, 0.72f * s);
  for (int k = 248; k <= 287; ++k) ApplyAll(P, P[k], controls, 3, 0.72f * s);
  for (int k = 44; k <= 51; ++k) ApplyAll(P, P[k], controls, 3, 0.44f * s);
  for (int k = 80; k <= 83; ++k) ApplyAll(P, P[k], controls, 3, 0.44f * s);
}

void NarrowFace(Context& c) {
  DensePixels& P = c.P;
  const float W = c.s(29) * 0.7f, E = c.E;
  const float L = Dist(P[46], P[82]), R = Dist(P[46], P[83]), mu = (L + R) / 2;
  const Vec2 v = Unit(P[83] - P[82]) * (W * 0.06f * E);
  // The sign for the right side is already in its vector, so both sides are added and still move
  // towards each other.
  const Vec2 left = v * (0.77f * NoseRatio(L, mu)), right = v * (-0.77f * NoseRatio(R, mu));
  for (int k : {82, 80, 47, 48}) P[k] += left;
  for (int k : {83, 81, 50, 51}) P[k] += right;
  auto controlsFor = [&](const int anchors[6], LocalControl out[6]) {
    const Vec2 M = P[46] + (P[16] - P[46]) * 0.7f;
    const Vec2 second = (P[43] - P[anchors[1]]) * 0.04f;
    out[0] = {anchors[0], (P[43] - P[anchors[0]]) * 0.04f, 0.9f * E};
    out[1] = {anchors[1], second, 0.4f * E};
    out[2] = {anchors[2], (P[46] - P[anchors[2]]) * 0.04f, 0.6f * E};
    // This control reuses the vector of the second one with twice its radius; its own anchor does
    // not enter the vector.
    out[3] = {anchors[3], second, 0.8f * E};
    out[4] = {anchors[4], (P[46] - P[anchors[4]]) * 0.04f, 0.9f * E};
    out[5] = {anchors[5], (M - P[anchors[5]]) * 0.1f, E};
  };
  static const int kLeft[6] = {303, 1, 4, 7, 9, 13}, kRight[6] = {289, 31, 28, 25, 23, 19};
  LocalControl lc[6], rc[6];
  // Both sets must be ready before the first loop, since each depends on point 16, which both
  // contour loops move.
  controlsFor(kLeft, lc);
  controlsFor(kRight, rc);
  // Point 16 belongs to both loops and takes the pulls of both sides, as the mouth points do
  // below, so neither side wins by default.
  for (int k = 0; k <= 16; ++k) ApplyAll(P, P[k], lc, 6, 0.97f * W);
  for (int k = 16; k <= 32; ++k) ApplyAll(P, P[k], rc, 6, 0.97f * W);
  for (auto range : {std::make_pair(84, 103), std::make_pair(248, 287)})
    for (int k = range.first; k <= range.second; ++k) {
      ApplyAll(P, P[k], lc, 6, 0.83f * W);
      ApplyAll(P, P[k], rc, 6, 0.83f * W);
    }
  for (int k : {302, 303, 304, 359}) ApplyAll(P, P[k], lc, 6, 0.97f * W);
  for (int k : {290, 289, 288, 356}) ApplyAll(P, P[k], rc, 6, 0.97f * W);
  for (int k : {33, 34, 35, 36, 37, 64, 65, 66, 67}) ApplyAll(P, P[k], lc, 6, W);
  for (int k : {38, 39, 40, 41, 42, 68, 69, 70, 71}) ApplyAll(P, P[k], rc, 6, W);
}

}  // namespace reshape_ops
}  // namespace beautify
}  // namespace dovoradad
