// The row-vector helpers against Eigen's column-vector forms: a row-vector
// matrix is the transpose of the usual one, so p * M must equal (T * p^T)^T.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <Eigen/Geometry>

#include "avatar/gx_utils.h"

namespace dovoradad {
namespace ar {
namespace avatar {
namespace {

using Matrix = Eigen::Matrix4f;  // column-major, as the helpers store

// Returning a Matrix by value copies the sixteen floats out of the map, so a test can refill the
// same array afterwards without changing what it loaded.
Matrix Load(const float m[16]) { return Eigen::Map<const Matrix>(m); }

// The tolerance is absolute and applies to each element; 0 asks for exact equality.
void ExpectNear(const Matrix& got, const Matrix& want, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got(r, c), want(r, c), tol) << "M(" << r << "," << c << ")";
}

// The usual column-vector projections.
Matrix GlPerspective(double fovDegrees, double aspect, double n, double f) {
  // Halves the angle and converts it to radians in one step. For 60 degrees t is tan(30°), about
  // 0.577, so p(1, 1) is about 1.732 and, with aspect 1.5, p(0, 0) is about 1.155. Working in
  // double keeps rounding in the reference itself small.
  const double t = std::tan(fovDegrees * M_PI / 360.0);
  Eigen::Matrix4d p = Eigen::Matrix4d::Zero();
  p(0, 0) = 1.0 / (t * aspect);
  p(1, 1) = 1.0 / t;
  p(2, 2) = -(f + n) / (f - n);
  p(2, 3) = -2.0 * f * n / (f - n);
  p(3, 2) = -1.0;
  return p.cast<float>();
}

// The offsets in the last column vanish for a symmetric box, so the test passes an uneven one: -2
// to 3 gives -(3 - 2) / 5 = -0.2 in x.
Matrix GlOrtho(double l, double r, double b, double t, double n, double f) {
  Eigen::Matrix4d p = Eigen::Matrix4d::Identity();
  p(0, 0) = 2.0 / (r - l);
  p(1, 1) = 2.0 / (t - b);
  p(2, 2) = -2.0 / (f - n);
  p(0, 3) = -(r + l) / (r - l);
  p(1, 3) = -(t + b) / (t - b);
  p(2, 3) = -(f + n) / (f - n);
  return p.cast<float>();
}

TEST(AvatarMatrices, Projections) {
  float m[16];
  struct Case {
    float fov, aspect, n, f;
  };
  for (const Case& c : {Case{60.f, 1.5f, 0.1f, 100.f}, Case{30.f, 0.5625f, 1.f, 10.f}}) {
    GXUtils::perspectiveMatrix(m, c.fov, c.aspect, c.n, c.f);
    ExpectNear(Load(m), GlPerspective(c.fov, c.aspect, c.n, c.f).transpose(), 2e-5f);
  }
  // With an infinite far plane the usual terms become infinity over infinity, which is NaN, so the
  // helper needs their limits: -1 for the depth scale and -2 * near for the offset, here -2 * 0.5
  // = -1.
  GXUtils::perspectiveMatrix(m, 45.f, 1.f, 0.5f, std::numeric_limits<float>::infinity());
  const Matrix inf = Load(m);
  EXPECT_EQ(inf(2, 2), -1.f);
  EXPECT_EQ(inf(3, 2), -1.f);  // -2 * near
  EXPECT_EQ(inf(2, 3), -1.f);
  EXPECT_EQ(inf(3, 3), 0.f);
  // Either infinite far takes the infinite form.
  GXUtils::perspectiveMatrix(m, 45.f, 1.f, 0.5f, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(Load(m)(2, 2), -1.f);

  GXUtils::orthographicMatrix(m, -2.f, 3.f, -1.f, 4.f, 0.5f, 20.f);
  ExpectNear(Load(m), GlOrtho(-2, 3, -1, 4, 0.5, 20).transpose(), 1e-6f);
}

TEST(AvatarMatrices, Transformations) {
  float m[16];
  const struct {
    float x, y, z;
  } angles[] = {{0.3f, -1.1f, 2.5f}, {0.f, 0.f, 0.f}, {3.1f, 1.5707963f, -0.7f}};
  for (const auto& a : angles) {
    GXUtils::rotationMatrix(m, a.x, a.y, a.z);
    // Column vectors meet the rightmost factor first, so this turns about X, then Y, then Z. The
    // transpose taken below gives the same order for row vectors. The last set of angles has Y at
    // a quarter turn, where the X and Z axes line up.
    const Eigen::Matrix3f r = (Eigen::AngleAxisf(a.z, Eigen::Vector3f::UnitZ()) *
                               Eigen::AngleAxisf(a.y, Eigen::Vector3f::UnitY()) *
                               Eigen::AngleAxisf(a.x, Eigen::Vector3f::UnitX()))
                                  .toRotationMatrix();
    Matrix want = Matrix::Identity();
    want.topLeftCorner<3, 3>() = r.transpose();
    ExpectNear(Load(m), want, 2e-6f);
  }

  GXUtils::translationMatrix(m, 1.f, 2.f, 3.f);
  // Multiplying the origin by the matrix picks out its bottom row, which is where a row-vector
  // matrix keeps the translation. The factors are just 0 and 1, so exact equality is fair.
  EXPECT_EQ((Eigen::RowVector4f(0.f, 0.f, 0.f, 1.f) * Load(m)), Eigen::RowVector4f(1.f, 2.f, 3.f, 1.f));
  GXUtils::scaleMatrix(m, 2.f, -3.f, 0.5f);
  ExpectNear(Load(m), Eigen::Vector4f(2.f, -3.f, 0.5f, 1.f).asDiagonal().toDenseMatrix(), 0.f);

  // Composed left to right for row vectors: scale, rotate, then translate.
  float s[16], r[16], t[16];
  GXUtils::scaleMatrix(s, 2.f, 3.f, 4.f);
  GXUtils::rotationMatrix(r, 0.4f, -0.2f, 1.0f);
  GXUtils::translationMatrix(t, -1.f, 5.f, 2.f);
  const Eigen::RowVector4f p(0.5f, -1.f, 2.f, 1.f);
  // Scaling comes first and turns (0.5, -1, 2) into (1, -3, 8). In another order the rotation
  // would be stretched or the translation scaled. The Eigen product below lists the same steps in
  // reverse.
  const Eigen::RowVector4f got = p * Load(s) * Load(r) * Load(t);
  Eigen::Affine3f placement = Eigen::Translation3f(-1.f, 5.f, 2.f) *
                              Eigen::AngleAxisf(1.0f, Eigen::Vector3f::UnitZ()) *
                              Eigen::AngleAxisf(-0.2f, Eigen::Vector3f::UnitY()) *
                              Eigen::AngleAxisf(0.4f, Eigen::Vector3f::UnitX()) *
                              Eigen::Scaling(2.f, 3.f, 4.f);
  const Eigen::Vector4f want = placement.matrix() * p.transpose();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got(i), want(i), 1e-5f) << i;
}

}  // namespace
}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
