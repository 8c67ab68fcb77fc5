/*
 * Builds the points of two face meshes: curves around both eyes, and a small mesh on the cheeks
 * with its triangle list. The eye mesh is worked out in pixels on a private copy of the base
 * points, then converted back and appended to the caller's list. The cheek mesh is computed in the
 * coordinates it is given, without conversion, and returned as a new list. In both, the order of
 * the append calls is the vertex numbering.
 */
#include "makeup/extra_layer_meshes.h"

#include <algorithm>

#include "makeup/dense_mesh_points.h"
#include "makeup/mesh_vec.h"
#include "utils/log.h"

namespace dovoradad {

using namespace mesh_vec;

// 22 triangles over the 22 points of buildSmallBlushMesh, numbered in its append order; 6, 16, 17,
// for example, joins A1 to the extended A1 and B1.
const uint16_t kSmallBlushIndices[kSmallBlushIndexCount] = {
    0,  3,  1,  1,  3,  2,  0,  4,  3,  3,  4,  6,  3,  6,  7,  3,  7,  8,  3,  8,  2,  0,
    1,  10, 1,  9,  10, 0,  10, 11, 10, 13, 11, 10, 14, 13, 10, 15, 14, 10, 9,  15, 6,  16,
    17, 6,  17, 7,  17, 18, 8,  7,  17, 8,  13, 14, 20, 13, 20, 19, 14, 15, 20, 15, 21, 20};

void appendSmoothCurve(DensePoints& out, const gx_pointf_t control[4]) {
  for (const gx_pointf_t& p : smooth_resample_polyline({control[0], control[1], control[2], control[3]}, 11))
    AppendDensePoint(out, p);
}

namespace {

struct PaintEye {
  int contour;  // first of its 22 contour points
  int sizeA, sizeB, I, O, Z, Y, U1, U2, W1, W2;
};

// One eye's 22 contour points and six curves; returns A(1.3333).
gx_pointf_t AppendPaintEye(const DensePoints& a, const PaintEye& e, float k, DensePoints& out) {
  const float s = Distance(P(a, e.sizeA), P(a, e.sizeB));
  float f0 = 1.0f, f1 = 1.0f;
  // Small eyes get slightly shorter offsets: at s = 10 f0 is 0.975 and f1 is 0.925, and both reach
  // 1 at 20 pixels, so nothing jumps there.
  if (s < 20.0f) {
    f0 = 0.95f + 0.05f * s / 20.0f;
    f1 = 0.85f + 0.15f * s / 20.0f;
  }
  const gx_pointf_t I = P(a, e.I), O = P(a, e.O), Z = P(a, e.Z), Y = P(a, e.Y);
  const gx_pointf_t U1 = P(a, e.U1), U2 = P(a, e.U2), W1 = P(a, e.W1), W2 = P(a, e.W2);
  // L sets the scale of the curve offsets, so they grow and shrink with the eye.
  const float L = Distance(Z, I);
  const gx_pointf_t u = Scale(Unit(Sub(P(a, 44), I)), L);
  const gx_pointf_t v = Scale(Sub(Z, Y), f1);
  const gx_pointf_t n = Unit(Sub(P(a, 49), P(a, 43)));
  // Only the offsets along n are scaled by k; those against n use the full L. With L = 50 and k =
  // 0.8 the first curves move 18 and 22.5 pixels.
  const gx_pointf_t m = Scale(n, k * L), q = Scale(n, L);
  auto A = [&](float t) { return Add(O, Scale(v, t)); };
  for (int i = 0; i < 22; ++i) AppendDensePoint(out, P(a, e.contour + i));
  static const float kSteps[3] = {0.45f, 0.9f, 1.35f};
  // Both sets of three curves end at these same points, so each pair meets at its outer end; the
  // returned A(1.3333) lies one step further out.
  static const float kAt[3] = {0.3333f, 0.6666f, 1.0f};
  static const float kIn[3] = {0.3f, 0.6f, 0.9f};
  for (int j = 0; j < 3; ++j) {
    const gx_pointf_t c[4] = {Add(I, Scale(u, kIn[j])), Add(U1, Scale(m, kSteps[j])),
                              Add(U2, Scale(m, kSteps[j] * f0)), A(kAt[j])};
    appendSmoothCurve(out, c);
  }
  const gx_pointf_t lowStart[3] = {Mid(Y, I), Y, Mid(Y, P(a, 43))};
  for (int j = 0; j < 3; ++j) {
    const gx_pointf_t c[4] = {lowStart[j], Sub(W1, Scale(q, kSteps[j])), Sub(W2, Scale(q, kSteps[j])),
                              A(kAt[j])};
    appendSmoothCurve(out, c);
  }
  return A(1.3333f);
}

}  // namespace

void buildEyePaintingMesh(const DensePoints& points, DensePoints& out, int W, int H, bool dense,
                          bool standardMode) {
  // A normal mesh gets no eye painting points, and out stays unchanged, as it does on the refusals
  // below.
  if (!dense) return;
  if (!DenseHasPoints(points, kMakeupBasePoints, "buildEyePaintingMesh")) return;
  if (W <= 0 || H <= 0) {
    DZ_LOGE("buildEyePaintingMesh: invalid frame size %d x %d", W, H);
    return;
  }
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  DensePoints a(points.begin(), points.begin() + 2 * kMakeupBasePoints);
  // Lengths and unit vectors need equal axes, hence pixels: at W = 720 an x of -1 becomes 0, 0
  // becomes 360 and 1 becomes 720.
  for (size_t i = 0; i < a.size(); i += 2) {
    a[i] = fw * (a[i] + 1.0f) / 2.0f;
    a[i + 1] = fh * (a[i + 1] + 1.0f) / 2.0f;
  }
  const float k = standardMode ? 1.0f : 0.8f;
  // The eye whose contour starts at 128 goes first, the reverse of appendEyeRegionPoints; swapping
  // the two would renumber the mesh.
  static const PaintEye kFirst = {128, 145, 133, 58, 61, 77, 79, 132, 130, 146, 143};
  static const PaintEye kSecond = {106, 123, 111, 55, 52, 74, 78, 110, 108, 124, 121};
  DensePoints mesh;
  mesh.reserve(2 * kEyePaintingPoints);
  const gx_pointf_t far1 = AppendPaintEye(a, kFirst, k, mesh);
  // E is point 49 mirrored through point 43.
  const gx_pointf_t P43 = P(a, 43), P49 = P(a, 49), E = Sub(Scale(P43, 2.0f), P49);
  const gx_pointf_t across = Unit(Sub(P(a, 79), P(a, 78)));
  const gx_pointf_t g = Scale(across, 2.0f * Distance(P(a, 77), P43));
  for (const gx_pointf_t& p : {E, P43, P49, Add(E, g), far1, Add(P49, g)}) AppendDensePoint(mesh, p);
  const gx_pointf_t far2 = AppendPaintEye(a, kSecond, k, mesh);
  const gx_pointf_t g2 = Scale(across, 2.0f * Distance(P(a, 74), P43));
  for (const gx_pointf_t& p : {Sub(E, g2), far2, Sub(P49, g2)}) AppendDensePoint(mesh, p);
  for (size_t i = 0; i < mesh.size(); i += 2) {
    mesh[i] = 2.0f * (mesh[i] / fw - 0.5f);
    mesh[i + 1] = 2.0f * (mesh[i + 1] / fh - 0.5f);
  }
  out.insert(out.end(), mesh.begin(), mesh.end());
}

DensePoints buildSmallBlushMesh(const DensePoints& points, float pitch) {
  if (!DenseHasPoints(points, kDenseKeyPoints, "buildSmallBlushMesh")) return {};
  const DensePoints& a = points;
  auto d = [&](int i, int j) { return Distance(P(a, i), P(a, j)); };
  auto along = [&](int from, int away, float r) { return Add(P(a, from), Scale(Unit(Sub(P(a, from), P(a, away))), r)); };
  // Equals base + t * (p - base): a point 40 away from its base moves to 50 with t = 1.25.
  auto extend = [&](gx_pointf_t p, int base, float t) {
    return Sub(Scale(p, t), Scale(P(a, base), t - 1.0f));
  };
  // One side's cheek: a radius by the eye corner, and one by the nose wing
  // that widens when the head nods down, at most 1.5 eye widths.
  struct Side {
    int corner, contourA, contourB, eyeCentre, nose, wing, opposite, wingFirst, wingLast, inner;
  };
  auto cheek = [&](const Side& s, gx_pointf_t out[3]) {
    // 10000 is only a ceiling for the search; the nearest of the two contour points or twice the
    // corner-to-centre distance decides.
    const float r = std::min({10000.0f, d(s.contourA, s.corner), d(s.contourB, s.corner),
                              2.0f * d(s.corner, s.eyeCentre)});
    out[0] = along(s.corner, 43, r);
    float w = 10000.0f;
    for (int j = s.wingFirst; j <= s.wingLast; ++j) w = std::min(w, d(j, s.wing));
    // A pitch of 22.5 widens w by half and 45 doubles it; zero or negative pitch changes nothing.
    // The eye-width cap comes afterwards so that it also bounds the widened value.
    if (pitch > 0.0f) w *= pitch / 45.0f + 1.0f;
    w = std::min(w, 1.5f * d(s.inner, s.corner));
    out[1] = along(s.wing, s.opposite, w);
    out[2] = along(s.nose, s.opposite, w);
  };
  gx_pointf_t first[3], second[3];
  cheek({52, 0, 1, 74, 47, 82, 81, 4, 9, 55}, first);  // six contour points on this side
  cheek({61, 31, 32, 77, 51, 83, 80, 24, 28, 58}, second);  // five on this one
  const gx_pointf_t A1 = first[0], B1 = first[1], C1 = first[2];
  const gx_pointf_t A2 = second[0], B2 = second[1], C2 = second[2];
  DensePoints out;
  out.reserve(2 * kSmallBlushPoints);
  for (int i : {43, 46, 47, 82, 74, 52}) AppendDensePoint(out, P(a, i));
  for (const gx_pointf_t& p : {A1, B1, C1}) AppendDensePoint(out, p);
  for (int i : {51, 83, 77, 61}) AppendDensePoint(out, P(a, i));
  // Each extension uses the base its point was pushed from, so the outer point lies on the same
  // ray, 1.25 or 1.33 times as far out.
  for (const gx_pointf_t& p : {A2, B2, C2, extend(A1, 52, 1.25f), extend(B1, 82, 1.33f),
                               extend(C1, 47, 1.33f), extend(A2, 61, 1.25f), extend(B2, 83, 1.33f),
                               extend(C2, 51, 1.33f)})
    AppendDensePoint(out, p);
  return out;
}

}  // namespace dovoradad
