/*
 * Runs three rectifiers, ReLU, ReLU6 and PReLU, whose tops have the shape of their bottoms. The
 * parameter objects own the slope tensor; the layers set shapes, and createExecutor records raw
 * pointers to descriptors and data that forward() hands to the kernel. PReLU goes through the same
 * capture as ReLU with another mode. A folded layer does no arithmetic of its own: bindData makes
 * the top share the bottom's memory and createExecutor supplies a plain Executor.
 */
#include "mvrwrapper/layers/relu.h"

#include <cmath>

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_relu.h"
#include "mvr_op_relu6.h"
#include "mvr_prelu_shape.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kReluParamUnit = "mvrwrapper/parameters/relu_base_param";
constexpr const char* kReluUnit = "mvrwrapper/x86_arm/layers/relu_x86_arm";
constexpr const char* kRelu6ParamUnit = "mvrwrapper/parameters/relu6_base_param";
constexpr const char* kRelu6Unit = "mvrwrapper/x86_arm/layers/relu6_x86_arm";
constexpr const char* kPreluParamUnit = "mvrwrapper/parameters/prelu_base_param";
constexpr const char* kPreluLayerUnit = "mvrwrapper/layers/prelu_base";
constexpr const char* kPreluUnit = "mvrwrapper/x86_arm/layers/prelu_x86_arm";

// A missing negative_slope gives 0, which the setters treat as no slope.
float textSlope(PrototxtNode layer, const char* block) {
  PrototxtNode p;
  layer.getChild(block, p);
  float value = 0.0f;
  p.getFloat("negative_slope", value);
  return value;
}

// Stores pointers, not copies, so the layer's tensors and the slope must outlive the executor. If
// one of them gets new memory, createExecutor has to run again before forward().
void captureRelu(ReLUExecutorX86_ARM& e, const Layer& layer, int32_t mode, const Tensor& slope) {
  e.context = layer.param->context;
  e.mode = mode;
  e.bottomDesc = &layer.bottoms[0]->desc;
  e.bottomData = floatData(layer.bottoms[0]);
  e.slopeDesc = &slope.desc;
  e.slopeData = floatData(&slope);
  e.topDesc = &layer.tops[0]->desc;
  e.topData = floatData(layer.tops[0]);
}

}  // namespace

// The order matters: the shape fixes how much memory is allocated, and the quantisation setting is
// in place before the value is written.
void storeSlope(Tensor& slope, float value, bool quantise) {
  slope.reshape(1, 1, 1, 1);
  slope.allocMemory();
  if (quantise) slope.setQuantScaleZeroPoint(0, value);
  slope.setFloatMemoryData(&value);
}

// ReLU --------------------------------------------------------------------

void ReLUParameterBase::allocWeights() { allocWeightTensor(slope); }

void ReLUParameterBase::setSlope(float value) {
  negativeSlope = value;
  // Magnitudes below 1e-30 count as zero, and the slope tensor is then left untouched. The negated
  // comparison makes a NaN slope leaky, unlike slopeInUse() of ReLU6, where NaN counts as no
  // slope.
  leaky = !(std::fabs(value) < 1e-30f);
  if (leaky) storeSlope(slope, value, false);
}

// Differs from the base version in having storeSlope set the quantisation as well.
void ReLUParameterX86_ARM::setSlope(float value) {
  negativeSlope = value;
  leaky = !(std::fabs(value) < 1e-30f);
  if (leaky) storeSlope(slope, value, true);
}

void ReLUParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  setSlope(layer.relu_param().negative_slope());
}

void ReLUParameterBase::readFromText(PrototxtNode layer) { setSlope(textSlope(layer, "relu_param")); }

void ReLUParameterBase::inferShapes() { sameShapeAsBottom(kReluParamUnit, asTensors(bottoms), asTensors(tops)); }

void ReLUX86_ARM::reshape() { sameShapeAsBottom(kReluUnit, bottoms, tops); }

void ReLUExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kReluUnit,
                   mvr_relu_forward(context, mode, bottomDesc, bottomData, slopeDesc, slopeData, topDesc, topData));
}

// Sharing makes the top show the bottom's values without a copy, which is what lets a folded layer
// skip its kernel.
void ReLUX86_ARM::bindData() {
  if (folded_) shareMemory(*tops[0], *bottoms[0]);
}

// Tells whether the layer is a bare max(x, 0) with one input and one output. A layer without
// parameters answers false.
bool ReLUX86_ARM::plainRectifier() const {
  return param != nullptr && !static_cast<const ReLUParameterBase*>(param)->leaky && bottoms.size() == 1 &&
         tops.size() == 1;
}

Executor* ReLUX86_ARM::createExecutor(Executor* existing) {
  // When folded, an existing executor is returned as it is, without refreshed pointers.
  if (folded_) return existing != nullptr ? existing : new Executor();
  auto* p = static_cast<ReLUParameterBase*>(param);
  auto* e = reuseOrMake<ReLUExecutorX86_ARM>(existing);
  // The slope is passed in both modes; the mode follows leaky, which setSlope derived from the
  // value.
  captureRelu(*e, *this, p->leaky ? MVR_RELU_LEAKY : MVR_RELU_PLAIN, p->slope);
  return e;
}

