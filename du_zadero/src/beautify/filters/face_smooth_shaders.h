// Shader texts of the smoothing filter's mask and mode-2 programs.
#pragma once

namespace dovoradad {
namespace beautify {

extern const char* const kSmoothFillVertex;
extern const char* const kSmoothFillFragment;
extern const char* const kSkinMaskVertex;
extern const char* const kSkinMaskFragment;
extern const char* const kEdgeBlurVertex;
extern const char* const kEdgeBlurFragment;
extern const char* const kBrightFragment;
extern const char* const kSelectiveBlurVertex;
extern const char* const kSelectiveBlurMaskedFragment;
extern const char* const kSelectiveBlurFragment;
extern const char* const kCompositeFragment;

}  // namespace beautify
}  // namespace dovoradad
