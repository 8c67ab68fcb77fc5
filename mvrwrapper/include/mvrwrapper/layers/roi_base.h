// Backend-independent classes of the region operators: pooling of image
// regions of a feature map (max, align, position-sensitive, masked), the
// mapping of pooled points back into the image, and the mouth and eye
// regions of face landmarks. Region records are (batch index, x1, y1, x2,
// y2) along d2, one region per d3 index.
#pragma once

#include <cstdint>
#include <vector>

#include "mvr_roi_pooling_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/layers/tensor_list.h"

namespace hpc {
namespace mvrwrapper {

class ROIPoolingParameterBase : public LayerParameter {
 public:
  ROIPoolingParameterBase();
  ~ROIPoolingParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_roi_pooling_param* kernelParam = nullptr;
};

class ROIPoolingBase : public Layer {
 public:
  void reshape() override;
  Tensor regionsView;  // (values per region, R) over bottom 1
};

class ROIAlignParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t pooled_h = 0;
  int32_t pooled_w = 0;
  float spatial_scale = 0.0f;
};

class ROIAlignBase : public Layer {
 public:
  void reshape() override;
};

class ROIAlignPoolingParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  uint64_t pooled_w = 0;
  uint64_t pooled_h = 0;
  float spatial_scale = 0.0f;
  int32_t sample_num = 0;
};

class ROIAlignPoolingBase : public Layer {
 public:
  void reshape() override;
};

class ROIAlignPoolingPodParameterBase : public ROIAlignPoolingParameterBase {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
};

class ROIAlignPoolingPodBase : public Layer {
 public:
  void reshape() override;
};

class ROIMaskPoolingParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t pooled_h = 0;
  int32_t pooled_w = 0;
  int32_t half_part = 0;
  float spatial_scale = 0.0f;
  float roi_scale = 0.0f;
  float mask_scale = 0.0f;
};

class ROIMaskPoolingBase : public Layer {
 public:
  void reshape() override;
};

class PSROIPoolingParameterBase : public LayerParameter {
 public:
  PSROIPoolingParameterBase();
  ~PSROIPoolingParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_psroi_pooling_param* kernelParam = nullptr;
  int64_t output_dim = 0;
  int64_t group_size = 0;
  float spatial_scale = 0.0f;
  float roi_scale = 0.0f;

 private:
  void init();
};

class PSROIPoolingBase : public Layer {
 public:
  void reshape() override;
};

class PSROIAlignPoolingParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  float spatial_scale = 0.0f;
  int32_t output_dim = 0;
  int32_t group_size = 0;
  int32_t sample_num = 0;
};

class PSROIAlignPoolingBase : public Layer {
 public:
  void reshape() override;
};

class ROITransformParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int64_t roi_pooled_w = 0;
  int64_t roi_pooled_h = 0;
};

class ROITransformBase : public Layer {
 public:
  void reshape() override;
};

class AlignmentToRoiParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  float mouth_scale = 0.0f;
  float eye_scale = 0.0f;
  int32_t max_width = 0;
  int32_t max_height = 0;
};

class AlignmentToRoiBase : public Layer {
 public:
  void reshape() override;
};

// Checks shared by the region types; each logs and throws check_error(7).
// A layer needs bottom 0 (features) and bottom 1 (regions) and one top.
void requireRegionBottoms(const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops,
                          const char* unit);
// Regions of fewer than `minimum` values would be read past their end.
void requireRegionValues(size_t values, size_t minimum, const char* unit);
// Pooled or group sizes below 1 make empty or infinite bins.
void requirePositiveSizes(int64_t w, int64_t h, const char* unit);
// The checks of a pooling type whose top is (pooled_w, pooled_h, C, R):
// both bottoms, at least `minValues` per region record, then the top's shape.
void pooledRegionShape(const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops, size_t pooledW,
                       size_t pooledH, bool wholeRecord, size_t minValues, const char* unit);
// Feature maps of fewer than output_dim x group^2 channels would be indexed
// past their end by the position-sensitive types.
void requirePositionChannels(size_t channels, int64_t outputDim, int64_t group, const char* unit);
// Values of one region record: d2, or d0 x d1 x d2 for the types that read
// the whole record.
inline size_t regionValues(const Tensor& regions, bool wholeRecord) {
  return wholeRecord ? regions.dim(0) * regions.dim(1) * regions.dim(2) : regions.dim(2);
}

}  // namespace mvrwrapper
}  // namespace hpc
