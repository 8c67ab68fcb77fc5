/*
 * Computes the messages that nodes with similar features send each other. A message is formed in
 * two steps: the kernel blurs the label distributions across nodes through the lattice, then the
 * compatibility mixes the labels within each node. The lattice and the normalisation factors
 * derive from the scaled features, so a change of kernel parameters rebuilds both together.
 */
#include "densecrf/pairwise.h"

#include <cmath>

#include "dz/assert.h"

void PottsCompatibility::transform(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const {
  // Negative because mean-field inference subtracts messages: agreement with similar nodes raises
  // a label's score by w_ times its filtered probability.
  out = -w_ * Q;
}

Eigen::VectorXf PottsCompatibility::parameterVector() const {
  Eigen::VectorXf v(1);
  v[0] = w_;
  return v;
}

void PottsCompatibility::setParameterVector(const Eigen::VectorXf& v) {
  if (v.size() > 0) w_ = v[0];
}

void DiagonalCompatibility::transform(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const {
  DZ_ASSERT(w_.rows() == Q.rows());
  out = w_.asDiagonal() * Q;
}

MatrixCompatibility::MatrixCompatibility(const Eigen::MatrixXf& m) {
  DZ_ASSERT(m.cols() == m.rows());
  // Averaging with the transpose makes the matrix symmetric: off-diagonal entries 2 and 4 both
  // become 3. The parameter vector can therefore hold just the upper triangle.
  w_ = 0.5f * (m + m.transpose());
}

void MatrixCompatibility::transform(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const {
  // Eigen evaluates a matrix product into a temporary first, so out may be the same matrix as Q,
  // as it is in message().
  out = w_ * Q;
}

void MatrixCompatibility::transformTransposed(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const {
  out = w_.transpose() * Q;
}

Eigen::VectorXf MatrixCompatibility::parameterVector() const {
  const Eigen::Index m = w_.rows();
  Eigen::VectorXf v(m * (m + 1) / 2);
  Eigen::Index k = 0;
  for (Eigen::Index i = 0; i < m; ++i)
    for (Eigen::Index j = i; j < m; ++j) v[k++] = w_(i, j);
  return v;
}

void MatrixCompatibility::setParameterVector(const Eigen::VectorXf& v) {
  DZ_ASSERT(v.rows() == w_.cols() * (w_.rows() + 1) / 2);
  Eigen::Index k = 0;
  for (Eigen::Index i = 0; i < w_.rows(); ++i)
    for (Eigen::Index j = i; j < w_.cols(); ++j) w_(i, j) = w_(j, i) = v[k++];
}

DenseKernel::DenseKernel(const Eigen::MatrixXf& features, int kind, int normalization)
    : normalization_(normalization), kind_(kind), features_(features) {
  const Eigen::Index D = features.rows();
  // Ones and the identity leave the features unchanged, which is why the first lattice can be
  // built from them directly.
  if (kind == KPARAM_PER_FEATURE) parameters_ = Eigen::MatrixXf::Ones(D, 1);
  else if (kind == KPARAM_MATRIX) parameters_ = Eigen::MatrixXf::Identity(D, D);
  rebuildLattice(features);
}

void DenseKernel::rebuildLattice(const Eigen::MatrixXf& f) {
  lattice_.build(f);
  // Filtering a row of ones yields each node's total kernel weight. A weight of 4 gives a factor
  // of 0.5 for KNORM_BOTH_SQRT and 0.25 otherwise; the tiny addend avoids division by zero.
  const Eigen::MatrixXf mass = lattice_.convolved(Eigen::MatrixXf::Ones(1, f.cols()), false);
  norm_.resize(f.cols());
  for (Eigen::Index i = 0; i < f.cols(); ++i) {
    const double n = static_cast<double>(mass(0, i)) + 1e-20;
    norm_[i] = static_cast<float>(normalization_ == KNORM_BOTH_SQRT ? 1.0 / std::sqrt(n) : 1.0 / n);
  }
}

void DenseKernel::filterValues(Eigen::MatrixXf& out, const Eigen::MatrixXf& in,
                               bool transposed) const {
  const int m = normalization_;
  // Transposing a product reverses its order, so the one-sided modes swap sides in the transposed
  // pass. KNORM_BOTH_SQRT scales on both sides in either direction.
  const bool before = m == KNORM_BOTH_SQRT || (m == KNORM_BEFORE_FORWARD && !transposed) ||
                      (m == KNORM_AFTER_FORWARD && transposed);
  const bool after = m == KNORM_BOTH_SQRT || (m == KNORM_BEFORE_FORWARD && transposed) ||
                     (m == KNORM_AFTER_FORWARD && !transposed);
  if (before) out = in * norm_.asDiagonal();
  else out = in;
  lattice_.convolve(out, out, transposed);
  if (after) out = out * norm_.asDiagonal();
}

Eigen::VectorXf DenseKernel::parameterVector() const {
  if (kind_ == KPARAM_PER_FEATURE) return parameters_.col(0);
  if (kind_ == KPARAM_MATRIX)
    return Eigen::Map<const Eigen::VectorXf>(parameters_.data(), parameters_.size());
  return Eigen::VectorXf();
}

void DenseKernel::setParameterVector(const Eigen::VectorXf& v) {
  const Eigen::Index D = features_.rows();
  if (kind_ == KPARAM_PER_FEATURE) {
    if (v.size() != D) return;  // one scale per feature
    parameters_ = v;
    // Scaling starts from the original features_, so repeated calls replace the parameters instead
    // of compounding them. A vector of the wrong length changes nothing.
    rebuildLattice(v.asDiagonal() * features_);
  } else if (kind_ == KPARAM_MATRIX) {
    if (v.size() != D * D) return;  // a D x D matrix
    parameters_ = Eigen::Map<const Eigen::MatrixXf>(v.data(), D, D);
    rebuildLattice(parameters_ * features_);
  }
}

PairwisePotential::PairwisePotential(const Eigen::MatrixXf& features,
                                     LabelCompatibility* compatibility, int kind, int normalization)
    : kernel_(new DenseKernel(features, kind, normalization)), compatibility_(compatibility) {}

void PairwisePotential::message(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const {
  kernel_->filterForward(out, Q);
  // The label step runs in place, so a compatibility must accept the same matrix as input and
  // output.
  compatibility_->transform(out, out);
}

void PairwisePotential::messageTransposed(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const {
  kernel_->filterTransposed(out, Q);
  compatibility_->transformTransposed(out, out);
}
