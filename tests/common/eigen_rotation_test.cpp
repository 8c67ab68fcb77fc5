#include "dz/eigen_rotation.h"

#include <gtest/gtest.h>

namespace {

// The rotation must take the first direction onto the second and stay a
// unit quaternion, also where the directions are (nearly) opposite, the case
// it settles without a decomposition.
template <typename Scalar>
void CheckRotationBetween(double tolerance) {
  using Vector3 = Eigen::Matrix<Scalar, 3, 1>;
  const Vector3 a(1, 2, 3);
  const struct {
    const char* name;
    Vector3 a, b;
  } cases[] = {
      {"general", a, Vector3(-2, 0.5, 4)},
      {"square", Vector3(1, 0, 0), Vector3(0, 0, 5)},
      {"same", a, a * Scalar(2)},
      {"opposite", a, -a},
      {"opposite axis", Vector3(0, 0, 1), Vector3(0, 0, -3)},
      {"nearly opposite", a, -a + Vector3(Scalar(1e-3), 0, 0)},
  };
  for (const auto& c : cases) {
    const Eigen::Quaternion<Scalar> q = dz::RotationBetween(c.a, c.b);
    EXPECT_NEAR(static_cast<double>(q.norm()), 1.0, tolerance) << c.name;
    const Vector3 turned = q * c.a.normalized();
    EXPECT_LE(static_cast<double>((turned - c.b.normalized()).norm()), tolerance) << c.name;
  }
  // Directions that are not opposite take the usual half-angle form.
  const Eigen::Quaternion<Scalar> q =
      dz::RotationBetween<Scalar>(Vector3(1, 0, 0), Vector3(0, 1, 0));
  EXPECT_NEAR(static_cast<double>(q.w()), std::sqrt(0.5), tolerance);
  EXPECT_NEAR(static_cast<double>(q.z()), std::sqrt(0.5), tolerance);
}

TEST(EigenRotation, TakesOneDirectionOntoTheOther) {
  CheckRotationBetween<float>(2e-3);
  CheckRotationBetween<double>(1e-6);
}

}  // namespace
