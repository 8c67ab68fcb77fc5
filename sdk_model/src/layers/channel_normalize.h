// "ChannelNormalize": every channel plane of every item to zero mean and
// unit standard deviation.
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

class ChannelNormalizeParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  void inferShapes() override;
};

class ChannelNormalizeExecutor : public hpc::mvrwrapper::Executor {
 public:
  void forward() override;

  hpc::mvrwrapper::Tensor* input = nullptr;
  hpc::mvrwrapper::Tensor* output = nullptr;
  int64_t n = 0, c = 0, h = 0, w = 0;
};

class ChannelNormalize : public hpc::mvrwrapper::Layer {
 public:
  void check() override;
  hpc::mvrwrapper::Executor* createExecutor(hpc::mvrwrapper::Executor* existing) override;
};

// planes consecutive planes of s floats from in to out (the same array or
// disjoint): per plane, sums in index order, then (v - mean) * scale.
void normalizePlanes(const float* in, float* out, size_t planes, size_t s);
