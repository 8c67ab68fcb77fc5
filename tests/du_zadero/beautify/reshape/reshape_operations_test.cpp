// The reshape operations on a synthetic face: rows against independent
// transcriptions (only the row's points move), the order and the activity
// bits, mirrored faces, degenerate and non-finite faces, and the triangle test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "beautify/reshape/reshape_operations.h"
#include "beautify/reshape/reshape_primitives.h"
#include "face_geometry/standard_face.h"
#include "filters_kit.h"

namespace {

using dovoradad::beautify::DensePixels;
using dovoradad::beautify::pointInTriangle;
using dovoradad::beautify::ReshapeFrame;
using dovoradad::beautify::RunReshapeOperations;
using dovoradad::beautify::Vec2;

// The standard face at a third of its size (key and extra points), eight
// zeros, and the rest on ellipses around it.
DensePixels SyntheticDense() {
  std::vector<float> standard;
  std::vector<uint16_t> a, b;
  dovoradad::getFaceKeypoints(standard, a, b);
  DensePixels p(460);
  for (int k = 0; k < 240 && 2 * k + 1 < static_cast<int>(standard.size()); ++k)
    p[k] = {100 + standard[2 * k] / 3, 60 + standard[2 * k + 1] / 3};
  for (int k = 248; k < 460; ++k) {
    const float a = k * 0.37f, r = 60.0f + (k - 248) * 0.2f;
    p[k] = {225 + r * std::cos(a), 260 + 1.3f * r * std::sin(a)};
  }
  return p;
}

struct Slots {
  float slots[36] = {};
  uint64_t active = 0;
  void set(int slot, float v) {
    slots[slot] = v;
    active |= uint64_t{1} << slot;
  }
  ReshapeFrame frame(float yaw = 0) const { return {slots, active, yaw, 200.0f, 480.0f}; }
};

float Gap(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
Vec2 Unit(Vec2 v) {
  const float l = std::hypot(v.x, v.y);
  return l > 0 ? Vec2{v.x / l, v.y / l} : v;
}

// Every point outside `moved` bit-equal; those inside near `expected`.
void ExpectOnly(const DensePixels& before, const DensePixels& after, const DensePixels& expected,
                const std::set<int>& moved, const char* what) {
  for (int k = 0; k < 460; ++k) {
    if (moved.count(k)) {
      const float tol = 1e-4f * std::max(1.0f, std::hypot(expected[k].x, expected[k].y));
      EXPECT_NEAR(after[k].x, expected[k].x, tol) << what << " " << k;
      EXPECT_NEAR(after[k].y, expected[k].y, tol) << what << " " << k;
    } else {
      EXPECT_EQ(after[k].x, before[k].x) << what << " " << k;
      EXPECT_EQ(after[k].y, before[k].y) << what << " " << k;
    }
  }
}

std::set<int> Range(int a, int b, std::set<int> s = {}) {
  for (int k = a; k <= b; ++k) s.insert(k);
  return s;
}

TEST(ReshapeOperations, RowsAgainstTheirTranscriptions) {
  const DensePixels p = SyntheticDense();
  const float E = Gap(p[77], p[74]);
  struct Case {
    const char* name;
    int slot;
    float value;
    std::set<int> moved;
    DensePixels (*expect)(const DensePixels&, float, float);
  };
  const Case cases[] = {
      {"narrow nose", 0, 1.5f, {80, 81, 82, 83, 47, 48, 50, 51},
       [](const DensePixels& q, float E, float s) {
         DensePixels r = q;
         const float L = Gap(q[46], q[82]), R = Gap(q[46], q[83]), mu = (L + R) / 2;
         const float aL = L < mu ? L / mu : 1.0f, aR = R < mu ? R / mu : 1.0f;
         const Vec2 u = Unit({q[83].x - q[82].x, q[83].y - q[82].y});
         const float f = s * 0.06f * E;
         auto part = [&](int k, float side, float a, float span) {
           const float w = a * std::min(1.0f, Gap(q[49], q[k]) / span) * f * side;
           r[k] = {q[k].x + u.x * w, q[k].y + u.y * w};
         };
         for (int k : {82, 80, 47, 48}) part(k, 1.0f, aL, L);
         for (int k : {83, 81, 50, 51}) part(k, -1.0f, aR, R);
         return r;
       }},
      // The contour points near the mouth rise with it; on this face none
      // is within 0.4 of the mouth's width of its centre.
      {"philtrum", 4, 2.0f, Range(248, 287, Range(84, 103, Range(7, 11, Range(21, 25)))),
       [](const DensePixels& q, float E, float s) {
         DensePixels r = q;
         const Vec2 u = Unit({q[43].x - q[49].x, q[43].y - q[49].y});
         const float f = s * 0.02f * E;
         for (int k : Range(248, 287, Range(84, 103))) r[k] = {q[k].x + u.x * f, q[k].y + u.y * f};
         return r;
       }},
      {"hairline", 5, 1.2f, Range(290, 302),
       [](const DensePixels& q, float E, float s) {
         DensePixels r = q;
         const Vec2 B{(q[37].x + q[38].x) / 2, (q[37].y + q[38].y) / 2};
         const float c = Gap(q[303], B), b = Gap(q[289], B), mu = (b + c) / 2;
         const float bw = b < mu ? b / mu : 1.0f, cw = c < mu ? c / mu : 1.0f, k = s * 0.03f * E;
         for (int i = 290; i <= 302; ++i) {
           const Vec2 u = Unit({q[i].x - q[43].x, q[i].y - q[43].y});
           const float w = (i <= 296 ? bw : cw) * k;
           r[i] = {q[i].x + u.x * w, q[i].y + u.y * w};
         }
         return r;
       }},
      {"thin face", 6, 1.0f, Range(0, 15, Range(17, 32, {288, 289, 303, 304, 356, 359})),
       [](const DensePixels& q, float E, float s) {
         DensePixels r = q;
         const Vec2 u = Unit({q[74].x - q[77].x, q[74].y - q[77].y});
         const float f = s * 0.05f * E;
         const float gR = Gap(q[49], q[6]), gL = Gap(q[49], q[26]), mu = (gR + gL) / 2;
         const float aR = gR / mu, aL = gL / mu;
         auto add = [&](int i, float w) { r[i] = {r[i].x + u.x * f * w, r[i].y + u.y * f * w}; };
         for (int i = 0; i <= 10; ++i) add(i, -aR);
         for (int i = 22; i <= 32; ++i) add(i, aL);
         // The lower contour by its width at each pair over the width at 10-22.
         const float base = Gap(r[22], r[10]);
         for (int j = 0; j <= 4; ++j) {
           const float beta = Gap(q[21 - j], q[11 + j]) / base;
           add(11 + j, -aR * beta);
           add(21 - j, aL * beta);
         }
         for (auto [i, w] : {std::pair<int, float>{359, -0.5f * aR}, {356, 0.5f * aL}, {304, -aR},
                             {288, aL}, {303, -0.5f * aR}, {289, 0.5f * aL}})
           add(i, w);
         return r;
       }},
      {"nose length", 1, 2.0f, Range(80, 83, Range(44, 51)),
       [](const DensePixels& q, float E, float s) {
         DensePixels r = q;
         const Vec2 u = Unit({q[43].x - q[49].x, q[43].y - q[49].y});
         for (int k : {44, 45, 46, 47, 48, 49, 50, 51, 80, 81, 82, 83})
           r[k] = {q[k].x - s * 0.02f * E * u.x, q[k].y - s * 0.02f * E * u.y};
         return r;
       }},
      {"chin shorter", 2, -0.5f, Range(12, 20),
       [](const DensePixels& q, float E, float s) {
         const float w[9] = {0.309f, 0.588f, 0.809f, 0.951f, 1.0f, 0.951f, 0.809f, 0.588f, 0.309f};
         DensePixels r = q;
         const Vec2 u = Unit({q[43].x - q[49].x, q[43].y - q[49].y});
         for (int j = 0; j < 9; ++j) {
           const float f = s * 0.08f * E * 0.5f * w[j];
           r[12 + j] = {q[12 + j].x - f * u.x, q[12 + j].y - f * u.y};
         }
         return r;
       }},
      {"cheekbone", 17, 1.5f, Range(0, 7, Range(25, 32, {288, 289, 303, 304, 356, 359})),
       [](const DensePixels& q, float E, float s) {
         const float w[8] = {0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.5f, 0.3f, 0.2f};
         DensePixels r = q;
         const float g = Gap(q[43], q[0]), l = Gap(q[43], q[32]), mu = (g + l) / 2, k = s * 0.04f * E;
         const Vec2 uL = Unit({q[43].x - q[0].x, q[43].y - q[0].y});
         const Vec2 uR = Unit({q[43].x - q[32].x, q[43].y - q[32].y});
         auto add = [&](int i, Vec2 u, float f) { r[i] = {r[i].x + u.x * f, r[i].y + u.y * f}; };
         for (int j = 0; j < 8; ++j) {
           add(j, uL, g / mu * k * w[j]);
           add(32 - j, uR, l / mu * k * w[j]);
         }
         const float kL = g / mu * k, kR = l / mu * k;
         for (auto [i, f] : {std::pair<int, float>{359, 0.5f}, {303, 0.3f}, {304, 0.5f}}) add(i, uL, kL * f);
         for (auto [i, f] : {std::pair<int, float>{356, 0.5f}, {288, 0.5f}, {289, 0.3f}}) add(i, uR, kR * f);
         return r;
       }},
      {"mouth size", 3, 1.5f, Range(248, 287, Range(84, 103)),
       [](const DensePixels& q, float E, float s) {
         DensePixels r = q;
         const Vec2 C{(q[98].x + q[102].x) / 2, (q[98].y + q[102].y) / 2};
         const float c = s * 0.026f * E / (Gap(q[90], q[84]) / 2);
         for (int k : Range(248, 287, Range(84, 103))) r[k] = {q[k].x + (C.x - q[k].x) * c, q[k].y + (C.y - q[k].y) * c};
         return r;
       }},
      {"eye angle", 8, 3.0f, {52, 53, 54, 55, 56, 57, 72, 73, 104, 58, 59, 60, 61, 62, 63, 75, 76, 105},
       [](const DensePixels& q, float, float s) {
         DensePixels r = q;
         const double theta = -2.0 * s * 3.14159265 / 180.0;
         auto turn = [&](int k, Vec2 c, double t) {
           const double dx = q[k].x - c.x, dy = q[k].y - c.y;
           r[k] = {static_cast<float>(c.x + std::cos(t) * dx - std::sin(t) * dy),
                   static_cast<float>(c.y + std::sin(t) * dx + std::cos(t) * dy)};
         };
         for (int k : {52, 53, 54, 55, 56, 57, 72, 73, 74, 104}) turn(k, q[74], theta);
         for (int k : {58, 59, 60, 61, 62, 63, 75, 76, 77, 105}) turn(k, q[77], -theta);
         return r;
       }},
      {"enlarge eyes", 32, 2.0f, {52, 53, 54, 55, 56, 57, 72, 73, 58, 59, 60, 61, 62, 63, 75, 76},
       [](const DensePixels& q, float E, float s) {
         DensePixels r = q;
         const float fl = s * 0.026f * E / (Gap(q[55], q[52]) / 2), fr = s * 0.026f * E / (Gap(q[61], q[58]) / 2);
         for (int k : {52, 53, 54, 55, 56, 57, 72, 73})
           r[k] = {q[k].x - (q[74].x - q[k].x) * fl, q[k].y - (q[74].y - q[k].y) * fl};
         for (int k : {58, 59, 60, 61, 62, 63, 75, 76})
           r[k] = {q[k].x - (q[77].x - q[k].x) * fr, q[k].y - (q[77].y - q[k].y) * fr};
         return r;
       }},
  };
  for (const Case& c : cases) {
    Slots run;
    run.set(c.slot, c.value);
    DensePixels after = p;
    ASSERT_TRUE(RunReshapeOperations(run.frame(), after));
    ExpectOnly(p, after, c.expect(p, E, c.value), c.moved, c.name);
  }
}

// The profile nose (slot 11) works on the bridge side farther from point 43
// and grows with the square of the yaw over 80 degrees.
TEST(ReshapeOperations, ProfileNoseWorksOnTheFartherSideByTheTurn) {
  for (const int far : {78, 79}) {
    DensePixels p = SyntheticDense();
    const Vec2 out = Unit({p[far].x - p[43].x, p[far].y - p[43].y});
    p[far] = {p[far].x + 4 * out.x, p[far].y + 4 * out.y};
    const int near = far == 78 ? 79 : 78;
    const Vec2 corner = far == 78 ? p[58] : p[55];
    const float s = 0.5f, t = 0.5f * 0.5f;  // yaw 40
    const Vec2 u = Unit({p[far].x - p[43].x, p[far].y - p[43].y});
    DensePixels expected = p;
    const float n = -t * s * Gap(p[near], corner), b = -t * s * Gap(corner, p[43]);
    expected[near] = {p[near].x + u.x * n, p[near].y + u.y * n};
    for (int k = 43; k <= 45; ++k) expected[k] = {p[k].x + u.x * b, p[k].y + u.y * b};
    Slots run;
    run.set(11, s);
    DensePixels after = p;
    ASSERT_TRUE(RunReshapeOperations(run.frame(-40.0f), after));
    ExpectOnly(p, after, expected, {43, 44, 45, near}, far == 78 ? "78 farther" : "79 farther");
  }
}

TEST(ReshapeOperations, EveryOperationKeepsTheFaceFiniteAndInactiveSlotsMoveNothing) {
  const DensePixels p = SyntheticDense();
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35}) {
    Slots run;
    run.set(slot, 5.0f);
    DensePixels after = p;
    ASSERT_TRUE(RunReshapeOperations(run.frame(40.0f), after));
    bool moved = false;
    for (int k = 0; k < 460; ++k) {
      ASSERT_TRUE(std::isfinite(after[k].x) && std::isfinite(after[k].y)) << slot << " " << k;
      moved = moved || after[k].x != p[k].x || after[k].y != p[k].y;
    }
    EXPECT_TRUE(moved) << slot;
    if (slot == 35) {
      for (int k = 410; k < 460; ++k) EXPECT_EQ(after[k].x, p[k].x) << "outermost ring " << k;
    }
  }
  // Slots no parameter reaches, and the colour slots, run nothing.
  Slots idle;
  for (int slot : {12, 13, 14, 15, 16, 19, 20, 21, 22, 23, 24, 33}) idle.set(slot, 3.0f);
  DensePixels after = p;
  ASSERT_TRUE(RunReshapeOperations(idle.frame(), after));
  for (int k = 0; k < 460; ++k) EXPECT_EQ(after[k].x, p[k].x);
}

