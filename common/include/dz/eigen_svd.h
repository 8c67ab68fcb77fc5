#pragma once

// Singular value decompositions of dynamic-size matrices, shared by the pose
// and similarity solvers of several components. The decomposition is by far
// the largest template code those sources generate; eigen_svd.cpp generates
// it once for the whole library, and every source that includes this header
// links to that copy instead of compiling its own. Include it in place of
// <Eigen/SVD>, before any use of the decomposition.
#include <Eigen/SVD>

extern template class Eigen::JacobiSVD<Eigen::MatrixXf>;
extern template class Eigen::JacobiSVD<Eigen::MatrixXd>;
// No divide-and-conquer decomposition (BDCSVD): our systems have fewer than
// 16 columns, where it hands the work to Jacobi's anyway, and its own code
// cost some 15-20 s of the instrumented build per type.
