// The engine's load-time registrations, made once per process in a fixed
// order: CPU layer types, the model-loading layer types, the network-model
// backend of the model-loading layer, then the backends (device 1, then 16).
#pragma once

#include <cstddef>

#include "mvrwrapper/x86_arm/layer_creator_registry.h"

namespace hpc {
namespace mvrwrapper {

// Runs the registrations on its first call; later calls return at once.
// A static initialiser calls it, and so does every NetModel construction,
// which keeps the unit linked.
void ensureEngineRegistrations();

struct LayerTypeRow {
  const char* type;
  LayerCreator layer;
  LayerParameterCreator parameter;
};

// The CPU backend's own layer types in registration order.
const LayerTypeRow* cpuLayerTypeTable(size_t& count);

// The model-loading component's layer types (step 2). That component sits
// above the engine, so the engine cannot name its table; the component hands
// it over from its own load-time registration instead. Whichever of the two
// initialisers runs first, the rows go in after the CPU rows, so a name the
// CPU table already holds stays the CPU's. Later calls change nothing.
using LayerTypeTable = const LayerTypeRow* (*)(size_t& count);
void registerModelLayerTypes(LayerTypeTable table);

}  // namespace mvrwrapper
}  // namespace hpc
