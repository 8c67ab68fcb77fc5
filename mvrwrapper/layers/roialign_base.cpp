// "ROIAlign": pooled sizes and scale, and the (pooled_w, pooled_h, C, R) top.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoialignBaseParamUnit[] = "mvrwrapper/parameters/roialign_base_param";
constexpr char kRoialignBaseLayerUnit[] = "mvrwrapper/layers/roialign_base";

// Asks for at least 5 values per region and has them counted over the whole record.
void pooledShape(const ROIAlignParameterBase& p, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops,
                 const char* unit) {
  pooledRegionShape(bottoms, tops, static_cast<size_t>(p.pooled_w), static_cast<size_t>(p.pooled_h), true, 5, unit);
}

}  // namespace

void ROIAlignParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ROIAlignParameter& m = layer.roi_align_param();
  pooled_h = static_cast<int32_t>(m.pooled_h());
  pooled_w = static_cast<int32_t>(m.pooled_w());
  spatial_scale = m.spatial_scale();
  // Tests the stored fields, after the casts, so a size that the narrowing turned negative is
  // refused as well.
  requirePositiveSizes(pooled_w, pooled_h, kRoialignBaseParamUnit);
}

void ROIAlignParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("roi_align_param", node);
  // Starting from 0 makes a missing size fail the check below, while a missing scale means 1.
  pooled_h = 0;
  pooled_w = 0;
  spatial_scale = 1.0f;
  node.getInt("pooled_h", pooled_h);
  node.getInt("pooled_w", pooled_w);
  node.getFloat("spatial_scale", spatial_scale);
  requirePositiveSizes(pooled_w, pooled_h, kRoialignBaseParamUnit);
}

// The two count messages do not stop anything. Fewer than two bottoms or no top is refused further
// on in requireRegionBottoms; a third bottom is logged and otherwise ignored.
void ROIAlignParameterBase::inferShapes() {
  if (bottoms.size() != 2) MVR_LOG(kRoialignBaseParamUnit, "ROIAlign: The number of bottoms must be 2\n");
  if (tops.size() != 1) MVR_LOG(kRoialignBaseParamUnit, "ROIAlign: The number of tops must be 1\n");
  // Comes before pooledShape, which reshapes the top: if that were also a bottom, its input shape
  // would be lost.
  requireOutOfPlace(*this, kRoialignBaseParamUnit, __LINE__);
  pooledShape(*this, tensorList(bottoms), tensorList(tops), kRoialignBaseParamUnit);
}

// Takes the same path as inferShapes but without the count messages and the in-place test.
void ROIAlignBase::reshape() {
  pooledShape(*static_cast<ROIAlignParameterBase*>(param), bottoms, tops, kRoialignBaseLayerUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
