// Creates device contexts from creators registered at load time, one per
// device; a registration with a higher priority replaces a lower one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DeviceContext/AbstractDeviceContext.h"

namespace sdk_cv {

class DeviceFactory {
 public:
  using Creator = std::function<AbstractDeviceContext*()>;
  struct Entry {
    Creator creator;
    std::string name;
    int priority = 0;
  };

  // The process-wide factory the default Context creates its devices from.
  static DeviceFactory& Instance();

  void registerDeviceCreator(IMatDevice device, Creator creator, const std::string& name,
                             int priority);
  std::unique_ptr<AbstractDeviceContext> Create(IMatDevice device) const;
  const std::map<IMatDevice, Entry>& Entries() const { return entries_; }

 private:
  std::map<IMatDevice, Entry> entries_;
};

}  // namespace sdk_cv