TEST(ReshapeOperations, DegenerateAndNonFiniteFaces) {
  // All points on one spot: every distance is zero, nothing moves.
  DensePixels spot(460, Vec2{50, 50});
  Slots all;
  for (int slot = 0; slot < 36; ++slot) all.set(slot, 2.0f);
  DensePixels after = spot;
  ASSERT_TRUE(RunReshapeOperations(all.frame(10.0f), after));
  for (int k = 0; k < 460; ++k) EXPECT_EQ(after[k].x, 50.0f) << k;
  // A point that is not a number: the face is not reshaped.
  DensePixels p = SyntheticDense();
  p[300].y = std::numeric_limits<float>::quiet_NaN();
  after = p;
  EXPECT_FALSE(RunReshapeOperations(all.frame(), after));
  EXPECT_EQ(after[0].x, p[0].x);
  DensePixels shortList(100);
  EXPECT_FALSE(RunReshapeOperations(all.frame(), shortList));
}

TEST(ReshapeTriangle, BarycentricTestEdges) {
  const Vec2 A{0, 0}, B{0, 10}, C{10, 0};
  double alpha = -1, beta = -1;
  struct Case {
    Vec2 p;
    bool inside;
  };
  for (const Case& c : {Case{{2, 2}, true}, Case{{0, 0}, false}, Case{{5, 5}, true}, Case{{6, 6}, false},
                        Case{{-1, 2}, false}, Case{{10, 0}, true}, Case{{0, 10}, true}})
    EXPECT_EQ(pointInTriangle(A, B, C, c.p, &alpha, &beta), c.inside) << c.p.x << "," << c.p.y;
  ASSERT_TRUE(pointInTriangle(A, B, C, {2, 3}, &alpha, &beta));
  EXPECT_DOUBLE_EQ(alpha, 0.2);  // along C - A
  EXPECT_DOUBLE_EQ(beta, 0.3);   // along B - A
  EXPECT_FALSE(pointInTriangle(A, A, C, {1, 0}, &alpha, &beta));  // degenerate
}

