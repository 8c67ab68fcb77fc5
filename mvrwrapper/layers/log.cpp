/*
 * Wraps the logarithm kernel as a layer. The parameter owns a kernel object that holds base, scale
 * and shift; the readers fill it, and shape checks and the executor use it. A reader has to run
 * before inferShapes, which passes the object to the kernel's check.
 */
#include "mvrwrapper/layers/log.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_log.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kLogParamUnit = "mvrwrapper/parameters/log_base_param";
constexpr const char* kLogLayerUnit = "mvrwrapper/layers/log_base";
constexpr const char* kLogCpuUnit = "mvrwrapper/x86_arm/layers/log_x86_arm";

}  // namespace

LogParameterBase::LogParameterBase() { MVR_CHECK_STATUS(kLogParamUnit, mvr_log_param_create(&object)); }

LogParameterBase::~LogParameterBase() { mvr_log_param_destroy(object); }

void LogParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::LogParameter& p = layer.log_param();
  // Fields that are absent fall back to base -1, scale 1 and shift 0, the same values the text
  // reader starts from, so both formats describe the same layer.
  MVR_CHECK_STATUS(kLogParamUnit, mvr_log_param_init(object, p.has_base() ? p.base() : -1.0f,
                                                  p.has_scale() ? p.scale() : 1.0f, p.has_shift() ? p.shift() : 0.0f));
}

void LogParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("log_param", p);
  float base = -1.0f, scale = 1.0f, shift = 0.0f;
  p.getFloat("base", base);
  p.getFloat("scale", scale);
  p.getFloat("shift", shift);
  MVR_CHECK_STATUS(kLogParamUnit, mvr_log_param_init(object, base, scale, shift));
}

void LogParameterBase::inferShapes() {
  // The top must have its shape before the kernel compares the two descriptors.
  sameShapeAsBottom(kLogParamUnit, asTensors(bottoms), asTensors(tops));
  MVR_CHECK_STATUS(kLogParamUnit, mvr_log_check(object, &bottoms[0]->desc, &tops[0]->desc));
}

void LogBase::reshape() { sameShapeAsBottom(kLogLayerUnit, bottoms, tops); }

void LogX86_ARM::check() {
  MVR_CHECK_STATUS(kLogCpuUnit, mvr_log_forward_check(param->context, static_cast<LogParameterBase*>(param)->object,
                                                   &bottoms[0]->desc, &tops[0]->desc));
}

void LogExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kLogCpuUnit, mvr_log_forward(context, object, bottomDesc, bottomData, topDesc, topData));
}

Executor* LogX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<LogExecutorX86_ARM>(existing);
  // The executor works with the parameter's own object, which the parameter destroys, so the
  // parameter has to outlive the executor's use of it.
  e->capture(*this, static_cast<LogParameterBase*>(param)->object);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
