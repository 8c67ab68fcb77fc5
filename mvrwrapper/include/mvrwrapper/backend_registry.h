// Process-wide map from device bit to the factory of that backend's network
// model. Filled at load time, read afterwards; no lock.
#pragma once

#include <functional>
#include <map>

namespace hpc {
namespace mvrwrapper {

struct NetModelOptions;
class NetModelImpl;

using NetModelFactory = std::function<NetModelImpl*(const NetModelOptions&)>;

class BackendRegistry {
 public:
  // Created empty on first use; lives until process exit.
  static std::map<unsigned, NetModelFactory>& instance();
  // A device registered twice keeps the later factory.
  static void registerBackend(unsigned device, NetModelFactory factory);
  // What the factory of options.device returns; null when no backend has
  // exactly that device.
  static NetModelImpl* create(const NetModelOptions& options);
};

}  // namespace mvrwrapper
}  // namespace hpc
