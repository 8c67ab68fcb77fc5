// The image core's one load-time registration step. Static initialisers of
// different files run in no fixed order, and a static library member that
// nothing references is dropped by the linker, so the whole order lives in
// one function, run by the single initialiser below or by the first Context
// (which every operation, allocation and copy reaches), whichever comes first.
#include "registration/ImageCoreRegistration.h"

#include "DeviceContext/CPU/DeviceContextCPU.h"
#include "DeviceContext/DeviceFactory.h"
#include "image_engine/ConversionTables.h"
#include "registration/reg_internal.h"
#include "registration/reg_velrix_cpu.h"

namespace sdk_cv {

namespace {

void RegisterImageCore() {
  // 1. The fixed conversion tables, so that the engines may consult them.
  cvt_type_table();
  normalize_format_table();

  // 2. The engines, portable first, then fast. The choice between them follows
  // the context's priority list, not this order, but a registration that
  // depends on an earlier one must come after it.
  //
  // ENGINE REGISTRATION: the engines add their calls here, in this order:
  //   init_internal_image_funcs();
  //   init_velrix_cpu_funcs();
  init_internal_image_funcs();
  init_velrix_cpu_funcs();

  // 3. The CPU device context, last.
  DeviceFactory::Instance().registerDeviceCreator(
      DEV_CPU, [] { return new DeviceContextCPU(); }, "DeviceContextCPU", 10);
}

const bool image_core_registered = (EnsureImageCoreRegistered(), true);

}  // namespace

void EnsureImageCoreRegistered() {
  static const bool done = (RegisterImageCore(), true);
  (void)done;
  (void)image_core_registered;
}

}  // namespace sdk_cv
