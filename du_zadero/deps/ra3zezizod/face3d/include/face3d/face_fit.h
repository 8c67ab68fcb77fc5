// Fitting strategies: the tracker's 52 coefficients become an instance's
// expression vector through mapping, per-coefficient corrections, fixed
// shaping curves and smoothing. Strategies keep no per-face state.
#pragma once

#include <memory>
#include <vector>

#include "face3d/avatar_resource.h"
#include "face3d/expression.h"

namespace face3d {

class PostFunction {
 public:
  virtual ~PostFunction() = default;
  virtual int GetType() const = 0;
};

// Divides the coefficient by 1 + the sum of its support coefficients (an index
// listed twice counts twice).
class FixSupp : public PostFunction {
 public:
  explicit FixSupp(std::vector<int> indices) : support_indices(std::move(indices)) {}
  int GetType() const override { return 1; }
  std::vector<int> support_indices;
};

// Replaces the coefficient by a polynomial of itself, `iterations` times;
// coefficients are constant term first.
class FixExp : public PostFunction {
 public:
  FixExp(int iterations, std::vector<float> coefficients)
      : iterations(iterations), coefficients(std::move(coefficients)) {}
  int GetType() const override { return 0; }
  int iterations;
  std::vector<float> coefficients;
};

struct ExpressionCorrection {
  int index = 0;
  float scale = 1.0f;
  float offset = 0.0f;
  std::vector<std::shared_ptr<PostFunction>> post_functions;
};

// Applies the list in order; the neutral weight absorbs every change, so the
// sum of all 53 entries is kept.
void ApplyCorrections(const std::vector<ExpressionCorrection>& corrections, ExpressionVector& v);

class FaceFit_delegate {
 public:
  explicit FaceFit_delegate(int version) : version(version) {}
  virtual ~FaceFit_delegate() = default;
  virtual void Init() = 0;
  // input: 52 coefficients. The result goes to the instance through
  // AvatarResource::SetExpression.
  virtual bool Fit(AvatarResource& resource, int instance_id, const float* input);

  const int version;
  std::vector<ExpressionCorrection> corrections;

 protected:
  virtual void Shape(ExpressionVector& v) const = 0;
  virtual const float* SmoothWeights() const = 0;
};

class FaceFit_delegate_v1 : public FaceFit_delegate {
 public:
  FaceFit_delegate_v1() : FaceFit_delegate(1) {}
  void Init() override;

 protected:
  void Shape(ExpressionVector& v) const override;
  const float* SmoothWeights() const override { return kSmoothWeightsV1; }
};

class FaceFit_delegate_v2 : public FaceFit_delegate {
 public:
  FaceFit_delegate_v2() : FaceFit_delegate(2) {}
  void Init() override {}

 protected:
  void Shape(ExpressionVector& v) const override;
  const float* SmoothWeights() const override { return kSmoothWeightsV2; }
};

// A strategy for the requested version (2 for v2, anything else v1), already
// initialised.
std::unique_ptr<FaceFit_delegate> MakeFaceFit(int version);

}  // namespace face3d
