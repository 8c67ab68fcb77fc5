// The two engine descriptors and the twelve per-operation registries.
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

const ImageEngine* internal_cpu_engine() {
  static const ImageEngine engine("internal_cpu", {DEV_CPU, DEV_CVFLOW, DEV_NNIE});
  return &engine;
}

const ImageEngine* velrix_cpu_engine() {
  static const ImageEngine engine("velrix_cpu", {DEV_CPU, DEV_CVFLOW, DEV_NNIE});
  return &engine;
}

const ImageEngine* ImageEngineByName(const std::string& name) {
  for (const ImageEngine* engine : {internal_cpu_engine(), velrix_cpu_engine()}) {
    if (engine->Name() == name) return engine;
  }
  return nullptr;
}

// Each registry is made on first use so that a registration may run from any
// static initialiser.
ResizeRegistry& resize_funcs() {
  static ResizeRegistry registry;
  return registry;
}
CropRegistry& crop_funcs() {
  static CropRegistry registry;
  return registry;
}
RotateRegistry& rotate_funcs() {
  static RotateRegistry registry;
  return registry;
}
FlipRegistry& flip_funcs() {
  static FlipRegistry registry;
  return registry;
}
CvtColorRegistry& cvt_color_funcs() {
  static CvtColorRegistry registry;
  return registry;
}
WarpRegistry& warp_affine_funcs() {
  static WarpRegistry registry;
  return registry;
}
WarpRegistry& warp_perspective_funcs() {
  static WarpRegistry registry;
  return registry;
}
ConvertLayoutRegistry& convert_layout_funcs() {
  static ConvertLayoutRegistry registry;
  return registry;
}
ConvertTypeRegistry& convert_type_funcs() {
  static ConvertTypeRegistry registry;
  return registry;
}
GaussianBlurRegistry& gaussian_blur_funcs() {
  static GaussianBlurRegistry registry;
  return registry;
}
NormalizeRegistry& normalize_funcs() {
  static NormalizeRegistry registry;
  return registry;
}
ZScoreNormalizeRegistry& zscore_normalize_funcs() {
  static ZScoreNormalizeRegistry registry;
  return registry;
}

}  // namespace sdk_cv
