#include "mvrwrapper/backend_registry.h"

#include <utility>

#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {

// Lives for the process: a thread still creating a network when the
// application exits must not find it destroyed.
std::map<unsigned, NetModelFactory>& BackendRegistry::instance() {
  static auto* const registry = new std::map<unsigned, NetModelFactory>();
  return *registry;
}

void BackendRegistry::registerBackend(unsigned device, NetModelFactory factory) {
  instance()[device] = std::move(factory);
}

NetModelImpl* BackendRegistry::create(const NetModelOptions& options) {
  const auto& registry = instance();
  const auto it = registry.find(options.device);
  if (it == registry.end() || !it->second) return nullptr;
  return it->second(options);
}

}  // namespace mvrwrapper
}  // namespace hpc
