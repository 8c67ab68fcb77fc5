/*
 * Moves points of a face's dense mesh to follow the head's pitch, a chosen brow shape or a nearly
 * closed eye. Step lengths are fractions of distances measured on the same face, so the effect
 * scales with its size. The contour and brow functions change the points in place, while the lash
 * function works on a copy. Many steps read neighbours that an earlier step has already moved, so
 * the order of the moves is part of the result.
 */
#include "makeup/mesh_adjustments.h"

#include <algorithm>
#include <cmath>

#include "makeup/dense_mesh_points.h"
#include "makeup/mesh_vec.h"

namespace dovoradad {

using namespace mesh_vec;

namespace {

// Points 288-304 continue the contour 0-32 into a ring: 288 follows 32, and 304 comes before 0.
// These seams break the k + 1 / k - 1 numbering, so they are moved by separate calls.
constexpr int kForeheadFirst = 288, kForeheadLast = 304;

// Pk += w * scale * unit(P(k + towards) - P(k - towards)).
void Slide(DensePoints& a, int k, float w, float scale, int towards) {
  Move(a, k, w * scale, Unit(Sub(P(a, k + towards), P(a, k - towards))));
}

void NodDown(DensePoints& a, float d, float c, float r) {
  static const float WA[15] = {0.1f, 0.2f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f,
                               0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f};
  static const float WB[7] = {0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.2f, 0.2f};
  // Runs from 15 down to 1, so the neighbour a point slides towards has mostly been moved already.
  // With d = 0.5 and c = 40, point 15 moves 2 and point 1 moves 14. Point 16 stays fixed between
  // the two sides.
  for (int k = 15; k >= 1; --k) Slide(a, k, WA[15 - k] * d, c, 1);
  Move(a, 0, 0.7f * d * c, Unit(Sub(P(a, 1), P(a, kForeheadLast))));
  Move(a, kForeheadLast, 0.7f * d * c, Unit(Sub(P(a, 0), P(a, 303))));
  for (int k = 303; k >= 297; --k) Slide(a, k, WB[303 - k] * d, c, 1);
  for (int k = 17; k <= 31; ++k) Slide(a, k, WA[k - 17] * d, r, -1);
  Move(a, 32, 0.7f * d * r, Unit(Sub(P(a, 31), P(a, kForeheadFirst))));
  Move(a, kForeheadFirst, 0.7f * d * r, Unit(Sub(P(a, 32), P(a, 289))));
  for (int k = 289; k <= 295; ++k) Slide(a, k, WB[k - 289] * d, r, -1);
}

void NodUp(DensePoints& a, float e, float c, float r) {
  static const float WC[7] = {0.4f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
  static const float WD[15] = {1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f,
                               1.2f, 1.1f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f};
  // The reverse path of NodDown: it starts at the forehead next to the fixed point 296 and slides
  // towards it, with weights rising to 1.3 around the seam and falling to 0.6 at point 15.
  for (int k = 297; k <= 303; ++k) Slide(a, k, WC[k - 297] * e, c, -1);
  Move(a, kForeheadLast, 1.3f * e * c, Unit(Sub(P(a, 303), P(a, 0))));
  Move(a, 0, 1.3f * e * c, Unit(Sub(P(a, kForeheadLast), P(a, 1))));
  for (int k = 1; k <= 15; ++k) Slide(a, k, WD[k - 1] * e, c, -1);
  for (int k = 295; k >= 289; --k) Slide(a, k, WC[295 - k] * e, r, 1);
  Move(a, kForeheadFirst, 1.3f * e * r, Unit(Sub(P(a, 289), P(a, 32))));
  Move(a, 32, 1.3f * e * r, Unit(Sub(P(a, kForeheadFirst), P(a, 31))));
  for (int k = 31; k >= 17; --k) Slide(a, k, WD[31 - k] * e, r, 1);
}

}  // namespace

void adjustContourForPitch(DensePoints& points, float pitch) {
  if (!std::isfinite(pitch) || pitch == 0.0f) return;
  if (!DenseHasPoints(points, kForeheadLast + 1, "adjustContourForPitch")) return;
  // Each side of the face has its own length unit, taken once before any contour point moves.
  const float c = Distance(P(points, 55), P(points, 52));
  const float r = Distance(P(points, 61), P(points, 58));
  if (pitch > 0.0f)
    NodDown(points, std::clamp(pitch / 45.0f, 0.0f, 1.0f), c, r);
  else
    NodUp(points, std::clamp(-pitch / 45.0f, 0.0f, 1.0f), c, r);
}

namespace {

// Moves the brow pair A = 106 + k, B = 112 + k apart by f times their
// distance each (f < 0 brings them together).
void MovePair(DensePoints& a, int k, float f) {
  const int A = 106 + k, B = 112 + k;
  const gx_pointf_t d = Sub(P(a, A), P(a, B));
  const gx_pointf_t u = Unit(d);
  // Direction and length are taken before the first move, so both points step equally. With f =
  // 0.1 a gap of 10 becomes 12; with -0.08 it becomes 8.4.
  const float L = Length(d);
  Move(a, A, f * L, u);
  Move(a, B, -f * L, u);
}

// Moves both points of the pair by w * s along A - B.
void LiftPair(DensePoints& a, int k, float w, float s) {
  const int A = 106 + k, B = 112 + k;
  const gx_pointf_t u = Unit(Sub(P(a, A), P(a, B)));
  Move(a, A, w * s, u);
  Move(a, B, w * s, u);
}

// Pairs 151-156 with 157-162, and 164-169 with 170-175. The end points 150 and 163 have no partner
// and are moved singly below.
constexpr int kBrowPairs[12] = {45, 46, 47, 48, 49, 50, 58, 59, 60, 61, 62, 63};

}  // namespace

// A shape name not listed here leaves the points unchanged.
void applyBrowShape(DensePoints& points, const std::string& shape) {
  if (!DenseHasPoints(points, kMakeupBasePoints, "applyBrowShape")) return;
  DensePoints& a = points;
  const gx_pointf_t U = Unit(Sub(P(a, 43), P(a, 49)));
  if (shape == "thin" || shape == "thick") {
    const float f = shape == "thin" ? -0.08f : 0.1f;
    for (int k : kBrowPairs) MovePair(a, k, f);
  } else if (shape == "straight") {
    const float s1 = Distance(P(a, 162), P(a, 156));
    Move(a, 150, 0.5f * s1, U);
    Move(a, 151, 0.2f * s1, U);
    Move(a, 157, 0.2f * s1, U);
    const float s2 = Distance(P(a, 175), P(a, 169));
    Move(a, 163, 0.5f * s2, U);
    Move(a, 164, 0.2f * s2, U);
    Move(a, 170, 0.2f * s2, U);
  } else if (shape == "bridge") {
    static const float kWeights[5] = {0.06f, 0.12f, 0.22f, 0.36f, 0.36f};
    const float s1 = Distance(P(a, 162), P(a, 156));
    // Goes from pair 49 to pair 45 with growing weights, leaving pair 50 in place. For s1 = 20,
    // pair 49 moves 1.2 and pair 45 moves 7.2.
    for (int j = 0; j < 5; ++j) LiftPair(a, 49 - j, kWeights[j], s1);
    Move(a, 150, 0.48f * s1, Unit(Sub(P(a, 45), P(a, 51))));
    const float s2 = Distance(P(a, 175), P(a, 169));
    for (int j = 0; j < 5; ++j) LiftPair(a, 62 - j, kWeights[j], s2);
    Move(a, 163, 0.48f * s2, U);
  }
}

DensePoints EyeLashAnchorPoints(const DensePoints& points) {
  DensePoints out = points;
  if (DensePointCount(points) < static_cast<size_t>(kMakeupDensePoints)) return out;
  const gx_pointf_t V = Unit(Sub(P(points, 49), P(points, 43)));
  struct Eye {
    int lidA, lidB, spanA, spanB, first;
  };
  static const Eye kEyes[2] = {{122, 110, 117, 116, 430}, {144, 132, 139, 138, 452}};
  for (const Eye& e : kEyes) {
    const float span = Distance(P(points, e.spanA), P(points, e.spanB));
    // Written as a negated test so that a NaN span is skipped too, and the other eye is still
    // handled.
    if (!(span > 0.0f)) continue;  // no eye width to compare the opening with
    const float q = Distance(P(points, e.lidA), P(points, e.lidB)) / span;
    if (!(q < 0.16f)) continue;
    // The narrower the opening, the larger the shift of the nine anchors. A span of 100 with a lid
    // gap of 6 gives q = 0.06 and a shift of 0.1 * 2.5 * 100 = 25 along V.
    for (int i = e.first; i < e.first + 9; ++i) Move(out, i, (0.16f - q) * 2.5f * span, V);
  }
  return out;
}

}  // namespace dovoradad
