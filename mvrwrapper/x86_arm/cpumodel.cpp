#include "mvrwrapper/x86_arm/cpumodel.h"

#include <exception>
#include <mutex>

#include "mvr_op_ranges.h"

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

void X86ARMModel::splitWork(int64_t units, int64_t workPerUnit,
                            const std::function<void(int64_t, int64_t)>& body) {
  if (units <= 0) return;
  // No exception may cross the pool's C code: the first one a range throws
  // is kept and thrown here once all ranges have ended.
  struct Call {
    const std::function<void(int64_t, int64_t)>* body;
    std::mutex mutex;
    std::exception_ptr error;
    static void run(void* argument, int64_t first, int64_t end) {
      Call* call = static_cast<Call*>(argument);
      try {
        (*call->body)(first, end);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(call->mutex);
        if (!call->error) call->error = std::current_exception();
      }
    }
  } call;
  call.body = &body;
  MVR_CHECK_STATUS(kCpumodelUnit,
                   mvr_run_ranges(kernelContext, units, workPerUnit, &Call::run, &call));
  if (call.error) std::rethrow_exception(call.error);
}

void X86ARMModel::prepareAll() {
  applyAlgorithmSettings();
  NetModelImpl::prepareAll();
}

NetModelImpl* createX86ARMModel(const NetModelOptions& options) { return new X86ARMModel(options); }

}  // namespace mvrwrapper
}  // namespace hpc
