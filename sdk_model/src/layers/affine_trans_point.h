// "AffineTransPoint": maps (x, y) pairs by one 2x3 matrix, fixed in the
// settings or one per batch item from a second input, or by its inverse.
#pragma once

#include <vector>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

class AffineTransPointParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(hpc::mvrwrapper::PrototxtNode layer) override;
  void inferShapes() override;

  std::vector<float> affine_mat;
  bool inverse = false;
};

class AffineTransPointExecutor : public hpc::mvrwrapper::Executor {
 public:
  void forward() override;

  hpc::mvrwrapper::Tensor* input = nullptr;
  hpc::mvrwrapper::Tensor* output = nullptr;
  // Per item: input 1's matrices; otherwise the fixed matrix.
  hpc::mvrwrapper::Tensor* matrices = nullptr;
  const float* fixed = nullptr;
  bool perItem = false;
  bool inverse = false;
};

class AffineTransPoint : public hpc::mvrwrapper::Layer {
 public:
  void reshape() override;
  void check() override;
  hpc::mvrwrapper::Executor* createExecutor(hpc::mvrwrapper::Executor* existing) override;
};

// The point map of one matrix over n pairs (in and out may be the same).
void affineMapPoints(const float m[6], bool inverse, const float* in, float* out, size_t pairs);
