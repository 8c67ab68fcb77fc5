// Engines and the per-operation registries. A registry maps a key (an input
// format, or a pair of formats, layouts or element types) to the
// implementations engines registered for it; the engine that runs a call is
// the context's override for the operation, else the first engine of the
// context's priority list that registered the key.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DeviceContext/Context.h"
#include "imat/imat.h"

namespace sdk_cv {

class ImageEngine {
 public:
  ImageEngine(std::string name, std::vector<IMatDevice> devices, bool device_side = false,
              bool asynchronous = false)
      : name_(std::move(name)),
        devices_(std::move(devices)),
        device_side_(device_side),
        asynchronous_(asynchronous) {}

  const std::string& Name() const { return name_; }
  // Only the first entry takes part in engine choice: it is the device whose
  // images the implementations receive.
  const std::vector<IMatDevice>& SupportDevices() const { return devices_; }
  bool DeviceSide() const { return device_side_; }
  bool Asynchronous() const { return asynchronous_; }

 private:
  std::string name_;
  std::vector<IMatDevice> devices_;
  bool device_side_;
  bool asynchronous_;
};

// The two engines of the library, made on first use. Their implementations are
// registered by init_internal_image_funcs and init_velrix_cpu_funcs.
const ImageEngine* internal_cpu_engine();
const ImageEngine* velrix_cpu_engine();
// One of the two by its name ("internal_cpu", "velrix_cpu"); null otherwise.
const ImageEngine* ImageEngineByName(const std::string& name);

// Implementation signatures; every one ends with the context.
using ResizeFunc = std::function<void(const IMat&, IMat&, InterpType, const Context&)>;
using CropFunc = std::function<void(const IMat&, int, int, IMat&, const Context&)>;
using RotateFunc = std::function<void(const IMat&, int, IMat&, const Context&)>;
using FlipFunc = std::function<void(const IMat&, bool, IMat&, const Context&)>;
using FlipInPlaceFunc = std::function<void(IMat&, bool, const Context&)>;
// Out-of-place first, in-place second; either may be empty.
using FlipFuncs = std::pair<FlipFunc, FlipInPlaceFunc>;
using CvtColorFunc = std::function<void(const IMat&, IMat&, const Context&)>;
using WarpFunc = std::function<void(const IMat&, const Matx33f&, IMat&, InterpType, BorderMode,
                                    const Vec4d&, const Context&)>;
using ConvertLayoutFunc =
    std::function<void(const IMat&, DataLayout, DataLayout, IMat&, const Context&)>;
using ConvertTypeFunc = std::function<void(const IMat&, IMat&, const Context&)>;
using GaussianBlurFunc =
    std::function<void(const IMat&, IMat&, int, float, BorderMode, const Context&)>;
using NormalizeFunc =
    std::function<void(const IMat&, IMat&, const Vec4d&, const Vec4d&, const Context&)>;
using ZScoreNormalizeFunc = std::function<void(const IMat&, IMat&, const Context&)>;

using FormatPair = std::pair<PixelFormat, PixelFormat>;
using LayoutPair = std::pair<DataLayout, DataLayout>;
using ElemTypePair = std::pair<ElementType, ElementType>;

template <typename Key, typename Func>
using ImageOpRegistry = std::map<Key, std::map<const ImageEngine*, Func>>;

using ResizeRegistry = ImageOpRegistry<PixelFormat, ResizeFunc>;
using CropRegistry = ImageOpRegistry<PixelFormat, CropFunc>;
using RotateRegistry = ImageOpRegistry<PixelFormat, RotateFunc>;
using FlipRegistry = ImageOpRegistry<PixelFormat, FlipFuncs>;
using CvtColorRegistry = ImageOpRegistry<FormatPair, CvtColorFunc>;
using WarpRegistry = ImageOpRegistry<FormatPair, WarpFunc>;
using ConvertLayoutRegistry = ImageOpRegistry<LayoutPair, ConvertLayoutFunc>;
using ConvertTypeRegistry = ImageOpRegistry<ElemTypePair, ConvertTypeFunc>;
using GaussianBlurRegistry = ImageOpRegistry<PixelFormat, GaussianBlurFunc>;
using NormalizeRegistry = ImageOpRegistry<ElementType, NormalizeFunc>;
using ZScoreNormalizeRegistry = ImageOpRegistry<ElementType, ZScoreNormalizeFunc>;

// The twelve registries, each made empty on first use and filled while the
// library loads.
ResizeRegistry& resize_funcs();
CropRegistry& crop_funcs();
RotateRegistry& rotate_funcs();
FlipRegistry& flip_funcs();
CvtColorRegistry& cvt_color_funcs();
WarpRegistry& warp_affine_funcs();
WarpRegistry& warp_perspective_funcs();
ConvertLayoutRegistry& convert_layout_funcs();
ConvertTypeRegistry& convert_type_funcs();
GaussianBlurRegistry& gaussian_blur_funcs();
NormalizeRegistry& normalize_funcs();
ZScoreNormalizeRegistry& zscore_normalize_funcs();

// Stores `func` for every key under `engine`; a later store for the same key
// and engine replaces the earlier one.
template <typename Key, typename Func, typename F>
void RegisterImageFunc(ImageOpRegistry<Key, Func>& registry, std::initializer_list<Key> keys,
                       const ImageEngine* engine, const F& func) {
  for (const Key& key : keys) registry[key][engine] = Func(func);
}
template <typename Key, typename Func, typename F>
void RegisterImageFunc(ImageOpRegistry<Key, Func>& registry, const Key& key,
                       const ImageEngine* engine, const F& func) {
  registry[key][engine] = Func(func);
}
template <typename F>
void RegisterFlipInPlace(std::initializer_list<PixelFormat> keys, const ImageEngine* engine,
                         const F& func) {
  for (PixelFormat key : keys) flip_funcs()[key][engine].second = FlipInPlaceFunc(func);
}
template <typename F>
void RegisterFlipOutOfPlace(std::initializer_list<PixelFormat> keys, const ImageEngine* engine,
                            const F& func) {
  for (PixelFormat key : keys) flip_funcs()[key][engine].first = FlipFunc(func);
}

// Writes the lookup failure text (a printf format with %s slots) to standard
// error and throws std::invalid_argument carrying it.
[[noreturn]] void ImageLookupFail(const char* format, const char* a, const char* b = "",
                                  const char* c = "");
void CheckEngineDevice(const ImageEngine* engine, IMatDevice& device);

// Chooses the engine for `key`; `device` DEV_DEFAULT comes back as the
// chosen engine's device.
template <typename Key, typename Func>
const Func& FindImageFunc(const ImageOpRegistry<Key, Func>& registry,
                          const ImageEngine* override_engine, const Key& key, IMatDevice& device,
                          const char* name, const ImageEngine** chosen = nullptr) {
  auto found = registry.find(key);
  if (found == registry.end()) ImageLookupFail("key missing in %s map\n", name);
  const auto& engines = found->second;
  if (override_engine != nullptr) {
    auto impl = engines.find(override_engine);
    if (impl == engines.end()) {
      ImageLookupFail("engine_%s set to %s in context, but missing in %s map\n", name,
                      override_engine->Name().c_str(), name);
    }
    CheckEngineDevice(override_engine, device);
    if (chosen != nullptr) *chosen = override_engine;
    return impl->second;
  }
  for (const ImageEngine* engine : GetDefaultContext().engines) {
    if (engine == nullptr || engine->SupportDevices().empty()) continue;
    IMatDevice first = engine->SupportDevices()[0];
    if (device != DEV_DEFAULT && device != first) continue;
    auto impl = engines.find(engine);
    if (impl == engines.end()) continue;
    device = first;
    if (chosen != nullptr) *chosen = engine;
    return impl->second;
  }
  ImageLookupFail("no appropriate engine found for %s\n", name);
}

// The common dispatch around an implementation.
// Filling form: runs `run` (input on the run device, output to write) so that
// the caller's `out` receives the result.
void RunImageFunc(const ImageEngine* engine, IMatDevice run_device, const IMat& in, IMat& out,
                   const std::function<void(const IMat&, IMat&)>& run);
// Returning form: `out` was allocated on the run device; completes it
// according to the caller's asynchronous flag.
IMat RunImageFunc(const ImageEngine* engine, IMatDevice run_device, const IMat& in, IMat out,
                const std::function<void(const IMat&, IMat&)>& run, int* async_flag);
// The input itself when it already lives on `device`, else a copy there.
IMat OnDevice(const IMat& in, IMatDevice device);
// A new image on the run device with auto steps and one buffer per image
// exactly when `like` has them.
IMat NewImage(IMatDevice device, const IMat& like, int rows, int cols, PixelFormat format);
IMat NewTensor(IMatDevice device, const IMat& like, const IMatDims& dims, ElementType type);

}  // namespace sdk_cv
