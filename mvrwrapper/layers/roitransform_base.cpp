// "ROITransform": the pooled grid size; the top has the points' shape.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoitransformBaseParamUnit[] = "mvrwrapper/parameters/roitransform_base_param";
constexpr char kRoitransformBaseLayerUnit[] = "mvrwrapper/layers/roitransform_base";

void roiTransformShape(const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops, const char* unit) {
  requireRegionBottoms(bottoms, tops, unit);
  // The points keep their shape through this layer. The rectangles are only counted against
  // dimension 3 of the points.
  const Tensor& points = *bottoms[0];
  const Tensor& rects = *bottoms[1];
  if (rects.dim(2) != 4) MVR_LOG(unit, "The size of rects 4, but actually it is %zu\n", rects.dim(2));
  // One rectangle of four values per point set.
  if (rects.elementCount() / 4 < points.dim(3)) {
    // The integer division counts whole rectangles: for 10 point sets, 36 values give 9 rectangles
    // and are refused, while 40 give 10 and pass. Extra rectangles are accepted.
    MVR_LOG(unit, "%zu point sets need %zu rectangle values, but there are %zu.\n", points.dim(3),
            points.dim(3) * 4, rects.elementCount());
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  // An in-place top already has the points' shape. inferShapes has ruled that case out by now, but
  // reshape makes no such demand, so the test matters there.
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(points);
}

}  // namespace

void ROITransformParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ROITransformParameter& m = layer.roi_transform_param();
  roi_pooled_w = m.roi_pooled_w();
  roi_pooled_h = m.roi_pooled_h();
  requirePositiveSizes(roi_pooled_w, roi_pooled_h, kRoitransformBaseParamUnit);
}

void ROITransformParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("roi_transform_param", node);
  // getUInt fills unsigned locals, which are then copied to the members. A size missing from the
  // text stays 0 and is left to requirePositiveSizes.
  unsigned w = 0, h = 0;
  node.getUInt("roi_pooled_h", h);
  node.getUInt("roi_pooled_w", w);
  roi_pooled_w = w;
  roi_pooled_h = h;
  requirePositiveSizes(roi_pooled_w, roi_pooled_h, kRoitransformBaseParamUnit);
}

void ROITransformParameterBase::inferShapes() {
  requireOutOfPlace(*this, kRoitransformBaseParamUnit, __LINE__);
  roiTransformShape(tensorList(bottoms), tensorList(tops), kRoitransformBaseParamUnit);
}

void ROITransformBase::reshape() { roiTransformShape(bottoms, tops, kRoitransformBaseLayerUnit); }

}  // namespace mvrwrapper
}  // namespace hpc
