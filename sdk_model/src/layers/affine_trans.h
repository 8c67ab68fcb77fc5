// "AffineTrans": warps each plane by a 2x3 matrix (source -> output) with
// bilinear sampling; the matrix is fixed in the settings or comes per output
// item from a second input.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

class AffineTransParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(hpc::mvrwrapper::PrototxtNode layer) override;
  void inferShapes() override;

  int32_t output_h = 0;
  int32_t output_w = 0;
  float border_value = 0.0f;
  std::vector<float> affine_mat = std::vector<float>(6, 0.0f);
};

// Per output pixel: the four source indices, weights and validity of its
// bilinear sample under one matrix.
struct AffineSampleTable {
  // Fills the table for an output of w x h over a source of srcW x srcH.
  void build(const float m[6], int32_t w, int32_t h, int32_t srcW, int32_t srcH);

  std::vector<float> colX, colY, rowX, rowY;
  std::vector<int32_t> index;   // 4 per pixel: i00, i01, i10, i11
  std::vector<float> weight;    // 4 per pixel: w00, w01, w10, w11
  std::vector<uint8_t> valid;
};

// One plane through a table: sum 0 + w00 a + w01 b + w10 c + w11 d for valid
// pixels, the border value elsewhere.
void affineSamplePlane(const AffineSampleTable& table, const float* src, float* dst, size_t pixels,
                       float border);

class AffineTransExecutor : public hpc::mvrwrapper::Executor {
 public:
  void forward() override;

  int64_t outW = 0, outH = 0, batch = 0, inW = 0, inH = 0, channels = 0;
  hpc::mvrwrapper::Tensor* input = nullptr;
  hpc::mvrwrapper::Tensor* output = nullptr;
  int32_t border = 0;
  hpc::mvrwrapper::Tensor* matrices = nullptr;
  const float* fixed = nullptr;
  bool perItem = false;
  AffineSampleTable table;
};

class AffineTrans : public hpc::mvrwrapper::Layer {
 public:
  void reshape() override;
  void check() override;
  hpc::mvrwrapper::Executor* createExecutor(hpc::mvrwrapper::Executor* existing) override;

  int32_t inW = 0, inH = 0, outW = 0, outH = 0, outN = 0;
};
