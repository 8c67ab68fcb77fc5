// The one place that fills the engine's registries at load time. The order
// matters: a later registration of a type and version already present is
// refused, so the first one wins.
#include "mvrwrapper/x86_arm/registration.h"

#include <mutex>
#include <vector>

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/hexagon/simmodel.h"
#include "mvrwrapper/x86_arm/cpumodel.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"
#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/fc_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/localconvolution_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

template <typename T>
Layer* newLayer() {
  return new T();
}

template <typename T>
LayerParameter* newParameter() {
  return new T();
}

// Rows of the CPU backend's layer types, each at its numbered place; the
// layer units add theirs here. Built on first use, so a model made during
// another unit's static initialisation still sees the whole table.
const std::vector<LayerTypeRow>& cpuLayerTypes() {
  static const std::vector<LayerTypeRow> rows = {
      /* 1 */ {"Convolution", newLayer<ConvolutionARM>, newParameter<ConvolutionParameterARM>},
      /* 9 */ {"InnerProduct", newLayer<FCX86_ARM>, newParameter<FCParameterX86_ARM>},
      /* 25 */ {"Deconvolution", newLayer<DeconvolutionX86_ARM>, newParameter<DeconvolutionParameterX86_ARM>},
      /* 62 */ {"Localconvolution", newLayer<LocalConvolutionX86_ARM>,
                newParameter<LocalConvolutionParameterX86_ARM>},
      /* 71 */ {"ReflectionPadConvolution", newLayer<ReflecConvolutionARM>,
                newParameter<ReflecConvolutionParameterARM>},
  };
  return rows;
}

void registerAll() {
  // (1) The CPU backend's layer types, in table order.
  size_t count = 0;
  const LayerTypeRow* rows = cpuLayerTypeTable(count);
  LayerCreatorRegistry& registry = getLayerCreatorRegistry();
  for (size_t i = 0; i < count; ++i)
    registerLayerCreator(registry, rows[i].type, rows[i].layer, rows[i].parameter, 0);

  // (2) The model-loading layer's own layer types follow here, after the
  //     CPU types (its "Reverse" is then refused), once that component
  //     links into the engine.
  // (3) Then its network-model backend, id 1, in its registry.

  // (4) The backends, device 1 before device 16.
  BackendRegistry::registerBackend(X86_ARM, createX86ARMModel);
  BackendRegistry::registerBackend(QUAN_SIMULATOR, createSimulatorModel);
}

std::once_flag gRegistered;

// Fills the registries when the library is loaded, before any model exists.
const bool kRegisteredAtLoad = (ensureEngineRegistrations(), true);

}  // namespace

const LayerTypeRow* cpuLayerTypeTable(size_t& count) {
  count = cpuLayerTypes().size();
  return cpuLayerTypes().data();
}

void ensureEngineRegistrations() {
  (void)kRegisteredAtLoad;
  std::call_once(gRegistered, registerAll);
}

}  // namespace mvrwrapper
}  // namespace hpc
