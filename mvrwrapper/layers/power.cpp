/*
 * An elementwise power with scale and shift is set up and run through a kernel object owned by the
 * layer parameter. Reading the settings initializes the object, and the CPU check and executor
 * then use it with the descriptors of the shaped tensors. The top takes the bottom's shape, so no
 * setting affects it.
 */
#include "mvrwrapper/layers/power.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_power.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kPowerParamUnit = "mvrwrapper/parameters/power_base_param";
constexpr const char* kPowerLayerUnit = "mvrwrapper/layers/power_base";
constexpr const char* kPowerCpuUnit = "mvrwrapper/x86_arm/layers/power_x86_arm";

}  // namespace

PowerParameterBase::PowerParameterBase() { MVR_CHECK_STATUS(kPowerParamUnit, mvr_power_param_create(&object)); }

PowerParameterBase::~PowerParameterBase() { mvr_power_param_destroy(object); }

void PowerParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PowerParameter& p = layer.power_param();
  // The fallbacks make the layer an identity under Caffe's formula (shift + scale * x) ^ power:
  // for x = 3 it gives (0 + 1 * 3) ^ 1 = 3.
  MVR_CHECK_STATUS(kPowerParamUnit, mvr_power_param_init(object, p.has_power() ? p.power() : 1.0f,
                                                    p.has_scale() ? p.scale() : 1.0f, p.has_shift() ? p.shift() : 0.0f));
}

void PowerParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("power_param", p);
  // Same fallbacks as for messages, so a model reads alike in both forms.
  float power = 1.0f, scale = 1.0f, shift = 0.0f;
  p.getFloat("power", power);
  p.getFloat("scale", scale);
  p.getFloat("shift", shift);
  MVR_CHECK_STATUS(kPowerParamUnit, mvr_power_param_init(object, power, scale, shift));
}

void PowerParameterBase::inferShapes() { sameShapeAsBottom(kPowerParamUnit, asTensors(bottoms), asTensors(tops)); }

void PowerBase::reshape() { sameShapeAsBottom(kPowerLayerUnit, bottoms, tops); }

// Lets the kernel refuse the settings or descriptors before a run; no data is touched.
void PowerX86_ARM::check() {
  MVR_CHECK_STATUS(kPowerCpuUnit, mvr_power_forward_check(param->context, static_cast<PowerParameterBase*>(param)->object,
                                                   &bottoms[0]->desc, &tops[0]->desc));
}

void PowerExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kPowerCpuUnit, mvr_power_forward(context, object, &kOne, bottomDesc, bottomData, &kZero, topDesc, topData));
}

Executor* PowerX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<PowerExecutorX86_ARM>(existing);
  // Done for new and reused executors alike, so that neither runs with stale tensors or settings.
  e->capture(*this, static_cast<PowerParameterBase*>(param)->object);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
