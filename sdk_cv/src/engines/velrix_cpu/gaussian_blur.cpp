// Gaussian blur of contiguous images: separable kernel, mirrored borders
// (BORDER_DEFAULT, the only mode the image core passes on). The sigma goes to
// the library as the caller's float; cutting it to a whole number would turn
// 1.9 into 1 and 0.5 into "derive it from the size".
#include "registration/velrix_common.h"
#include "velrix_cpu/velrix_funcs.h"
#include "velrix_filters.h"

namespace sdk_cv {

namespace {

using BlurFunc = mvr_status (*)(const FastImageMat*, const FastImageMat*, int32_t, float);

int BlurImages(const IMat& in, IMat& out, int ksize, float sigma, int channels, int elem,
               BlurFunc fn) {
  VELRIX_ASSERT(in.Contiguous() && out.Contiguous());
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = VelrixPackedHeader(in, n, channels, elem);
    FastImageMat dst = VelrixPackedHeader(out, n, channels, elem);
    const int status = fn(&src, &dst, ksize, sigma);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

}  // namespace

void velrix_cpu_gaussian_blur_gray8(const IMat& in, IMat& out, int ksize, float sigma,
                                    BorderMode, const Context&) {
  if (BlurImages(in, out, ksize, sigma, 1, 1, velrix_gaussian_blur_u8_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"gaussian blur failed for PIX_FMT_GRAY8");
  }
}

void velrix_cpu_gaussian_blur_u8c3(const IMat& in, IMat& out, int ksize, float sigma, BorderMode,
                                   const Context&) {
  if (BlurImages(in, out, ksize, sigma, 3, 1, velrix_gaussian_blur_u8_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"gaussian blur failed for PIX_FMT_BGR24/RGB24");
  }
}

void velrix_cpu_gaussian_blur_u8c4(const IMat& in, IMat& out, int ksize, float sigma, BorderMode,
                                   const Context&) {
  if (BlurImages(in, out, ksize, sigma, 4, 1, velrix_gaussian_blur_u8_c4) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"gaussian blur failed for PIX_FMT_ARGB/RGBA/ABGR/BGRA");
  }
}

void velrix_cpu_gaussian_blur_f32c3(const IMat& in, IMat& out, int ksize, float sigma, BorderMode,
                                    const Context&) {
  if (BlurImages(in, out, ksize, sigma, 3, 4, velrix_gaussian_blur_f32_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"gaussian blur failed for PIX_FMT_BGRF/RGBF");
  }
}

}  // namespace sdk_cv
