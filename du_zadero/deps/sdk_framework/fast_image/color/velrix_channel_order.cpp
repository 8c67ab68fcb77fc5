// Grey to colour and channel-order conversions: pure channel moves, so float
// values (NaN and infinities included) are copied bit for bit.
#include "velrix_color_basic.h"
#include "velrix_pixel_entry.h"

using velrix::run_pixel_h;
using velrix::shuffle_kernel;

// Builds channel conversions from small tables of source channel numbers: one macro stamps out
// typed kernels over shuffle_kernel, a second wraps them in entry points. An entry point hands
// both image headers to run_pixel_h, which checks them, turns the steps into element counts and
// only then calls the kernel with the source's rows and columns. The kernels return no status, so
// a direct caller must bring valid pointers, sizes and steps counted in elements of T.
#define VELRIX_SHUFFLE(name, T, CS, CD, M0, M1, M2, M3)                             \
  void name(int rows, int cols, int sstep, const T* src, int dstep, T* dst) {        \
    shuffle_kernel<T, CS, CD, M0, M1, M2, M3>(rows, cols, sstep, src, dstep, dst); \
  }

// The last four numbers say where destination channels 0 to 3 come from, and -1 asks for alpha.
// With 2, 1, 0 a pixel 10, 20, 30 becomes 30, 20, 10; with 0, 0, 0, -1 a grey 50 becomes 50, 50,
// 50, alpha. A three-channel destination never reads the fourth number, so the 0 there is only
// filler.
VELRIX_SHUFFLE(velrix_gray_to_c3_kernel, uint8_t, 1, 3, 0, 0, 0, 0)
VELRIX_SHUFFLE(velrix_gray_to_c4_kernel, uint8_t, 1, 4, 0, 0, 0, -1)
VELRIX_SHUFFLE(velrix_c3_to_c4_kernel, uint8_t, 3, 4, 0, 1, 2, -1)
VELRIX_SHUFFLE(velrix_c4_to_c3_kernel, uint8_t, 4, 3, 0, 1, 2, 0)
VELRIX_SHUFFLE(velrix_swap_rb_c3_kernel, uint8_t, 3, 3, 2, 1, 0, 0)
VELRIX_SHUFFLE(velrix_c3_to_c4_swap_rb_kernel, uint8_t, 3, 4, 2, 1, 0, -1)
VELRIX_SHUFFLE(velrix_c4_to_c3_swap_rb_kernel, uint8_t, 4, 3, 2, 1, 0, 0)
VELRIX_SHUFFLE(velrix_swap_rb_c4_kernel, uint8_t, 4, 4, 2, 1, 0, 3)

VELRIX_SHUFFLE(velrix_gray_to_c3_f32_kernel, float, 1, 3, 0, 0, 0, 0)
VELRIX_SHUFFLE(velrix_gray_to_c4_f32_kernel, float, 1, 4, 0, 0, 0, -1)
VELRIX_SHUFFLE(velrix_c3_to_c4_f32_kernel, float, 3, 4, 0, 1, 2, -1)
VELRIX_SHUFFLE(velrix_c4_to_c3_f32_kernel, float, 4, 3, 0, 1, 2, 0)
VELRIX_SHUFFLE(velrix_swap_rb_c3_f32_kernel, float, 3, 3, 2, 1, 0, 0)
VELRIX_SHUFFLE(velrix_c3_to_c4_swap_rb_f32_kernel, float, 3, 4, 2, 1, 0, -1)
VELRIX_SHUFFLE(velrix_c4_to_c3_swap_rb_f32_kernel, float, 4, 3, 2, 1, 0, 0)
VELRIX_SHUFFLE(velrix_swap_rb_c4_f32_kernel, float, 4, 4, 2, 1, 0, 3)

