// RGB565 unpacking (most significant byte first, freed low bits left 0) and
// the alpha-first ABGR layout, which only adds or drops alpha around B, G, R
// (its grey conversions sit with the other grey ones).
#include "velrix_color_basic.h"
#include "velrix_pixel_entry.h"

using velrix::for_each_pixel;
using velrix::grey_u8;
using velrix::grey_u8x16;
using velrix::run_pixel_h;
using velrix::shuffle_kernel;

namespace {

// Expands two-byte 565 pixels to grey or BGR and moves channels for layouts whose alpha comes
// first. The 565 kernels give for_each_pixel a 16-pixel vector step and a one-pixel step; both
// unpack by the same bit layout, so a pixel's result does not depend on which step handled it. The
// alpha-first kernels are just channel maps for shuffle_kernel. Entry points are generated at the
// end and reach their kernel through run_pixel_h, after its checks.
struct Unpacked565 {
  uint8_t r, g, b;
};
// Green is split over both bytes: the low three bits of b0 become its top bits. Bytes 0xAB, 0xCD
// give r 0xA8, g 0x60 | 0x18 = 0x78 and b 0x68. White, 0xFF 0xFF, gives 248, 252, 248, not 255.
inline Unpacked565 unpack565(uint8_t b0, uint8_t b1) {
  return {static_cast<uint8_t>(b0 & 0xF8),
          static_cast<uint8_t>(((b0 & 0x07) << 5) | ((b1 & 0xE0) >> 3)),
          static_cast<uint8_t>((b1 & 0x1F) << 3)};
}
// Must stay bit for bit equal to unpack565. The load takes 32 bytes and puts first bytes in val[0]
// and second bytes in val[1].
inline void unpack565x16(const uint8_t* s, uint8x16_t& r, uint8x16_t& g, uint8x16_t& b) {
  const uint8x16x2_t v = vld2q_u8(s);
  r = vandq_u8(v.val[0], vdupq_n_u8(0xF8));
  // The two parts land in bits 7 to 5 and 4 to 2, so the OR cannot mix them.
  g = vorrq_u8(vshlq_n_u8(vandq_u8(v.val[0], vdupq_n_u8(0x07)), 5),
               vshrq_n_u8(vandq_u8(v.val[1], vdupq_n_u8(0xE0)), 3));
  b = vshlq_n_u8(vandq_u8(v.val[1], vdupq_n_u8(0x1F)), 3);
}

}  // namespace

void velrix_rgb565_to_gray_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                  uint8_t* dst) {
  for_each_pixel<16>(
      rows, cols, src, sstep, 2, dst, dstep, 1,
      [](const uint8_t* s, uint8_t* d) {
        uint8x16_t r, g, b;
        unpack565x16(s, r, g, b);
        // The grey helpers take blue first, the reverse of the order in which unpack565x16 returns
        // its outputs.
        vst1q_u8(d, grey_u8x16(b, g, r));
      },
      [](const uint8_t* s, uint8_t* d) {
        const Unpacked565 p = unpack565(s[0], s[1]);
        d[0] = grey_u8(p.b, p.g, p.r);
      });
}

void velrix_rgb565_to_bgr24_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                   uint8_t* dst) {
  for_each_pixel<16>(
      rows, cols, src, sstep, 2, dst, dstep, 3,
      [](const uint8_t* s, uint8_t* d) {
        uint8x16x3_t o;
        // The outputs are bound in reverse, red to val[2] and blue to val[0], so the interleaving
        // store writes B, G, R.
        unpack565x16(s, o.val[2], o.val[1], o.val[0]);
        vst3q_u8(d, o);
      },
      [](const uint8_t* s, uint8_t* d) {
        const Unpacked565 p = unpack565(s[0], s[1]);
        d[0] = p.b, d[1] = p.g, d[2] = p.r;
      });
}

void velrix_abgr_to_bgr24_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                 uint8_t* dst) {
  // Channel 0, the alpha, is skipped: A, 10, 20, 30 becomes 10, 20, 30. The trailing 0 is not read
  // for three channels.
  shuffle_kernel<uint8_t, 4, 3, 1, 2, 3, 0>(rows, cols, sstep, src, dstep, dst);
}
void velrix_bgr24_to_abgr_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                 uint8_t* dst) {
  shuffle_kernel<uint8_t, 3, 4, -1, 0, 1, 2>(rows, cols, sstep, src, dstep, dst);
}
void velrix_gray_to_abgr_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                                uint8_t* dst) {
  // One byte in and four out misses the table-shuffle branch of shuffle_kernel, so this runs
  // through its plain lane load and store.
  shuffle_kernel<uint8_t, 1, 4, -1, 0, 0, 0>(rows, cols, sstep, src, dstep, dst);
}
void velrix_abgr_to_bgr_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                   float* dst) {
  shuffle_kernel<float, 4, 3, 1, 2, 3, 0>(rows, cols, sstep, src, dstep, dst);
}
void velrix_bgr_to_abgr_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                   float* dst) {
  shuffle_kernel<float, 3, 4, -1, 0, 1, 2>(rows, cols, sstep, src, dstep, dst);
}
void velrix_gray_to_abgr_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                                    float* dst) {
  shuffle_kernel<float, 1, 4, -1, 0, 0, 0>(rows, cols, sstep, src, dstep, dst);
}

// The kernel is found by pasting _kernel onto the name, so the pair must keep matching names; CS
// and CD must equal the counts the kernel walks by.
#define VELRIX_ENTRY(name, T, CS, CD)                             \
  mvr_status name(const FastImageMat* src, const FastImageMat* dst) { \
    return run_pixel_h<T>(src, dst, CS, CD, name##_kernel);          \
  }
// A 565 pixel is declared as two uint8_t channels, so its step counts bytes and the result does
// not depend on the machine's byte order.
VELRIX_ENTRY(velrix_rgb565_to_gray, uint8_t, 2, 1)
VELRIX_ENTRY(velrix_rgb565_to_bgr24, uint8_t, 2, 3)
VELRIX_ENTRY(velrix_abgr_to_bgr24, uint8_t, 4, 3)
VELRIX_ENTRY(velrix_bgr24_to_abgr, uint8_t, 3, 4)
VELRIX_ENTRY(velrix_abgr_to_bgr_f32, float, 4, 3)
VELRIX_ENTRY(velrix_bgr_to_abgr_f32, float, 3, 4)
VELRIX_ENTRY(velrix_gray_to_abgr, uint8_t, 1, 4)
VELRIX_ENTRY(velrix_gray_to_abgr_f32, float, 1, 4)
#undef VELRIX_ENTRY

// These two accept the shapes of the grey-to-colour byte conversions and stop
// at the checks.
mvr_status velrix_reserved_u8_c1_to_c3(const FastImageMat* src, const FastImageMat* dst) {
  // A pair that passes the checks gets MVR_NOT_IMPLEMENTED, and the kernel is never called.
  return run_pixel_h<uint8_t>(src, dst, 1, 3, velrix_gray_to_c3_kernel, true);
}
mvr_status velrix_reserved_u8_c1_to_c4(const FastImageMat* src, const FastImageMat* dst) {
  return run_pixel_h<uint8_t>(src, dst, 1, 4, velrix_gray_to_c4_kernel, true);
}
