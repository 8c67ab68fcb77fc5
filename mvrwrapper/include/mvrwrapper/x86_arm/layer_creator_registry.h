// Layer type name and version -> the creators of the type's layer and
// parameter objects. Entries are never removed or replaced.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace hpc {
namespace mvrwrapper {

class Layer;
class LayerParameter;

using LayerCreator = Layer* (*)();
using LayerParameterCreator = LayerParameter* (*)();

struct LayerCreatorEntry {
  LayerCreator layer = nullptr;
  LayerParameterCreator parameter = nullptr;
};

// Asks for the highest version of a type.
constexpr uint64_t kLatestLayerVersion = ~uint64_t{0};

class LayerCreatorRegistry {
 public:
  using Versions = std::map<uint64_t, LayerCreatorEntry>;

  // False, and nothing changes, when the type already has that version.
  bool add(const std::string& type, LayerCreator layer, LayerParameterCreator parameter,
           uint64_t version);
  // The exact version when asked for one that exists, otherwise the highest
  // version of the type; null when the type has none.
  const LayerCreatorEntry* find(const std::string& type, uint64_t version) const;
  Layer* createLayer(const std::string& type, uint64_t version) const;
  LayerParameter* createLayerParameter(const std::string& type, uint64_t version) const;
  // Runs both creators, storing each result where an out pointer is given;
  // false when the lookup finds nothing.
  bool create(const std::string& type, Layer** layer, LayerParameter** parameter,
              uint64_t version) const;
  const std::map<std::string, Versions>& types() const { return types_; }

 private:
  std::map<std::string, Versions> types_;
};

// The CPU backend's registry, created empty on first use.
LayerCreatorRegistry& getLayerCreatorRegistry();
bool registerLayerCreator(LayerCreatorRegistry& registry, const std::string& type,
                          LayerCreator layer, LayerParameterCreator parameter, uint64_t version);

}  // namespace mvrwrapper
}  // namespace hpc