// A local control moves a point within its radius of the anchor along its
// vector, by the vector's length capped at the radius, fading linearly to
// nothing at the radius.
TEST(ReshapeControl, FadesWithDistanceAndCapsAtTheRadius) {
  const DensePixels anchors = {Vec2{0, 0}};
  struct Case {
    float radius, weight;
    Vec2 p, want;
  } cases[] = {
      {10, 1, {6, 0}, {7.2f, 1.6f}},    // (3, 4) x (1 - 6/10)
      {10, 0.5f, {6, 0}, {6.6f, 0.8f}},  // half the weight
      {4, 1, {2, 0}, {3.2f, 1.6f}},     // (3, 4) x 4/5 x (1 - 2/4)
      {4, 1, {0, 4}, {0, 4}},           // on the radius: no move
      {4, 1, {5, 0}, {5, 0}},           // outside
  };
  for (const Case& c : cases) {
    Vec2 p = c.p;
    dovoradad::beautify::ApplyControl(anchors, p, {0, Vec2{3, 4}, c.radius}, c.weight);
    EXPECT_NEAR(p.x, c.want.x, 1e-5) << c.radius << " " << c.p.x << "," << c.p.y;
    EXPECT_NEAR(p.y, c.want.y, 1e-5) << c.radius << " " << c.p.x << "," << c.p.y;
  }
}

}  // namespace

