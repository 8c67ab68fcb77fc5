// The quantisation-simulation backend (device 16): 8-bit data, plain host
// memory and a layer registry of its own that nothing fills, so a model of
// this device builds no layer.
#pragma once

#include <string>

#include "mvr_kernel_context.h"
#include "mvrwrapper/memory.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/x86_arm/layer_creator_registry.h"

namespace hpc {
namespace mvrwrapper {

class SimulatorMemory : public HostBlockMemory {
 public:
  SimulatorMemory() = default;
  ~SimulatorMemory() override;
  // Keeps a block at least as large as size. A failed allocation is logged,
  // not thrown, and leaves the memory empty (capacity 0).
  void reserve(size_t size) override;
  void release() override;
};

// Empty for the process's lifetime.
LayerCreatorRegistry& getSimulatorLayerRegistry();

class SimulatorModel : public NetModelImpl {
 public:
  // Element type 51 and planar order whatever the options say.
  explicit SimulatorModel(const NetModelOptions& options);
  ~SimulatorModel() override;

  Memory* createMemory(int kind) override;
  Layer* createLayer(const std::string& type, int version) override;
  LayerParameter* createLayerParameter(const std::string& type, int version) override;
  void readQuantParamsFromText(LayerParameter* parameter, PrototxtNode layer) override;
  void readQuantParamsFromMessage(LayerParameter* parameter,
                                  const caffe::LayerParameter& layer) override;

  static const char* backendName() { return "quan_simulator"; }

  mvr_sim_context* simContext = nullptr;
};

NetModelImpl* createSimulatorModel(const NetModelOptions& options);

}  // namespace mvrwrapper
}  // namespace hpc
