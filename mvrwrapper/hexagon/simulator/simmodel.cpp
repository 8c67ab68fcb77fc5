/*
 * Runs a network model on a simulator context, with host memory and a layer registry separate from
 * other backends. The options are fixed up before the base class sees them, and the context then
 * lives as long as the model. Quantisation settings go to the shared x86_arm helpers.
 */
#include "mvrwrapper/hexagon/simmodel.h"

#include "mvrwrapper/x86_arm/quant_settings.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kSimmodelUnit = "mvrwrapper/hexagon/simulator/simmodel";

// Works on a copy, so the caller's options keep their own type and order.
NetModelOptions normalised(NetModelOptions options) {
  options.dataType = UINT8;
  options.dataOrder = ORDER_PLANAR;
  return options;
}

}  // namespace

// Built on the first call, so static initialisers elsewhere can already use it.
LayerCreatorRegistry& getSimulatorLayerRegistry() {
  static LayerCreatorRegistry registry;
  return registry;
}

SimulatorModel::SimulatorModel(const NetModelOptions& options) : NetModelImpl(normalised(options)) {
  // A non-zero status throws check_error out of the constructor, so ~SimulatorModel does not run
  // then.
  MVR_CHECK_STATUS(kSimmodelUnit, mvr_sim_context_create(&simContext, 1));
}

SimulatorModel::~SimulatorModel() { mvr_sim_context_destroy(simContext); }

// The kind is ignored: scratch (0) and weights (1) get the same memory class.
Memory* SimulatorModel::createMemory(int) { return new SimulatorMemory(); }

Layer* SimulatorModel::createLayer(const std::string& type, int version) {
  // Sign extension makes version -1 the largest 64-bit key, 18446744073709551615.
  return getSimulatorLayerRegistry().createLayer(type, static_cast<uint64_t>(static_cast<int64_t>(version)));
}

LayerParameter* SimulatorModel::createLayerParameter(const std::string& type, int version) {
  // Nothing registers simulator layers; a parameter found here would carry
  // the simulator context in place of a kernel context, so none is handed
  // on to kernels.
  return getSimulatorLayerRegistry().createLayerParameter(
      type, static_cast<uint64_t>(static_cast<int64_t>(version)));
}

void SimulatorModel::readQuantParamsFromText(LayerParameter* parameter, PrototxtNode layer) {
  applyQuantSettingsFromText(parameter, layer, kSimmodelUnit);
}

void SimulatorModel::readQuantParamsFromMessage(LayerParameter* parameter,
                                                const caffe::LayerParameter& layer) {
  applyQuantSettingsFromMessage(parameter, layer);
}

// Fits NetModelFactory; a failed context arrives as an exception, not as null.
NetModelImpl* createSimulatorModel(const NetModelOptions& options) { return new SimulatorModel(options); }

}  // namespace mvrwrapper
}  // namespace hpc
