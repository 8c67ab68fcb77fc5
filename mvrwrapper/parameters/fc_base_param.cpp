#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/parameters/conv_settings.h"
#include "mvrwrapper/layers/fc_base.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kFcBaseParamUnit = "mvrwrapper/parameters/fc_base_param";

}  // namespace

void FCParameterBase::allocWeights() {
  allocWeightTensor(weights);
  allocWeightTensor(bias);
}

void FCParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("inner_product_param", node);
  num_output = 0;
  readConvSize(node, "num_output", num_output, kFcBaseParamUnit);
  axis = 1;
  node.getInt("axis", axis);
  bias_term = true;
  node.getBool("bias_term", bias_term);
}

void FCParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::InnerProductParameter& p = layer.inner_product_param();
  num_output = checkedConvSize(p.num_output(), kFcBaseParamUnit);
  axis = p.axis();
  bias_term = p.bias_term();
}

void FCParameterBase::shapeTop(const Tensor& bottom, Tensor& top, const char* unit) const {
  const size_t n = bottom.dim(3), out = static_cast<size_t>(num_output);
  switch (axis) {
    case 1:
      top.reshape(1, 1, out, n);
      return;
    case 2:
      top.reshape(1, out, 1, n);
      return;
    case 3:
      top.reshape(out, 1, 1, n);
      return;
    default:
      logLine(stderr, unit, __LINE__, "Invalid axis number: %d\n", axis);
  }
}

void FCParameterBase::inferShapes() {
  if (bottoms.empty() || tops.empty()) throwCheckError(kFcBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  const Tensor& bottom = *bottoms[0];
  requireKernelRange(bottom, kFcBaseParamUnit, __LINE__);
  weights.reshape(bottom.dim(0) * bottom.dim(1) * bottom.dim(2), static_cast<size_t>(num_output));
  bias.reshape(static_cast<size_t>(num_output), 1);
  shapeTop(bottom, *tops[0], kFcBaseParamUnit);
  // Memory only for weights the load holds (shape faults are reported first).
  requireGivenWeights(kFcBaseParamUnit, __LINE__);
  weights.allocMemory();
  bias.allocMemory();
}

size_t FCParameterBase::weightByteSize() {
  return weightAndBiasCount(weights, bias, bias_term);
}

void FCParameterBase::setWeights(const void* data) { setWeightsAndBias(weights, bias, bias_term, data); }

void FCBase::reshape() {
  const auto* p = dynamic_cast<const FCParameterBase*>(param);
  if (p == nullptr || bottoms.empty() || tops.empty())
    throwCheckError("mvrwrapper/layers/fc_base", __LINE__, MVR_INVALID_ARGUMENTS);
  p->shapeTop(*bottoms[0], *tops[0], "mvrwrapper/layers/fc_base");
}

}  // namespace mvrwrapper
}  // namespace hpc
