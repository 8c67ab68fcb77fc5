#include "mvrwrapper/x86_arm/layer_creator_registry.h"

namespace hpc {
namespace mvrwrapper {

bool LayerCreatorRegistry::add(const std::string& type, LayerCreator layer,
                               LayerParameterCreator parameter, uint64_t version) {
  Versions& versions = types_[type];
  if (versions.count(version) != 0) return false;
  LayerCreatorEntry entry;
  entry.layer = layer;
  entry.parameter = parameter;
  versions[version] = entry;
  return true;
}

const LayerCreatorEntry* LayerCreatorRegistry::find(const std::string& type, uint64_t version) const {
  const auto it = types_.find(type);
  if (it == types_.end() || it->second.empty()) return nullptr;
  if (version != kLatestLayerVersion) {
    const auto exact = it->second.find(version);
    if (exact != it->second.end()) return &exact->second;
  }
  return &it->second.rbegin()->second;
}

Layer* LayerCreatorRegistry::createLayer(const std::string& type, uint64_t version) const {
  const LayerCreatorEntry* entry = find(type, version);
  return entry != nullptr && entry->layer != nullptr ? entry->layer() : nullptr;
}

LayerParameter* LayerCreatorRegistry::createLayerParameter(const std::string& type,
                                                           uint64_t version) const {
  const LayerCreatorEntry* entry = find(type, version);
  return entry != nullptr && entry->parameter != nullptr ? entry->parameter() : nullptr;
}

bool LayerCreatorRegistry::create(const std::string& type, Layer** layer, LayerParameter** parameter,
                                  uint64_t version) const {
  const LayerCreatorEntry* entry = find(type, version);
  if (entry == nullptr) return false;
  if (layer != nullptr) *layer = entry->layer != nullptr ? entry->layer() : nullptr;
  if (parameter != nullptr) *parameter = entry->parameter != nullptr ? entry->parameter() : nullptr;
  return true;
}

// Lives for the process: a thread still loading a network when the
// application exits must not find it destroyed.
LayerCreatorRegistry& getLayerCreatorRegistry() {
  static LayerCreatorRegistry* const registry = new LayerCreatorRegistry();
  return *registry;
}

bool registerLayerCreator(LayerCreatorRegistry& registry, const std::string& type,
                          LayerCreator layer, LayerParameterCreator parameter, uint64_t version) {
  return registry.add(type, layer, parameter, version);
}

}  // namespace mvrwrapper
}  // namespace hpc
