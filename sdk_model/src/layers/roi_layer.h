// "ROI": fixed-size windows centred on given points, cut out of every
// channel with bilinear or nearest-integer sampling and stacked along the
// channel axis. Centres come from the settings or per item from input 1.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

class ROIParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(hpc::mvrwrapper::PrototxtNode layer) override;
  void inferShapes() override;

  std::vector<float> center_x;
  std::vector<float> center_y;
  int32_t crop_w = 0;
  int32_t crop_h = 0;
  int32_t type = 0;  // 0 bilinear, 1 nearest
};

// Where one centre's window reads and writes.
struct ROIWindow {
  int64_t sx = 0, sy = 0;  // start in the source
  int64_t dx = 0, dy = 0;  // write offset inside the window
  int64_t cw = 0, ch = 0;  // copy extents
  float rx = 0.0f, ry = 0.0f;
  float w00 = 0.0f, w01 = 0.0f, w10 = 0.0f, w11 = 0.0f;
};

// Start, offset, residuals or weights of a window at (cx, cy) (steps up to
// the negative-start shift), then the extents on a W x H source.
ROIWindow roiWindow(float cx, float cy, int32_t cropW, int32_t cropH, int32_t type);
void roiExtents(ROIWindow& win, int64_t W, int64_t H, int32_t cropW, int32_t cropH, int32_t type);
// Copies one plane's window into dst (cropW x cropH, zeroed by the caller).
void roiCopyWindow(const ROIWindow& win, const float* src, int64_t W, float* dst, int32_t cropW, int32_t type);

class ROIExecutor : public hpc::mvrwrapper::Executor {
 public:
  void forward() override;

  hpc::mvrwrapper::Tensor* input = nullptr;
  hpc::mvrwrapper::Tensor* output = nullptr;
  hpc::mvrwrapper::Tensor* centers = nullptr;
  hpc::mvrwrapper::Tensor* residuals = nullptr;
  bool hasResiduals = false;
  bool fixedCenters = false;
  int32_t crop_w = 0, crop_h = 0, type = 0;
  std::vector<float> center_x, center_y;
  std::vector<ROIWindow> windows;
};

class ROI : public hpc::mvrwrapper::Layer {
 public:
  void reshape() override;
  void check() override;
  hpc::mvrwrapper::Executor* createExecutor(hpc::mvrwrapper::Executor* existing) override;

  std::vector<float> center_x, center_y;
};
