#include "mvrwrapper/x86_arm/cpumodel.h"

#include "mvrwrapper/x86_arm/cpumemory.h"
#include "mvrwrapper/x86_arm/layer_creator_registry.h"
#include "mvrwrapper/x86_arm/quant_settings.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kCpumodelUnit = "mvrwrapper/x86_arm/cpumodel";

NetModelOptions normalised(NetModelOptions options) {
  if (options.dataType != UINT8 && options.dataType != FLOAT16 && options.dataType != FLOAT32)
    options.dataType = FLOAT32;
  options.dataOrder = ORDER_PLANAR;
  if (options.threadCount < 1) options.threadCount = 1;
  return options;
}

}  // namespace

X86ARMModel::X86ARMModel(const NetModelOptions& options) : NetModelImpl(normalised(options)) {
  MVR_CHECK_STATUS(kCpumodelUnit, mvr_kernel_context_create(&kernelContext, this->options.threadCount));
}

X86ARMModel::~X86ARMModel() { mvr_kernel_context_destroy(kernelContext); }

Memory* X86ARMModel::createMemory(int) { return new CPUMemory(); }

Layer* X86ARMModel::createLayer(const std::string& type, int version) {
  return getLayerCreatorRegistry().createLayer(type, static_cast<uint64_t>(static_cast<int64_t>(version)));
}

LayerParameter* X86ARMModel::createLayerParameter(const std::string& type, int version) {
  LayerParameter* parameter = getLayerCreatorRegistry().createLayerParameter(
      type, static_cast<uint64_t>(static_cast<int64_t>(version)));
  if (parameter != nullptr) parameter->context = kernelContext;
  return parameter;
}

void X86ARMModel::readQuantParamsFromText(LayerParameter* parameter, PrototxtNode layer) {
  applyQuantSettingsFromText(parameter, layer, kCpumodelUnit);
}

void X86ARMModel::readQuantParamsFromMessage(LayerParameter* parameter,
                                             const caffe::LayerParameter& layer) {
  applyQuantSettingsFromMessage(parameter, layer);
}

void X86ARMModel::forwardRunning(bool running) {
  if (running)
    mvr_kernel_context_hold(kernelContext);
  else
    mvr_kernel_context_release(kernelContext);
}

void X86ARMModel::prepareAll() {
  applyAlgorithmSettings();
  NetModelImpl::prepareAll();
}

NetModelImpl* createX86ARMModel(const NetModelOptions& options) { return new X86ARMModel(options); }

}  // namespace mvrwrapper
}  // namespace hpc
