#include "mvrwrapper/layers/eltwise.h"

#include <cmath>

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_eltwise.h"
#include "mvrwrapper/layers/kernel_scalars.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kEltwiseParamUnit = "mvrwrapper/parameters/eltwise_base_param";
constexpr const char* kEltwiseLayerUnit = "mvrwrapper/layers/eltwise_base";
constexpr const char* kEltwiseCpuUnit = "mvrwrapper/x86_arm/layers/eltwise_x86_arm";

}  // namespace

void EltwiseParameterBase::allocWeights() { allocWeightTensor(coefficients); }

void EltwiseParameterBase::storeCoefficients(const std::vector<float>& values) {
  coefficients.reshape(values.size());
  coefficients.allocMemory();
  coefficients.setFloatMemoryData(values.data());
}

void EltwiseParameterBase::readFromText(PrototxtNode layer) {
  const size_t n = layer.count("bottom");
  topDataType.clear();
  layer.getString("top_data_type", topDataType);
  std::vector<float> coeff(n, 1.0f);
  PrototxtNode p;
  layer.getChild("eltwise_param", p);
  std::string op = "SUM";
  p.getString("operation", op);
  if (op == "SUM") {
    const size_t m = p.count("coeff");
    if (m > 0 && m != n) MVR_LOG(kEltwiseParamUnit, "Eltwise layer takes one coefficient per bottom.\n");
    for (size_t i = 0; i < n && i < m; ++i) p.getFloat("coeff", i, coeff[i]);
    operation = 1;
  } else if (op == "MAX") {
    operation = 0;
  } else if (op == "PROD") {
    operation = 2;
  } else {
    MVR_LOG(kEltwiseParamUnit, "Unsupported eltwise operation mode.\n");
    operation = 1;
  }
  storeCoefficients(coeff);
}

void EltwiseParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const size_t n = static_cast<size_t>(layer.bottom_size());
  topDataType = layer.top_data_type();
  std::vector<float> coeff(n, 1.0f);
  const caffe::EltwiseParameter& p = layer.eltwise_param();
  switch (p.operation()) {
    case caffe::EltwiseParameter::PROD: operation = 2; break;
    case caffe::EltwiseParameter::MAX: operation = 0; break;
    case caffe::EltwiseParameter::SUM: {
      operation = 1;
      const size_t m = static_cast<size_t>(p.coeff_size());
      if (m > 0 && m != n) MVR_LOG(kEltwiseParamUnit, "Eltwise layer takes one coefficient per bottom.\n");
      for (size_t i = 0; i < n && i < m; ++i) coeff[i] = p.coeff(static_cast<int>(i));
      break;
    }
    default:
      MVR_LOG(kEltwiseParamUnit, "Eltwise operation mode: %d is not suppored.\n", static_cast<int>(p.operation()));
      operation = 1;
  }
  storeCoefficients(coeff);
}

void EltwiseParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kEltwiseParamUnit, bottoms, 1, kAnyCount, tops, 1, 1);
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(*bottoms[0]);
}

void EltwiseBase::reshape() {
  MVR_REQUIRE_COUNTS(kEltwiseLayerUnit, bottoms, 1, kAnyCount, tops, 1, 1);
  // A bottom read in place of its padded copy has fewer channels.
  const Tensor* shape = padded_ == 0 ? bottoms[1] : bottoms[0];
  if (tops[0] != shape) tops[0]->copyShapeFrom(*shape);
}

