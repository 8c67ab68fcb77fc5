// "CalcAffineMat": per batch item, the least-squares similarity transform
// that carries the item's (x, y) points onto fixed reference landmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

class CalcAffineMatParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(hpc::mvrwrapper::PrototxtNode layer) override;
  void inferShapes() override;

  std::vector<float> landmark_x;
  std::vector<float> landmark_y;
};

class CalcAffineMatExecutor : public hpc::mvrwrapper::Executor {
 public:
  void forward() override;

  int64_t n = 0, c = 0, h = 0, w = 0;
  hpc::mvrwrapper::Tensor* input = nullptr;
  hpc::mvrwrapper::Tensor* output = nullptr;
  std::vector<float> landmark_x;
  std::vector<float> landmark_y;
};

class CalcAffineMat : public hpc::mvrwrapper::Layer {
 public:
  void reshape() override;
  void check() override;
  hpc::mvrwrapper::Executor* createExecutor(hpc::mvrwrapper::Executor* existing) override;
};

// [a, b, tx, -b, a, ty] of the fit of n points (x0, y0, x1, y1, ...) onto
// the references; zeros for n = 0.
void fitSimilarity(const float* points, size_t n, const float* refX, const float* refY, float out[6]);
