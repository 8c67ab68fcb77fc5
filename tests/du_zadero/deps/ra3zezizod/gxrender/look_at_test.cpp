/*
 * Checks the matrix from LookAtMatrix by pushing known points through it with Apply and looking at
 * where they land, by comparing one plain case element by element, and by requiring NaN-free
 * output for degenerate input. Parentheses index a matrix by row and column, square brackets index
 * its column-major storage.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gxrender/look_at.h"

namespace gxrender {
namespace {

Vec3 Apply(const Mat4& m, const Vec3& p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
          m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
          m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

TEST(LookAtMatrixTest, EyeOnAxisIsPureTranslation) {
  const Mat4 view = LookAtMatrix({0, 0, 1}, {0, 0, 0}, {0, 1, 0});
  // The translation sits in elements 12 to 14, so an eye at z = 1 appears as -1 in element 14.
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view[i], expected[i]) << i;
}

// The view matrix must move the eye to the origin, put the target on -Z at
// its distance and keep the up vector in the upper half of the YZ plane.
TEST(LookAtMatrixTest, MapsEyeTargetAndUpIntoViewSpace) {
  struct Case {
    Vec3 eye, target, up;
  } cases[] = {
      {{3, 2, 5}, {0, 0, 0}, {0, 1, 0}},
      {{-1, 4, -2}, {2, 1, 7}, {0, 0, 1}},
      {{0.5f, -3, 0}, {0.5f, 3, 0.1f}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Mat4 view = LookAtMatrix(c.eye, c.target, c.up);
    const Vec3 eye = Apply(view, c.eye);
    EXPECT_NEAR(eye.x, 0, 1e-5f);
    EXPECT_NEAR(eye.y, 0, 1e-5f);
    EXPECT_NEAR(eye.z, 0, 1e-5f);
    const Vec3 target = Apply(view, c.target);
    EXPECT_NEAR(target.x, 0, 1e-4f);
    EXPECT_NEAR(target.y, 0, 1e-4f);
    EXPECT_NEAR(target.z, -(c.target - c.eye).Length(), 1e-4f);
    const Vec3 up = Apply(view, c.eye + c.up) - eye;
    EXPECT_NEAR(up.x, 0, 1e-5f);
    EXPECT_GT(up.y, 0);
    // Rows are orthonormal.
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(view(r, 0) * view(r, 0) + view(r, 1) * view(r, 1) + view(r, 2) * view(r, 2), 1.0f, 1e-5f);
    }
    // Elements 3, 7, 11 and 15 form the bottom row; with (0, 0, 0, 1) there, Apply needs no divide
    // by w.
    EXPECT_EQ(view[3], 0.0f);
    EXPECT_EQ(view[7], 0.0f);
    EXPECT_EQ(view[11], 0.0f);
    EXPECT_EQ(view[15], 1.0f);
  }
}

TEST(LookAtMatrixTest, DegenerateInputsGiveNoNaN) {
  // The first view has a zero-length direction, the second looks along its up vector, which makes
  // their cross product zero.
  for (const Mat4& view : {LookAtMatrix({1, 1, 1}, {1, 1, 1}, {0, 1, 0}),
                           LookAtMatrix({0, 0, 0}, {0, 5, 0}, {0, 1, 0})}) {
    for (float v : view.m) EXPECT_FALSE(std::isnan(v));
  }
}

}  // namespace
}  // namespace gxrender
