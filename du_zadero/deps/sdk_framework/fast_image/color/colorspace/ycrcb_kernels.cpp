// Blue-first colour <-> YCrCb. Bytes in 14-bit fixed point:
//   Y = (1868B + 9617G + 4899R + 8192) >> 14
//   Cr = (R - Y) * 11682 + 128.5 * 2^14 >> 14, Cb = (B - Y) * 9241 + ... >> 14
// floats with the same coefficients, colour differences centred on 0.5.
// Every result is per pixel, so block and tail paths cannot differ.
//
// On x86-64 with AVX2 the rows run 8 pixels at a time (ycrcb_avx2.h) with the
// same arithmetic in each lane; the per-pixel code stays the reference and is
// built under the _reference names.
#include "cs_rows.h"
#include "velrix_colorspace_kernels.h"
#include "ycrcb_avx2.h"

namespace {

using velrix_cs::clamp_u8;
using velrix_cs::for_each_pixel;

constexpr int32_t kHalf = 8192;
constexpr int32_t kCentre = 128 * 16384 + kHalf;  // 2105344

inline void to_ycrcb(const uint8_t* p, uint8_t* q) {
  const int32_t b = p[0], g = p[1], r = p[2];
  int32_t y = (1868 * b + 9617 * g + 4899 * r + kHalf) >> 14;
  y = y > 255 ? 255 : y;
  q[0] = static_cast<uint8_t>(y);
  q[1] = clamp_u8(((r - y) * 11682 + kCentre) >> 14);
  q[2] = clamp_u8(((b - y) * 9241 + kCentre) >> 14);
}

template <int kChannels>
inline void from_ycrcb(const uint8_t* p, uint8_t* q) {
  const int32_t y = p[0], cr = p[1] - 128, cb = p[2] - 128;
  q[0] = clamp_u8(y + ((cb * 29049 + kHalf) >> 14));
  q[1] = clamp_u8(y + ((kHalf - cr * 11698 - cb * 5636) >> 14));
  q[2] = clamp_u8(y + ((cr * 22987 + kHalf) >> 14));
  if constexpr (kChannels == 4) q[3] = 255;
}

inline void to_ycrcb_f32(const float* p, float* q) {
  const float b = p[0], g = p[1], r = p[2];
  const float y = (b * 0.114f + g * 0.587f) + r * 0.299f;
  q[0] = y;
  q[1] = (r - y) * 0.713f + 0.5f;
  q[2] = (b - y) * 0.564f + 0.5f;
}

template <int kChannels>
inline void from_ycrcb_f32(const float* p, float* q) {
  const float y = p[0], cr = p[1] - 0.5f, cb = p[2] - 0.5f;
  q[0] = y + cb * 1.773f;
  q[1] = (y + cr * -0.714f) + cb * -0.344f;
  q[2] = y + cr * 1.403f;
  if constexpr (kChannels == 4) q[3] = 1.0f;
}


}  // namespace

#define VELRIX_YCRCB_KERNEL(name, T, sc, dc, fn, native)                                      \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t ss, const T* s, int32_t ds, \
                              T* d) {                                                         \
    velrix_cs::convert_rows<VELRIX_CS_AVX2 != 0, sc, dc>(rows, cols, ss, s, ds, d, fn, native);         \
  }                                                                                           \
  void velrix_##name##_reference_kernel(int32_t rows, int32_t cols, int32_t ss, const T* s,   \
                                        int32_t ds, T* d) {                                   \
    velrix_cs::convert_rows<false, sc, dc>(rows, cols, ss, s, ds, d, fn, native);                        \
  }

#if VELRIX_CS_AVX2
#define VELRIX_YCRCB_NATIVE(call) \
  [](int32_t c, const auto* p, auto* q) { return velrix_ycrcb_avx2::call; }
#else
// Never called: without native rows the kernels pass kNative = false.
#define VELRIX_YCRCB_NATIVE(call) [](int32_t, const auto*, auto*) { return 0; }
#endif
VELRIX_YCRCB_KERNEL(bgr24_to_ycrcb, uint8_t, 3, 3, to_ycrcb,
                    VELRIX_YCRCB_NATIVE(to_row_u8<3>(c, p, q, kHalf, kCentre)))
VELRIX_YCRCB_KERNEL(bgra_to_ycrcb, uint8_t, 4, 3, to_ycrcb,
                    VELRIX_YCRCB_NATIVE(to_row_u8<4>(c, p, q, kHalf, kCentre)))
VELRIX_YCRCB_KERNEL(ycrcb_to_bgr24, uint8_t, 3, 3, from_ycrcb<3>,
                    VELRIX_YCRCB_NATIVE(from_row_u8<3>(c, p, q, kHalf)))
VELRIX_YCRCB_KERNEL(ycrcb_to_bgra, uint8_t, 3, 4, from_ycrcb<4>,
                    VELRIX_YCRCB_NATIVE(from_row_u8<4>(c, p, q, kHalf)))
VELRIX_YCRCB_KERNEL(bgr_to_ycrcb_f32, float, 3, 3, to_ycrcb_f32,
                    VELRIX_YCRCB_NATIVE(to_row_f32<3>(c, p, q)))
VELRIX_YCRCB_KERNEL(bgra_to_ycrcb_f32, float, 4, 3, to_ycrcb_f32,
                    VELRIX_YCRCB_NATIVE(to_row_f32<4>(c, p, q)))
VELRIX_YCRCB_KERNEL(ycrcb_to_bgr_f32, float, 3, 3, from_ycrcb_f32<3>,
                    VELRIX_YCRCB_NATIVE(from_row_f32<3>(c, p, q)))
VELRIX_YCRCB_KERNEL(ycrcb_to_bgra_f32, float, 3, 4, from_ycrcb_f32<4>,
                    VELRIX_YCRCB_NATIVE(from_row_f32<4>(c, p, q)))
#undef VELRIX_YCRCB_NATIVE
#undef VELRIX_YCRCB_KERNEL
