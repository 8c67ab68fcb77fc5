// "ROIMaskPooling": pooled sizes, half selection, region and mask scales, and
// the (pooled_w, pooled_h, C, R) top.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoimaskpoolingBaseParamUnit[] = "mvrwrapper/parameters/roimaskpooling_base_param";
constexpr char kRoimaskpoolingBaseLayerUnit[] = "mvrwrapper/layers/roimaskpooling_base";

void pooledShape(const ROIMaskPoolingParameterBase& p, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops,
                 const char* unit) {
  // The sizes are ints cast to size_t, so a negative one would wrap to a huge dimension. Both
  // readers therefore call requirePositiveSizes before any shape is worked out.
  pooledRegionShape(bottoms, tops, static_cast<size_t>(p.pooled_w), static_cast<size_t>(p.pooled_h), true, 5, unit);
}

}  // namespace

void ROIMaskPoolingParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ROIMaskPoolingParameter& m = layer.roi_mask_pooling_param();
  pooled_h = m.pooled_h();
  pooled_w = m.pooled_w();
  half_part = m.half_part();
  spatial_scale = m.spatial_scale();
  roi_scale = m.roi_scale();
  mask_scale = m.mask_scale();
  requirePositiveSizes(pooled_w, pooled_h, kRoimaskpoolingBaseParamUnit);
}

void ROIMaskPoolingParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("roi_mask_pooling_param", node);
  // The sizes start at 0, so a text that leaves one out brings that 0 to requirePositiveSizes
  // below instead of a stale value from an earlier read.
  pooled_h = 0;
  pooled_w = 0;
  half_part = 0;
  spatial_scale = 1.0f;
  roi_scale = 1.0f;
  mask_scale = 0.0f;
  node.getInt("pooled_h", pooled_h);
  node.getInt("pooled_w", pooled_w);
  node.getInt("half_part", half_part);
  node.getFloat("spatial_scale", spatial_scale);
  node.getFloat("roi_scale", roi_scale);
  node.getFloat("mask_scale", mask_scale);
  requirePositiveSizes(pooled_w, pooled_h, kRoimaskpoolingBaseParamUnit);
}

void ROIMaskPoolingParameterBase::inferShapes() {
  // Goes first because pooledShape reshapes the top; if the top were also a bottom, its input
  // shape would be lost.
  requireOutOfPlace(*this, kRoimaskpoolingBaseParamUnit, __LINE__);
  pooledShape(*this, tensorList(bottoms), tensorList(tops), kRoimaskpoolingBaseParamUnit);
}

// Goes through the same helper as inferShapes, so both passes derive the top by one rule. Only the
// unit string differs, which tells the two apart in errors.
void ROIMaskPoolingBase::reshape() {
  pooledShape(*static_cast<ROIMaskPoolingParameterBase*>(param), bottoms, tops, kRoimaskpoolingBaseLayerUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
