/*
 * Reads the pooled region size of the layer and gives the top the shape of the first bottom. The
 * second bottom holds rectangles, and parameter and layer share shapeMainTransformTop.
 */
#include "mvrwrapper/layers/maintransform_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kMaintransformBaseUnit = "mvrwrapper/parameters/maintransform_base_param";
}  // namespace

void MainTransformParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::MainTransformParameter& m = layer.main_transform_param();
  roi_pooled_h = static_cast<uint64_t>(static_cast<int64_t>(m.roi_pooled_h()));
  roi_pooled_w = static_cast<uint64_t>(static_cast<int64_t>(m.roi_pooled_w()));
}

void MainTransformParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "main_transform_param");
  p.getUInt64("roi_pooled_h", roi_pooled_h);
  p.getUInt64("roi_pooled_w", roi_pooled_w);
}

// A template so that the parameter's and the layer's lists of different pointer types use the same
// rule.
template <class List>
void shapeMainTransformTop(const List& list, Tensor& top) {
  if (list.size() < 2) throwCheckError(kMaintransformBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  // A rectangle is expected to have 4 values along dim(2). Another count is logged and shaping
  // goes on.
  if (list[1]->dim(2) != 4) MVR_LOG(kMaintransformBaseUnit, "The size of rects 4, but actually it is %zu", list[1]->dim(2));
  if (&top != list[0]) top.copyShapeFrom(*list[0]);
}

void MainTransformParameterBase::inferShapes() {
  // Refuses a top that is also a bottom before any shape is written.
  requireOutOfPlace(*this, kMaintransformBaseUnit, __LINE__);
  if (!tops.empty()) shapeMainTransformTop(bottoms, *tops[0]);
}

void MainTransformBase::reshape() {
  if (!tops.empty()) shapeMainTransformTop(bottoms, *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
