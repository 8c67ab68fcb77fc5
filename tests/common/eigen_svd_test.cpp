#include <gtest/gtest.h>

#include "dz/eigen_svd.h"

namespace {

// The similarity fit the solvers set up (rows x, y, 1, 0 and y, -x, 0, 1 per
// point), on exact data: the one shared copy of the decomposition must still
// decompose and solve for both scalar types the library uses.
template <typename Matrix>
void CheckEigenSvdSimilarityFit(double tolerance) {
  using Vector = Eigen::Matrix<typename Matrix::Scalar, Eigen::Dynamic, 1>;
  const double points[4][2] = {{0, 0}, {10, 1}, {3, 8}, {-4, 5}};
  const double a = 1.5, b = -0.5, tx = 3, ty = -2;
  Matrix m(8, 4);
  Vector rhs(8);
  for (int i = 0; i < 4; ++i) {
    const double x = points[i][0], y = points[i][1];
    m.row(i) << x, y, 1, 0;
    m.row(4 + i) << y, -x, 0, 1;
    rhs(i) = a * x + b * y + tx;
    rhs(4 + i) = a * y - b * x + ty;
  }
  const Eigen::JacobiSVD<Matrix> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
  ASSERT_EQ(svd.info(), Eigen::Success);
  EXPECT_EQ(svd.rank(), 4);
  const Matrix rebuilt =
      svd.matrixU() * svd.singularValues().asDiagonal() * svd.matrixV().transpose();
  EXPECT_LE((rebuilt - m).cwiseAbs().maxCoeff(), tolerance * 100);
  const Vector p = svd.solve(rhs);
  const double expected[4] = {a, b, tx, ty};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(p(k), expected[k], tolerance) << k;

  // All points in one place: a shift and no rotation or scale can be told.
  Matrix same(8, 4);
  for (int i = 0; i < 4; ++i) {
    same.row(i) << 2, 3, 1, 0;
    same.row(4 + i) << 3, -2, 0, 1;
  }
  EXPECT_EQ(Eigen::JacobiSVD<Matrix>(same).rank(), 2);
}

TEST(EigenSvdTest, SharedDecompositionSolvesSimilarityFit) {
  CheckEigenSvdSimilarityFit<Eigen::MatrixXf>(1e-4);
  CheckEigenSvdSimilarityFit<Eigen::MatrixXd>(1e-10);
}

}  // namespace