// Twins kept for callers that name the layout rather than the channel count.
void velrix_gray_to_rgb24_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                 uint8_t* dst) {
  // Forwards instead of instantiating the shuffle again, so a change to the map above reaches both
  // names.
  velrix_gray_to_c3_kernel(rows, cols, sstep, src, dstep, dst);
}
void velrix_gray_to_rgba_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                uint8_t* dst) {
  velrix_gray_to_c4_kernel(rows, cols, sstep, src, dstep, dst);
}
void velrix_gray_to_rgb_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                   float* dst) {
  velrix_gray_to_c3_f32_kernel(rows, cols, sstep, src, dstep, dst);
}
void velrix_gray_to_rgba_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                    float* dst) {
  velrix_gray_to_c4_f32_kernel(rows, cols, sstep, src, dstep, dst);
}
void velrix_swap_rb_c4_twin_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                   uint8_t* dst) {
  // Alpha is source channel 3 in this map, so it is carried over rather than filled, and running
  // the swap twice gives back the first pixel.
  velrix_swap_rb_c4_kernel(rows, cols, sstep, src, dstep, dst);
}

// CS and CD are stated here a second time: run_pixel_h checks the images against these, while the
// kernel walks by its own template counts. Kernels of one T share a signature, so a mismatched
// pair would still compile and then step through rows at a pixel size that was not checked.
#define VELRIX_ENTRY(name, T, CS, CD, kernel) \
  mvr_status name(const FastImageMat* src, const FastImageMat* dst) { \
    return run_pixel_h<T>(src, dst, CS, CD, kernel);                   \
  }

// A failed check returns its status before the kernel is called, so destination pixels are written
// only when the result is MVR_SUCCESS.
VELRIX_ENTRY(velrix_gray_to_c3, uint8_t, 1, 3, velrix_gray_to_c3_kernel)
VELRIX_ENTRY(velrix_gray_to_c4, uint8_t, 1, 4, velrix_gray_to_c4_kernel)
VELRIX_ENTRY(velrix_c3_to_c4, uint8_t, 3, 4, velrix_c3_to_c4_kernel)
VELRIX_ENTRY(velrix_c4_to_c3, uint8_t, 4, 3, velrix_c4_to_c3_kernel)
VELRIX_ENTRY(velrix_swap_rb_c3, uint8_t, 3, 3, velrix_swap_rb_c3_kernel)
VELRIX_ENTRY(velrix_c3_to_c4_swap_rb, uint8_t, 3, 4, velrix_c3_to_c4_swap_rb_kernel)
VELRIX_ENTRY(velrix_c4_to_c3_swap_rb, uint8_t, 4, 3, velrix_c4_to_c3_swap_rb_kernel)
VELRIX_ENTRY(velrix_swap_rb_c4, uint8_t, 4, 4, velrix_swap_rb_c4_kernel)

VELRIX_ENTRY(velrix_gray_to_c3_f32, float, 1, 3, velrix_gray_to_c3_f32_kernel)
VELRIX_ENTRY(velrix_gray_to_c4_f32, float, 1, 4, velrix_gray_to_c4_f32_kernel)
VELRIX_ENTRY(velrix_c3_to_c4_f32, float, 3, 4, velrix_c3_to_c4_f32_kernel)
VELRIX_ENTRY(velrix_c4_to_c3_f32, float, 4, 3, velrix_c4_to_c3_f32_kernel)
VELRIX_ENTRY(velrix_swap_rb_c3_f32, float, 3, 3, velrix_swap_rb_c3_f32_kernel)
VELRIX_ENTRY(velrix_c3_to_c4_swap_rb_f32, float, 3, 4, velrix_c3_to_c4_swap_rb_f32_kernel)
VELRIX_ENTRY(velrix_c4_to_c3_swap_rb_f32, float, 4, 3, velrix_c4_to_c3_swap_rb_f32_kernel)
VELRIX_ENTRY(velrix_swap_rb_c4_f32, float, 4, 4, velrix_swap_rb_c4_f32_kernel)
#undef VELRIX_ENTRY

mvr_status velrix_reserved_f32_c1_to_c3(const FastImageMat* src, const FastImageMat* dst) {
  // Bad images get the same error as in velrix_gray_to_c3_f32; a pair that passes gets
  // MVR_NOT_IMPLEMENTED with dst unwritten. The kernel argument only settles the template's Kernel
  // type.
  return run_pixel_h<float>(src, dst, 1, 3, velrix_gray_to_c3_f32_kernel, true);
}
mvr_status velrix_reserved_f32_c1_to_c4(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<float>(src, dst, 1, 4, velrix_gray_to_c4_f32_kernel, true);
}
