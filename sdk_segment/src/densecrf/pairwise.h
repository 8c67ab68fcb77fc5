// Pairwise terms of the dense CRF: a normalised Gaussian kernel over node
// features on the permutohedral lattice and a label compatibility that mixes
// the filtered values across labels.
#pragma once

#include <memory>

#include <Eigen/Core>

#include "densecrf/permutohedral.h"

enum KernelParameterKind { KPARAM_FIXED = 0, KPARAM_PER_FEATURE = 1, KPARAM_MATRIX = 2 };
// DenseKernel takes the kind and the normalization as plain int, so these numbers are what crosses
// that interface. KNORM_BOTH_SQRT is 3, the two one-sided values added.
enum KernelNormalization {
  KNORM_NONE = 0,
  KNORM_BEFORE_FORWARD = 1,
  KNORM_AFTER_FORWARD = 2,
  KNORM_BOTH_SQRT = 3,
};

class LabelCompatibility {
 public:
  virtual ~LabelCompatibility() = default;
  virtual void transform(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const = 0;
  // Falls back to transform, which is right only while the label mixing is symmetric.
  // MatrixCompatibility overrides it, the Potts and diagonal classes inherit it, and a new
  // subclass with asymmetric mixing must override it too.
  virtual void transformTransposed(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const {
    transform(out, Q);
  }
  // The empty vector and the setter that ignores its argument together describe a compatibility
  // with nothing to tune. A subclass with parameters has to override both, or values set would not
  // be read back.
  virtual Eigen::VectorXf parameterVector() const { return Eigen::VectorXf(); }
  virtual void setParameterVector(const Eigen::VectorXf&) {}
};

class PottsCompatibility : public LabelCompatibility {
 public:
  explicit PottsCompatibility(float w) : w_(w) {}
  void transform(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const override;
  Eigen::VectorXf parameterVector() const override;
  void setParameterVector(const Eigen::VectorXf& v) override;

 private:
  float w_;
};

class DiagonalCompatibility : public LabelCompatibility {
 public:
  explicit DiagonalCompatibility(const Eigen::VectorXf& w) : w_(w) {}
  void transform(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const override;
  Eigen::VectorXf parameterVector() const override { return w_; }
  // Takes over v's length as well as its values; nothing here compares it with the previous
  // length.
  void setParameterVector(const Eigen::VectorXf& v) override { w_ = v; }

 private:
  Eigen::VectorXf w_;
};

class MatrixCompatibility : public LabelCompatibility {
 public:
  explicit MatrixCompatibility(const Eigen::MatrixXf& m);
  void transform(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const override;
  void transformTransposed(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const override;
  Eigen::VectorXf parameterVector() const override;
  void setParameterVector(const Eigen::VectorXf& v) override;
  const Eigen::MatrixXf& matrix() const { return w_; }

 private:
  Eigen::MatrixXf w_;
};

class DKernel {
 public:
  // PairwisePotential deletes its kernel through a DKernel pointer, so this must stay virtual for
  // DenseKernel's lattice and matrices to be released.
  virtual ~DKernel() = default;
  virtual void filterForward(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const = 0;
  virtual void filterTransposed(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const = 0;
  virtual Eigen::VectorXf parameterVector() const = 0;
  virtual void setParameterVector(const Eigen::VectorXf& v) = 0;
};

class DenseKernel : public DKernel {
 public:
  DenseKernel(const Eigen::MatrixXf& features, int kind, int normalization);
  // Both directions go through filterValues and differ only in the flag, so a change there reaches
  // the forward and the transposed filter alike.
  void filterForward(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const override {
    filterValues(out, Q, false);
  }
  void filterTransposed(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const override {
    filterValues(out, Q, true);
  }
  Eigen::VectorXf parameterVector() const override;
  void setParameterVector(const Eigen::VectorXf& v) override;
  // Refers to the member itself, so the reference must not outlive the kernel.
  const Eigen::VectorXf& norm() const { return norm_; }

 private:
  void rebuildLattice(const Eigen::MatrixXf& f);
  void filterValues(Eigen::MatrixXf& out, const Eigen::MatrixXf& in, bool transposed) const;

  int normalization_;
  int kind_;
  // Describes the points of one feature matrix. When the features change it has to be built again
  // before the next filtering, or values would be spread by the old positions.
  PermutohedralLattice lattice_;
  Eigen::VectorXf norm_;
  Eigen::MatrixXf features_;
  Eigen::MatrixXf parameters_;
};

class PairwisePotential {
 public:
  PairwisePotential(const Eigen::MatrixXf& features, LabelCompatibility* compatibility, int kind,
                    int normalization);
  virtual ~PairwisePotential() = default;
  // Label mixing and kernel keep separate parameter vectors: this pair of calls reaches only the
  // compatibility, the kernel pair only the kernel.
  virtual Eigen::VectorXf compatibilityParameterVector() const {
    return compatibility_->parameterVector();
  }
  virtual Eigen::VectorXf kernelParameterVector() const { return kernel_->parameterVector(); }
  virtual void setCompatibilityParameterVector(const Eigen::VectorXf& v) {
    compatibility_->setParameterVector(v);
  }
  virtual void setKernelParameterVector(const Eigen::VectorXf& v) { kernel_->setParameterVector(v); }

  void message(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const;
  void messageTransposed(Eigen::MatrixXf& out, const Eigen::MatrixXf& Q) const;

 private:
  // Declared in this order so the compatibility goes before the kernel.
  std::unique_ptr<DKernel> kernel_;
  std::unique_ptr<LabelCompatibility> compatibility_;
};
