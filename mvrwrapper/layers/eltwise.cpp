#include "mvrwrapper/layers/eltwise.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_eltwise.h"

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
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(*bottoms[0]);
}

void EltwiseX86_ARM::check() {
  auto* p = static_cast<EltwiseParameterBase*>(param);
  for (const Tensor* b : bottoms)
    MVR_REQUIRE(kEltwiseCpuUnit, b->elementCount() == bottoms[0]->elementCount() && b->dataType() == bottoms[0]->dataType(),
                MVR_MISMATCHED_DIMENSIONS);
  MVR_REQUIRE(kEltwiseCpuUnit, p->coefficients.elementCount() >= bottoms.size(), MVR_MISMATCHED_DIMENSIONS);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kEltwiseCpuUnit, mvr_eltwise_workspace_size(param->context, p->operation, nullptr, &bottoms[0]->desc,
                                                        nullptr, &bytes));
  workspaceSize = bytes;
}

void EltwiseExecutorX86_ARM::forward() {
  if (bottomDesc->data_type == MVR_UINT8) MVR_CHECK_STATUS(kEltwiseCpuUnit, mvr_unsupported());
  if (slopes != nullptr) {
    MVR_CHECK_STATUS(kEltwiseCpuUnit, mvr_eltwise_prelu_forward(context, operation, count, coefficients, &kOne,
                                                                bottomDesc, bottomData.data(), &kZero, slopes,
                                                                topData, workspace));
    return;
  }
  const auto run = rectify ? mvr_eltwise_relu_forward : mvr_eltwise_forward;
  MVR_CHECK_STATUS(kEltwiseCpuUnit, run(context, operation, count, coefficients, &kOne, bottomDesc, bottomData.data(),
                                        &kZero, nullptr, topData, workspace));
}

bool EltwiseX86_ARM::takeRectifier(const Tensor* slopes) {
  // Slopes go by the output's channels: one per channel, floats.
  if (slopes != nullptr && (bottoms.empty() || slopes->dataType() != FLOAT32 ||
                            slopes->elementCount() != bottoms[0]->dim(2) || bottoms[0]->dataType() != FLOAT32))
    return false;
  rectify_ = true;
  slopes_ = slopes;
  return true;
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
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
