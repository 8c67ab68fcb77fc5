// The CPU backend's region layers. ROIPooling and ROIAlignPooling hand the
// pooling to the kernel library; the others compute on the calling thread.
// Every own executor reads FLOAT32 data (the layers refuse other types at
// check) and caches data pointers, so createExecutor runs again after the
// tensors' memory changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {

// What the pooling executors share: features (C, H, W, N), regions and top.
struct RegionPoolingData {
  const float* features = nullptr;
  size_t channels = 0, height = 0, width = 0, images = 0;
  const float* regions = nullptr;
  size_t regionCount = 0;
  size_t regionValues = 0;  // distance between two region records
  float* top = nullptr;
  size_t topCount = 0;
};

class ROIPoolingParameterX86_ARM : public ROIPoolingParameterBase {};

class ROIPoolingX86_ARM : public ROIPoolingBase {
 public:
  ~ROIPoolingX86_ARM() override;
  void bindData() override;
  void check() override;
  Executor* createExecutor(Executor* existing) override;
  Memory* indexMemory = nullptr;
};

class ROIPoolingExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_roi_pooling_param* kernelParam = nullptr;
  const Tensor* features = nullptr;
  const float* featureData = nullptr;
  const Tensor* regionsView = nullptr;
  const float* regionData = nullptr;
  const Tensor* top = nullptr;
  float* topData = nullptr;
  float* workspace = nullptr;
  int32_t* indices = nullptr;
};

class ROIAlignParameterX86_ARM : public ROIAlignParameterBase {};

class ROIAlignX86_ARM : public ROIAlignBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

// The largest value of the bilinear interpolant over each bin.
template <typename T>
class ROIAlignExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  RegionPoolingData data;
  int32_t pooledH = 0, pooledW = 0;
  float spatialScale = 0.0f;
};

class ROIAlignPoolingParameterX86_ARM : public ROIAlignPoolingParameterBase {};

class ROIAlignPoolingX86_ARM : public ROIAlignPoolingBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class ROIAlignPoolingExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const Tensor* features = nullptr;
  RegionPoolingData data;
  uint64_t pooledH = 0, pooledW = 0;
  float spatialScale = 0.0f;
  int32_t sampleNum = 0;
};

class ROIAlignPoolingPodParameterX86_ARM : public ROIAlignPoolingPodParameterBase {};

class ROIAlignPoolingPodX86_ARM : public ROIAlignPoolingPodBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

// Averages of bilinear samples on a grid per bin.
class ROIAlignPoolingPodExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  RegionPoolingData data;
  uint64_t pooledH = 0, pooledW = 0;
  float spatialScale = 0.0f;
  int32_t sampleNum = 0;
};

class ROIMaskPoolingParameterX86_ARM : public ROIMaskPoolingParameterBase {};

class ROIMaskPoolingX86_ARM : public ROIMaskPoolingBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

// Maximum pooling over a scaled (optionally halved) region with an inner
// rectangle counted as 0.
class ROIMaskPoolingExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  RegionPoolingData data;
  int32_t pooledH = 0, pooledW = 0, halfPart = 0;
  float spatialScale = 0.0f, roiScale = 0.0f, maskScale = 0.0f;
};

class PSROIPoolingParameterX86_ARM : public PSROIPoolingParameterBase {};

class PSROIPoolingX86_ARM : public PSROIPoolingBase {
 public:
  // Sets workspaceSize: the channel map (4 bytes per top value) and one
  // 24-byte record per bin.
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

// Position-sensitive average pooling; the input channel of every output
// value goes to the workspace.
class PSROIPoolingExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_psroi_pooling_param* kernelParam = nullptr;
  RegionPoolingData data;
  void* workspace = nullptr;
};

class PSROIAlignPoolingParameterX86_ARM : public PSROIAlignPoolingParameterBase {};

class PSROIAlignPoolingX86_ARM : public PSROIAlignPoolingBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

// Position-sensitive average of interior bilinear samples.
class PSROIAlignPoolingExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  RegionPoolingData data;
  int32_t outputDim = 0, groupSize = 0, sampleNum = 0;
  float spatialScale = 0.0f;
};

class ROITransformParameterX86_ARM : public ROITransformParameterBase {};

class ROITransformX86_ARM : public ROITransformBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

// Points of a pooled grid mapped back into their region of the image.
class ROITransformExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const float* points = nullptr;
  size_t sets = 0, pointValues = 0, setStride = 0;
  const float* rects = nullptr;
  float* top = nullptr;
  int64_t pooledW = 0, pooledH = 0;
};

class AlignmentToRoiParameterX86_ARM : public AlignmentToRoiParameterBase {};

class AlignmentToRoiX86_ARM : public AlignmentToRoiBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

// Mouth and eye regions of 106 face landmarks.
template <typename T>
class AlignmentToRoiExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const float* landmarks = nullptr;
  size_t faces = 0, faceStride = 0;
  float* tops[3] = {nullptr, nullptr, nullptr};
  size_t rowStride[3] = {0, 0, 0};
  float mouthScale = 0.0f, eyeScale = 0.0f;
  int32_t maxWidth = 0, maxHeight = 0;
};

}  // namespace mvrwrapper
}  // namespace hpc