namespace {

TEST(ReshapeOperations, OverflowingFacesKeepTheirPoints) {
  DensePixels p = SyntheticDense();
  for (Vec2& q : p) q = {q.x * 1e36f, q.y * 1e36f};
  Slots run;
  run.set(29, 5.0f);
  run.set(35, 5.0f);
  DensePixels after = p;
  EXPECT_FALSE(RunReshapeOperations(run.frame(), after));
  for (int k = 0; k < 460; ++k) {
    EXPECT_EQ(after[k].x, p[k].x) << k;
    EXPECT_EQ(after[k].y, p[k].y) << k;
  }
}

}  // namespace

namespace {

// The dense points' mirror indices: key points as the standard face pairs
// them, the forehead arc reversed; the rest are moved alike within their
// ranges and keep their index.
std::vector<int> DenseMirror() {
  const std::vector<int> keys = filters_test::StandardMirror(0, 106);
  std::vector<int> m(460);
  for (int k = 0; k < 460; ++k) m[static_cast<size_t>(k)] = k;
  for (int k = 0; k < 106; ++k) m[static_cast<size_t>(k)] = keys[static_cast<size_t>(k)];
  for (int k = 288; k <= 304; ++k) m[static_cast<size_t>(k)] = 592 - k;
  return m;
}

TEST(ReshapeOperations, MirroredFacesReshapeIntoTheMirrorImage) {
  const std::vector<int> m = DenseMirror();
  for (int k = 0; k < 460; ++k) ASSERT_EQ(m[static_cast<size_t>(m[static_cast<size_t>(k)])], k) << k;
  // A lopsided face (a row that weighs one side by the other's measure
  // shows) whose left jaw reaches the mouth (as on a turned face), so the
  // philtrum row moves contour points too.
  DensePixels face = SyntheticDense();
  for (int k = 0; k < 460; ++k) face[k] += Vec2{1.5f * std::sin(k * 1.7f), 1.5f * std::cos(k * 2.3f)};
  for (Vec2& q : face)
    if (q.x > 225) q.x += 0.15f * (q.x - 225);
  const Vec2 mouth = (face[98] + face[102]) * 0.5f;
  const float reach = 0.4f * Gap(face[90], face[84]);
  for (int k = 7; k <= 11; ++k) face[k] = mouth + Vec2{-0.5f * reach, 0.1f * reach * (k - 9)};
  const float width = 480.0f;
  DensePixels mirrored(460);
  for (int k = 0; k < 460; ++k) mirrored[m[k]] = {width - face[k].x, face[k].y};
  // Where a row moves points one after another by controls at points it has
  // already moved, or measures from them, the result mirrors only roughly:
  // the mouth of 25, the contour and the nostrils 48 and 50 of 27, all but
  // the nose of 29, and all of 30 and 31 are not compared.
  auto compared = [](int slot, int k) {
    const bool mouth = (k >= 84 && k <= 103) || (k >= 248 && k <= 287);
    const bool nose = (k >= 47 && k <= 51) || (k >= 80 && k <= 83);
    if (slot == 25) return !mouth;
    if (slot == 27) return k > 32 && k != 48 && k != 50;
    if (slot == 29) return nose;
    return !(slot == 5 && k == 296);  // the middle of the hairline goes with its left half
  };
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18, 25, 26, 27, 28, 29, 32, 34, 35}) {
    for (float value : {2.0f, -1.5f}) {
      Slots run;
      run.set(slot, value);
      DensePixels a = face, b = mirrored;
      ASSERT_TRUE(RunReshapeOperations(run.frame(30.0f), a));
      ASSERT_TRUE(RunReshapeOperations(run.frame(30.0f), b));
      for (int k = 0; k < 305; ++k) {
        if ((k >= 106 && k < 248) || !compared(slot, k)) continue;
        EXPECT_NEAR(b[m[k]].x, width - a[k].x, 2e-3f) << slot << " " << value << " " << k;
        EXPECT_NEAR(b[m[k]].y, a[k].y, 2e-3f) << slot << " " << value << " " << k;
      }
    }
  }
}

}  // namespace

