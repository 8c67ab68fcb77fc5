// "PriorVBox": fixed-width prior boxes of several heights over the cells of
// a feature map, relative to the image size, then their four variances.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

class PriorVBoxLayerParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(hpc::mvrwrapper::PrototxtNode layer) override;
  void inferShapes() override;

  std::vector<float> height;
  std::vector<float> variance;
  float width = 0.0f;
  float step = 0.0f;
  int32_t num_heights = 0;
  float offset = 0.0f;
};

class PriorVBoxLayerExecutor : public hpc::mvrwrapper::Executor {
 public:
  void forward() override;

  hpc::mvrwrapper::Tensor* input = nullptr;
  hpc::mvrwrapper::Tensor* output = nullptr;
  int32_t featureW = 0, featureH = 0, imageW = 0, imageH = 0;
  float width = 0.0f, step = 0.0f;
  int32_t num_heights = 0;
  float offset = 0.0f;
  std::vector<float> height, variance;
};

class PriorVBoxLayer : public hpc::mvrwrapper::Layer {
 public:
  void reshape() override;
  void check() override;
  hpc::mvrwrapper::Executor* createExecutor(hpc::mvrwrapper::Executor* existing) override;
};

// Boxes then variances of a wf x hf map over a wi x hi image.
void priorVBoxes(const PriorVBoxLayerExecutor& e, float* out);
