#include "mvrwrapper/layers/argmax_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kArgmaxBaseParamUnit = "mvrwrapper/parameters/argmax_base_param";
constexpr const char* kArgmaxBaseLayerUnit = "mvrwrapper/layers/argmax_base";
}  // namespace

void ArgMaxParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ArgMaxParameter& m = layer.argmax_param();
  out_max_val = m.out_max_val();
  top_k = m.top_k();
  has_axis = m.has_axis();
  axis = m.axis() < 0 ? m.axis() + 4 : m.axis();
}

void ArgMaxParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "argmax_param");
  p.getBool("out_max_val", out_max_val);
  uint64_t k = 1;
  p.getUInt64("top_k", k);
  top_k = static_cast<size_t>(k);
  int32_t a = 0;
  if (p.getInt("axis", a)) {
    has_axis = true;
    axis = a < 0 ? a + 4 : a;
  }
}

size_t ArgMaxParameterBase::rankedExtent(const Tensor& bottom) const {
  if (has_axis) return bottom.dim(3 - axis);
  return bottom.dim(0) * bottom.dim(1) * bottom.dim(2);
}

void ArgMaxParameterBase::shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const {
  if (!has_axis) {
    top.reshape(1, top_k, out_max_val ? 2 : 1, bottom.dim(3));
    return;
  }
  if (axis < 0 || axis > 3) {
    logLine(stderr, unit, __LINE__, "after canonical axis must be a value from [0, 4). But actually it is %d.\n",
            axis);
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  size_t dims[4] = {bottom.dim(0), bottom.dim(1), bottom.dim(2), bottom.dim(3)};
  dims[3 - axis] = top_k;
  top.reshape(dims);
}

void ArgMaxParameterBase::inferShapes() {
  if (bottoms.empty() || tops.empty()) return;
  if (top_k == 0) MVR_LOG(kArgmaxBaseParamUnit, "top_k must not be less than 1, but which is: %zu\n", top_k);
  shapeTop(*bottoms[0], *tops[0], kArgmaxBaseParamUnit);
}

void ArgMaxBase::reshape() {
  if (bottoms.empty() || tops.empty()) return;
  const auto* p = static_cast<const ArgMaxParameterBase*>(param);
  p->shapeTop(*bottoms[0], *tops[0], kArgmaxBaseLayerUnit);
  if (p->rankedExtent(*bottoms[0]) < p->top_k) {
    if (p->has_axis)
      MVR_LOG(kArgmaxBaseLayerUnit, "top_k must be less than or equal to the dimension of the axis.\n");
    else
      MVR_LOG(kArgmaxBaseLayerUnit,
              "top_k must be less than or equal to the dimension of the flattened bottom blob per instance.\n");
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
