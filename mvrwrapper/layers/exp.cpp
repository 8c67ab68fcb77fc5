#include "mvrwrapper/layers/exp.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_exp.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kExpParamUnit = "mvrwrapper/parameters/exp_base_param";
constexpr const char* kExpLayerUnit = "mvrwrapper/layers/exp_base";
constexpr const char* kExpCpuUnit = "mvrwrapper/x86_arm/layers/exp_x86_arm";

}  // namespace

EXPParameterBase::EXPParameterBase() { MVR_CHECK_STATUS(kExpParamUnit, mvr_exp_param_create(&object)); }

EXPParameterBase::~EXPParameterBase() { mvr_exp_param_destroy(object); }

void EXPParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ExpParameter& p = layer.exp_param();
  // The message's base is not read: the exponential is always natural.
  MVR_CHECK_STATUS(kExpParamUnit,
                   mvr_exp_param_init(object, p.has_scale() ? p.scale() : 1.0f, p.has_shift() ? p.shift() : 0.0f));
}

void EXPParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("exp_param", p);
  float scale = 1.0f, shift = 0.0f;
  p.getFloat("scale", scale);
  p.getFloat("shift", shift);
  MVR_CHECK_STATUS(kExpParamUnit, mvr_exp_param_init(object, scale, shift));
}

void EXPParameterBase::inferShapes() { sameShapeAsBottom(kExpParamUnit, asTensors(bottoms), asTensors(tops)); }

void EXPBase::reshape() { sameShapeAsBottom(kExpLayerUnit, bottoms, tops); }

void EXPX86_ARM::check() {
  MVR_CHECK_STATUS(kExpCpuUnit, mvr_exp_forward_check(param->context, static_cast<EXPParameterBase*>(param)->object,
                                                   &bottoms[0]->desc));
}

void EXPExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kExpCpuUnit, mvr_exp_forward(context, object, bottomDesc, bottomData, topDesc, topData));
}

Executor* EXPX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<EXPExecutorX86_ARM>(existing);
  e->capture(*this, static_cast<EXPParameterBase*>(param)->object);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
