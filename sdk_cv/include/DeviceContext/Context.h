// The execution context: device contexts by device, the engine priority list
// and one optional engine override per image operation. One default instance,
// made on first use, serves every operation, allocation and copy.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "DeviceContext/AbstractDeviceContext.h"

namespace sdk_cv {

class ImageEngine;

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The device context of `device`; fails "devices[DeviceType]" when the
  // device has none.
  const AbstractDeviceContext& DeviceContext(int device) const;
  bool HasDevice(int device) const;

  std::array<std::unique_ptr<AbstractDeviceContext>, kDeviceSlots> devices;
  std::vector<const ImageEngine*> engines;
  bool alignment = false;

  const ImageEngine* engine_resize = nullptr;
  const ImageEngine* engine_crop = nullptr;
  const ImageEngine* engine_rotate = nullptr;
  const ImageEngine* engine_flip = nullptr;
  const ImageEngine* engine_cvt = nullptr;
  const ImageEngine* engine_warp_affine = nullptr;
  const ImageEngine* engine_warp_perspective = nullptr;
  const ImageEngine* engine_cvt_layout = nullptr;
  const ImageEngine* engine_cvt_type = nullptr;
  const ImageEngine* engine_normalize = nullptr;
  const ImageEngine* engine_zscore_normalize = nullptr;
  const ImageEngine* engine_gaussian_blur = nullptr;
};

// Not const: engine tests set overrides on it. Nothing in the library does.
Context& GetDefaultContext();

}  // namespace sdk_cv