// ReLU6 -------------------------------------------------------------------

void ReLU6ParameterBase::allocWeights() { allocWeightTensor(slope); }

bool ReLU6ParameterBase::slopeInUse() const { return std::fabs(negativeSlope) > 1e-30f; }

// The field is assigned first because slopeInUse() reads it.
void ReLU6ParameterBase::setSlope(float value) {
  negativeSlope = value;
  if (slopeInUse()) storeSlope(slope, value, true);
}

void ReLU6ParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  setSlope(layer.relu6_param().negative_slope());
}

void ReLU6ParameterBase::readFromText(PrototxtNode layer) { setSlope(textSlope(layer, "relu6_param")); }

void ReLU6ParameterBase::inferShapes() { sameShapeAsBottom(kRelu6ParamUnit, asTensors(bottoms), asTensors(tops)); }

void ReLU6X86_ARM::reshape() { sameShapeAsBottom(kRelu6Unit, bottoms, tops); }

void ReLU6ExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kRelu6Unit, mvr_relu6_forward(context, bottomDesc, bottomData, slopeDesc, slopeData, topDesc, topData));
}

void ReLU6X86_ARM::bindData() {
  if (folded_) shareMemory(*tops[0], *bottoms[0]);
}

// Like plainRectifier(), but derives the answer from the slope itself, as ReLU6 keeps no leaky
// flag.
bool ReLU6X86_ARM::rectifier6() const {
  return param != nullptr && !static_cast<const ReLU6ParameterBase*>(param)->slopeInUse() &&
         bottoms.size() == 1 && tops.size() == 1;
}

Executor* ReLU6X86_ARM::createExecutor(Executor* existing) {
  if (folded_) return existing != nullptr ? existing : new Executor();
  auto* p = static_cast<ReLU6ParameterBase*>(param);
  auto* e = reuseOrMake<ReLU6ExecutorX86_ARM>(existing);
  e->context = param->context;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->slopeDesc = &p->slope.desc;
  // setSlope stores nothing in the tensor for a zero slope, so the kernel gets a null pointer
  // instead of data that was not written.
  e->slopeData = p->slopeInUse() ? floatData(&p->slope) : nullptr;
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

// PReLU -------------------------------------------------------------------

void PReLUParameterBase::allocWeights() { allocWeightTensor(slope); }

void PReLUParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  channelShared = layer.prelu_param().channel_shared();
}

void PReLUParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("prelu_param", p);
  channelShared = false;
  p.getBool("channel_shared", channelShared);
}

// The number of slopes depends on the bottom, so it can be settled only here, not in the readers:
// 64 channels give (1, 1, 64, 1), a shared slope (1, 1, 1, 1). The memory is allocated after that
// shape is set, and the kernel check comes last because it needs the top's shape too.
void PReLUParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kPreluParamUnit, bottoms, 1, 1, tops, 1, 1);
  slope.reshape(1, 1, channelShared ? 1 : bottoms[0]->dim(2), 1);
  requireGivenWeights(kPreluParamUnit, __LINE__);
  slope.allocMemory();
  sameShapeAsBottom(kPreluParamUnit, asTensors(bottoms), asTensors(tops));
  MVR_CHECK_STATUS(kPreluParamUnit, mvr_prelu_check(&bottoms[0]->desc, &slope.desc, &tops[0]->desc));
}

void PReLUBase::reshape() { sameShapeAsBottom(kPreluLayerUnit, bottoms, tops); }

void PReLUX86_ARM::check() {
  auto* p = static_cast<PReLUParameterBase*>(param);
  // reshape() does not resize the slope, so a bottom whose channels went from 64 to 32 still meets
  // 64 slopes and is refused here.
  MVR_REQUIRE(kPreluUnit, p->slope.elementCount() == (p->channelShared ? 1 : bottoms[0]->dim(2)),
              MVR_MISMATCHED_DIMENSIONS);
  MVR_CHECK_STATUS(kPreluUnit, mvr_relu_forward_check(param->context, &bottoms[0]->desc, &p->slope.desc, &tops[0]->desc));
}

void PReLUX86_ARM::bindData() {
  if (folded_) shareMemory(*tops[0], *bottoms[0]);
}

// Returns the slopes when there is one per channel and the layer has a single bottom and top,
// otherwise null. The tensor still belongs to the parameter object, so callers must not free it.
const Tensor* PReLUX86_ARM::channelSlopes() const {
  const auto* p = static_cast<const PReLUParameterBase*>(param);
  if (p == nullptr || p->channelShared || bottoms.size() != 1 || tops.size() != 1) return nullptr;
  return &p->slope;
}

Executor* PReLUX86_ARM::createExecutor(Executor* existing) {
  if (folded_) return existing != nullptr ? existing : new Executor();
  auto* p = static_cast<PReLUParameterBase*>(param);
  auto* e = reuseOrMake<PReLUExecutorX86_ARM>(existing);
  // One shared slope is the same as a leaky ReLU, so that mode is used; separate slopes need the
  // parametric one.
  captureRelu(*e, *this, p->channelShared ? MVR_RELU_LEAKY : MVR_RELU_PARAMETRIC, p->slope);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