namespace {

// The whole-head shrink pulls each point toward the nose tip 46; within the
// outer 15% of the half-width on either side its sideways pull fades, to none
// from 99% of the half-width out, so the frame's border keeps its pixels.
TEST(ReshapeOperations, WholeHeadShrinkFadesSidewaysAtTheFrameEdges) {
  const struct {
    float e, fade;  // |x - half| / half, and the part of the x pull left
  } cases[] = {{0.5f, 1.0f}, {0.85f, 1.0f}, {0.92f, 0.5f}, {0.99f, 0.0f}, {1.2f, 0.0f}};
  for (const auto& t : cases) {
    DensePixels p = SyntheticDense();
    const float half = 240.0f;  // the frame is 480 wide
    p[0].x = half - t.e * half;
    p[32].x = half + t.e * half;
    const float E = Gap(p[77], p[74]);
    Slots run;
    run.set(35, 2.0f);
    DensePixels after = p;
    ASSERT_TRUE(RunReshapeOperations(run.frame(), after));
    for (int k : {0, 32}) {
      const Vec2 u = Unit({p[46].x - p[k].x, p[46].y - p[k].y});
      const float pull = 2.0f * std::min(Gap(p[46], p[k]) / 200.0f, 1.0f) * 0.3f * E;
      EXPECT_NEAR(after[k].x, p[k].x + u.x * pull * t.fade, 1e-3f) << t.e << " " << k;
      EXPECT_NEAR(after[k].y, p[k].y + u.y * pull, 1e-3f) << t.e << " " << k;
    }
  }
}

}  // namespace
