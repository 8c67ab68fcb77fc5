// The one place that fills the engine's registries at load time. The order
// matters: a later registration of a type and version already present is
// refused, so the first one wins.
#include "mvrwrapper/x86_arm/registration.h"

#include <mutex>
#include <vector>

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/hexagon/simmodel.h"
#include "mvrwrapper/x86_arm/cpumodel.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// Rows of the CPU backend's layer types, each at its numbered place; the
// layer units add theirs here. Built on first use, so a model made during
// another unit's static initialisation still sees the whole table.
const std::vector<LayerTypeRow>& cpuLayerTypes() {
  static const std::vector<LayerTypeRow> rows = {};
  return rows;
}

// The model-loading component's table, once it has handed it over, and
// whether its rows are in the registry.
std::mutex gModelTableMutex;
LayerTypeTable gModelTable = nullptr;
bool gModelRowsRegistered = false;

void registerModelRows(LayerCreatorRegistry& registry) {
  std::lock_guard<std::mutex> lock(gModelTableMutex);
  if (gModelTable == nullptr || gModelRowsRegistered) return;
  size_t count = 0;
  const LayerTypeRow* rows = gModelTable(count);
  for (size_t i = 0; i < count; ++i)
    registerLayerCreator(registry, rows[i].type, rows[i].layer, rows[i].parameter, 0);
  gModelRowsRegistered = true;
}

void registerAll() {
  // (1) The CPU backend's layer types, in table order.
  size_t count = 0;
  const LayerTypeRow* rows = cpuLayerTypeTable(count);
  LayerCreatorRegistry& registry = getLayerCreatorRegistry();
  for (size_t i = 0; i < count; ++i)
    registerLayerCreator(registry, rows[i].type, rows[i].layer, rows[i].parameter, 0);

  // (2) The model-loading layer's own layer types, after the CPU types (its
  //     "Reverse" is then refused): here when its table was handed over
  //     first, else in registerModelLayerTypes.
  registerModelRows(registry);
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

void registerModelLayerTypes(LayerTypeTable table) {
  {
    std::lock_guard<std::mutex> lock(gModelTableMutex);
    if (gModelTable == nullptr) gModelTable = table;
  }
  ensureEngineRegistrations();
  registerModelRows(getLayerCreatorRegistry());
}

}  // namespace mvrwrapper
}  // namespace hpc
