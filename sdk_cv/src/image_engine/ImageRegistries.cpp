// The two engine descriptors and the twelve per-operation registries.
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

const ImageEngine* internal_cpu_engine() {
  static const ImageEngine* const engine =
      new ImageEngine("internal_cpu", {DEV_CPU, DEV_CVFLOW, DEV_NNIE});
  return engine;
}

const ImageEngine* velrix_cpu_engine() {
  static const ImageEngine* const engine =
      new ImageEngine("velrix_cpu", {DEV_CPU, DEV_CVFLOW, DEV_NNIE});
  return engine;
}

const ImageEngine* ImageEngineByName(const std::string& name) {
  for (const ImageEngine* engine : {internal_cpu_engine(), velrix_cpu_engine()}) {
    if (engine->Name() == name) return engine;
  }
  return nullptr;
}

// Each registry is made on first use so that a registration may run from any
// static initialiser. The engines and registries live for the process: a
// thread still inside a call when the application exits must not reach
// objects static destruction has torn down.
ResizeRegistry& resize_funcs() {
  static ResizeRegistry* const registry = new ResizeRegistry();
  return *registry;
}
CropRegistry& crop_funcs() {
  static CropRegistry* const registry = new CropRegistry();
  return *registry;
}
RotateRegistry& rotate_funcs() {
  static RotateRegistry* const registry = new RotateRegistry();
  return *registry;
}
FlipRegistry& flip_funcs() {
  static FlipRegistry* const registry = new FlipRegistry();
  return *registry;
}
CvtColorRegistry& cvt_color_funcs() {
  static CvtColorRegistry* const registry = new CvtColorRegistry();
  return *registry;
}
WarpRegistry& warp_affine_funcs() {
  static WarpRegistry* const registry = new WarpRegistry();
  return *registry;
}
WarpRegistry& warp_perspective_funcs() {
  static WarpRegistry* const registry = new WarpRegistry();
  return *registry;
}
ConvertLayoutRegistry& convert_layout_funcs() {
  static ConvertLayoutRegistry* const registry = new ConvertLayoutRegistry();
  return *registry;
}
ConvertTypeRegistry& convert_type_funcs() {
  static ConvertTypeRegistry* const registry = new ConvertTypeRegistry();
  return *registry;
}
GaussianBlurRegistry& gaussian_blur_funcs() {
  static GaussianBlurRegistry* const registry = new GaussianBlurRegistry();
  return *registry;
}
NormalizeRegistry& normalize_funcs() {
  static NormalizeRegistry* const registry = new NormalizeRegistry();
  return *registry;
}
ZScoreNormalizeRegistry& zscore_normalize_funcs() {
  static ZScoreNormalizeRegistry* const registry = new ZScoreNormalizeRegistry();
  return *registry;
}

}  // namespace sdk_cv