void EltwiseX86_ARM::check() {
  auto* p = static_cast<EltwiseParameterBase*>(param);
  if (padded_ >= 0) {
    // The source of a padded copy: the planes of the other bottom's first
    // channels, image by image.
    const Tensor& s = *bottoms[padded_];
    const Tensor& full = *bottoms[1 - padded_];
    MVR_REQUIRE(kEltwiseCpuUnit,
                full.elementCount() == copy_->elementCount() && s.desc.ndims <= 4 &&
                    full.desc.ndims <= 4 && s.dataType() == FLOAT32 && full.dataType() == FLOAT32 &&
                    s.desc.order == MVR_ORDER_PLANAR && full.desc.order == MVR_ORDER_PLANAR &&
                    s.dim(0) == full.dim(0) && s.dim(1) == full.dim(1) && s.dim(2) <= full.dim(2) &&
                    s.dim(3) == full.dim(3),
                MVR_MISMATCHED_DIMENSIONS);
  } else {
    for (const Tensor* b : bottoms)
      MVR_REQUIRE(kEltwiseCpuUnit,
                  b->elementCount() == bottoms[0]->elementCount() &&
                      b->dataType() == bottoms[0]->dataType(),
                  MVR_MISMATCHED_DIMENSIONS);
  }
  MVR_REQUIRE(kEltwiseCpuUnit, p->coefficients.elementCount() >= bottoms.size(), MVR_MISMATCHED_DIMENSIONS);
  size_t bytes = 0;
  const Tensor* full = padded_ == 0 ? bottoms[1] : bottoms[0];
  MVR_CHECK_STATUS(kEltwiseCpuUnit,
                   mvr_eltwise_workspace_size(param->context, p->operation, nullptr, &full->desc,
                                              nullptr, &bytes));
  workspaceSize = bytes;
}

void EltwiseExecutorX86_ARM::run(const mvr_tensor_desc* desc, int32_t n, const float* coeffs,
                                 const float* const* inputs, const float* channelSlopes,
                                 float* out) {
  if (channelSlopes != nullptr) {
    MVR_CHECK_STATUS(kEltwiseCpuUnit,
                     mvr_eltwise_prelu_forward(context, operation, n, coeffs, &kOne, desc, inputs,
                                               &kZero, channelSlopes, out, workspace));
    return;
  }
  const auto kernel = rectify ? mvr_eltwise_relu_forward : mvr_eltwise_forward;
  MVR_CHECK_STATUS(kEltwiseCpuUnit, kernel(context, operation, n, coeffs, &kOne, desc, inputs,
                                           &kZero, nullptr, out, workspace));
}

void EltwiseExecutorX86_ARM::forward() {
  if (skip) return;
  if (bottomDesc->data_type == MVR_UINT8) MVR_CHECK_STATUS(kEltwiseCpuUnit, mvr_unsupported());
  if (gate >= 0) {
    MVR_CHECK_STATUS(kEltwiseCpuUnit,
                     mvr_clipped_gate_forward(context, &gateMap, topDesc, bottomData[0], topData));
    return;
  }
  if (padded < 0) {
    run(bottomDesc, count, coefficients, bottomData.data(), slopes, topData);
    return;
  }
  // Image by image: the channels both bottoms have, then the rest of the
  // other bottom alone. There the copy's zeros would add 0 x its
  // coefficient, a zero (the coefficient is finite) that leaves the other
  // term's sum from +0 as it is.
  const mvr_tensor_desc& d = *topDesc;
  const size_t plane = size_t(d.dims[0]) * d.dims[1], channels = d.dims[2];
  const size_t rest = channels - paddedChannels;
  mvr_tensor_desc both{}, alone{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, d.dims[0], d.dims[1], paddedChannels, 1, &both);
  mvr_tensor_desc_init_4d(MVR_FLOAT32, d.dims[0], d.dims[1], rest, 1, &alone);
  const int full = 1 - padded;
  for (size_t n = 0; n < d.dims[3]; ++n) {
    float* out = topData + n * channels * plane;
    const float* inputs[2];
    inputs[full] = bottomData[full] + n * channels * plane;
    inputs[padded] = bottomData[padded] + n * paddedChannels * plane;
    if (paddedChannels > 0) run(&both, 2, coefficients, inputs, slopes, out);
    if (rest == 0) continue;
    const float* others[1] = {inputs[full] + paddedChannels * plane};
    run(&alone, 1, coefficients + full, others,
        slopes != nullptr ? slopes + paddedChannels : nullptr, out + paddedChannels * plane);
  }
}

bool EltwiseX86_ARM::takeRectifier(const Tensor* slopes) {
  if (gate_ >= 0) return false;
  // Slopes go by the output's channels: one per channel, floats.
  const Tensor* full = padded_ == 0 ? bottoms[1] : bottoms.empty() ? nullptr : bottoms[0];
  if (slopes != nullptr && (full == nullptr || slopes->dataType() != FLOAT32 ||
                            slopes->elementCount() != full->dim(2) || full->dataType() != FLOAT32))
    return false;
  rectify_ = true;
  slopes_ = slopes;
  return true;
}

