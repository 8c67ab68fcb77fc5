// Device names and the factory of device contexts.
#include "DeviceContext/DeviceFactory.h"

#include <cstdio>

#include "dz/assert.h"

namespace sdk_cv {

const char* DeviceName(int device) {
  switch (device) {
    case DEV_CPU: return "DEV_CPU";
    case DEV_CUDA: return "DEV_CUDA";
    case DEV_OCL: return "DEV_OCL";
    case DEV_HEXAGON: return "DEV_HEXAGON";
    case DEV_CEVA: return "DEV_CEVA";
    case DEV_CVFLOW: return "DEV_CVFLOW";
    case DEV_NNIE: return "DEV_NNIE";
    default: return "DEV_UNKNOW";
  }
}

// Lives for the process, as the default context it makes devices for.
DeviceFactory& DeviceFactory::Instance() {
  static DeviceFactory* const factory = new DeviceFactory();
  return *factory;
}

void DeviceFactory::registerDeviceCreator(IMatDevice device, Creator creator,
                                          const std::string& name, int priority) {
  auto found = entries_.find(device);
  if (found == entries_.end()) {
    entries_[device] = Entry{std::move(creator), name, priority};
    return;
  }
  if (found->second.priority < priority) {
    found->second = Entry{std::move(creator), name, priority};
    return;
  }
  // Two creators of equal rank for one device: a build configuration error.
  std::fprintf(stderr, "registerDeviceCreator failed : %s %s\n", DeviceName(device), name.c_str());
  DZ_ASSERT(0);
}

std::unique_ptr<AbstractDeviceContext> DeviceFactory::Create(IMatDevice device) const {
  auto found = entries_.find(device);
  if (found == entries_.end()) {
    std::fprintf(stderr, "device not found : %s\n", DeviceName(device));
    DZ_ASSERT(0);
  }
  return std::unique_ptr<AbstractDeviceContext>(found->second.creator());
}

}  // namespace sdk_cv
