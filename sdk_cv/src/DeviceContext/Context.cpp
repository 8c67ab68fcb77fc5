// The default execution context.
#include "DeviceContext/Context.h"

#include "DeviceContext/DeviceFactory.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"
#include "registration/ImageCoreRegistration.h"

namespace sdk_cv {

Context::Context() {
  // The CPU device is registered by the image core's load-time step; a first
  // use from another static initialiser must not find the factory empty.
  EnsureImageCoreRegistered();
  engines = {velrix_cpu_engine(), internal_cpu_engine()};
  devices[DEV_CPU] = DeviceFactory::Instance().Create(DEV_CPU);
}

Context::~Context() {
  engines.clear();
  for (int i = kDeviceSlots - 1; i >= 0; --i) devices[i].reset();
}

bool Context::HasDevice(int device) const {
  return device >= 0 && device < kDeviceSlots && devices[device] != nullptr;
}

const AbstractDeviceContext& Context::DeviceContext(int DeviceType) const {
  if (!HasDevice(DeviceType)) ::dz::assert_throw(__FILE__, __LINE__, "devices[DeviceType]");
  return *devices[DeviceType];
}

// Lives for the process: a thread still inside a call when the application
// exits would otherwise reach a context static destruction has torn down.
Context& GetDefaultContext() {
  static Context* const context = new Context();
  return *context;
}

}  // namespace sdk_cv