bool EltwiseX86_ARM::takePaddedOperand(size_t index, Tensor* source) {
  const auto* p = static_cast<const EltwiseParameterBase*>(param);
  if (p == nullptr || p->operation != 1 || bottoms.size() != 2 || index > 1 || padded_ >= 0 ||
      source == nullptr || tops[0] == bottoms[index] || tops[0] == source ||
      source->dataType() != FLOAT32 || bottoms[1 - index]->dataType() != FLOAT32 ||
      p->coefficients.dataType() != FLOAT32 || p->coefficients.elementCount() < 2)
    return false;
  const float* c = static_cast<const float*>(p->coefficients.getDataPtr());
  if (c == nullptr || !std::isfinite(c[index])) return false;
  copy_ = bottoms[index];
  bottoms[index] = source;
  padded_ = static_cast<int>(index);
  return true;
}

bool EltwiseX86_ARM::writeOver(size_t index) {
  if (index >= bottoms.size() || static_cast<int>(index) == padded_ || overwritten_ >= 0 ||
      tops.size() != 1 || tops[0] == bottoms[index] || bottoms[index]->dataType() != FLOAT32 ||
      tops[0]->dataType() != FLOAT32 || bottoms[index]->isRawPtr())
    return false;
  overwritten_ = static_cast<int>(index);
  return true;
}

bool EltwiseX86_ARM::takeClippedGate(size_t index, Tensor* source, const float* affine) {
  const auto* p = static_cast<const EltwiseParameterBase*>(param);
  if (p == nullptr || p->operation != 2 || bottoms.size() != 2 || tops.size() != 1 || index > 1 ||
      gate_ >= 0 || padded_ >= 0 || overwritten_ >= 0 || rectify_ || source == nullptr ||
      tops[0] == bottoms[0] || tops[0] == bottoms[1] || source->dataType() != FLOAT32 ||
      tops[0]->dataType() != FLOAT32)
    return false;
  bottoms[0] = bottoms[1] = source;
  gate_ = static_cast<int>(index);
  gateMap_ = {affine[0], affine[1], affine[2], affine[3], index == 0 ? 1 : 0};
  return true;
}

bool EltwiseX86_ARM::sumOperand(size_t index, Operand* out) const {
  const auto* p = static_cast<const EltwiseParameterBase*>(param);
  if (p == nullptr || p->operation != 1 || bottoms.size() != 2 || index > 1 ||
      overwritten_ != static_cast<int>(index) || p->coefficients.dataType() != FLOAT32 ||
      p->coefficients.elementCount() < 2)
    return false;
  const float* c = static_cast<const float*>(p->coefficients.getDataPtr());
  const Tensor* other = bottoms[1 - index];
  if (c == nullptr || c[0] != 1.0f || c[1] != 1.0f || other->dataType() != FLOAT32 ||
      other->desc.order != MVR_ORDER_PLANAR || bottoms[index]->desc.order != MVR_ORDER_PLANAR)
    return false;
  out->other = other;
  out->otherFirst = index == 1;
  out->rectify = rectify_ && slopes_ == nullptr;
  out->slopes = slopes_;
  return true;
}

void EltwiseX86_ARM::bindData() {
  if (overwritten_ >= 0) shareMemory(*tops[0], *bottoms[overwritten_]);
}

Executor* EltwiseX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<EltwiseParameterBase*>(param);
  auto* e = reuseOrMake<EltwiseExecutorX86_ARM>(existing);
  e->context = param->context;
  e->operation = p->operation;
  e->count = static_cast<int32_t>(bottoms.size());
  e->coefficients = floatData(&p->coefficients);
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData.resize(bottoms.size());
  e->bottoms.resize(bottoms.size());
  for (size_t i = 0; i < bottoms.size(); ++i) {
    e->bottomData[i] = floatData(bottoms[i]);
    e->bottoms[i] = bottoms[i];
  }
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  e->rectify = rectify_;
  e->slopes = slopes_ != nullptr ? floatData(slopes_) : nullptr;
  e->padded = padded_;
  e->paddedChannels = padded_ >= 0 ? bottoms[padded_]->dim(2) : 0;
  e->skip = summed_;
  e->gate = gate_;
  e->gateMap = gateMap_;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
