// Colour to grey: bytes with weights 29, 150, 77 in 1/256 rounded half up;
// floats as 0.299 R + 0.587 G + 0.114 B without fused multiply-add or clamp.
#include "velrix_color_basic.h"
#include "velrix_pixel_entry.h"

using velrix::grey_f32_kernel;
using velrix::grey_u8_kernel;
using velrix::run_pixel_h;

// One kernel and its entry point per layout; B, G, R are channel offsets.
#define VELRIX_GREY(entry, T, impl, CS, B, G, R)                                            \
  void entry##_kernel(int rows, int cols, int sstep, const T* src, int dstep, T* dst) {     \
    impl<CS, B, G, R>(rows, cols, sstep, src, dstep, dst);                                  \
  }                                                                                         \
  mvr_status entry(const FastImageMat* src, const FastImageMat* dst) {                      \
    return run_pixel_h<T>(src, dst, CS, 1, entry##_kernel);                                 \
  }

VELRIX_GREY(velrix_bgr24_to_gray, uint8_t, grey_u8_kernel, 3, 0, 1, 2)
VELRIX_GREY(velrix_bgra_to_gray, uint8_t, grey_u8_kernel, 4, 0, 1, 2)
VELRIX_GREY(velrix_rgb24_to_gray, uint8_t, grey_u8_kernel, 3, 2, 1, 0)
VELRIX_GREY(velrix_rgba_to_gray, uint8_t, grey_u8_kernel, 4, 2, 1, 0)
VELRIX_GREY(velrix_bgr_to_gray_f32, float, grey_f32_kernel, 3, 0, 1, 2)
VELRIX_GREY(velrix_bgra_to_gray_f32, float, grey_f32_kernel, 4, 0, 1, 2)
VELRIX_GREY(velrix_rgb_to_gray_f32, float, grey_f32_kernel, 3, 2, 1, 0)
VELRIX_GREY(velrix_rgba_to_gray_f32, float, grey_f32_kernel, 4, 2, 1, 0)
VELRIX_GREY(velrix_abgr_to_gray, uint8_t, grey_u8_kernel, 4, 1, 2, 3)
VELRIX_GREY(velrix_abgr_to_gray_f32, float, grey_f32_kernel, 4, 1, 2, 3)
