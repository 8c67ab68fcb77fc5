// Blue-first sRGB <-> CIE L*a*b* (D65). Bytes encode through two integer
// tables (sRGB to linear x 2040, companding x 32768); floats through the
// sRGB spline and powf. Decoding, bytes and floats alike, goes Lab -> XYZ ->
// linear RGB -> clipped to 0..1 -> the inverse sRGB spline.
//
// On x86-64 with AVX2 decoding runs 8 pixels at a time (lab_avx2.h) with the
// same arithmetic in each lane; the per-pixel code stays the reference and is
// built under the _reference names.
#include <cmath>

#include "cs_rows.h"
#include "lab_avx2.h"
#include "dz/saturate.h"
#include "velrix_colorspace_kernels.h"

namespace {

using velrix_cs::clamp_u8;
using velrix_cs::for_each_pixel;
using velrix_lab::eval_cubic_spline;
using velrix_lab::Tables;

// The byte tables keep everything in integers. Each row of weights sums to 4096, so equal channels
// pass through unchanged and the index never exceeds 2040, well inside the 3072 entries of cbrt.
void encode_byte(const Tables& t, const uint8_t* p, uint8_t* q) {
  const int32_t b = t.gamma[p[0]], g = t.gamma[p[1]], r = t.gamma[p[2]];
  const int32_t fx = t.cbrt[(1777 * r + 1541 * g + 778 * b + 2048) >> 12];
  const int32_t fy = t.cbrt[(871 * r + 2929 * g + 296 * b + 2048) >> 12];
  const int32_t fz = t.cbrt[(73 * r + 448 * g + 3575 * b + 2048) >> 12];
  // L* is scaled to 0..255 here: 296 is about 116 * 255 / 100. White has fy = 32768, giving
  // (9699328 - 1320550) >> 15 = 255; black has fy = 4520, giving 0.
  q[0] = clamp_u8((296 * fy - 1320550) >> 15);
  // 4210688 is 128.5 * 32768, the offset of 128 plus half for rounding. A grey has fx = fy and so
  // gives exactly 128. The difference can be negative, so the shift has to be arithmetic.
  q[1] = clamp_u8(((fx - fy) * 500 + 4210688) >> 15);
  q[2] = clamp_u8(((fy - fz) * 200 + 4210688) >> 15);
}

// Both branches give about 0.2069 at 0.008856, so the curve has no step there. Negative values,
// which unclipped float input can produce, take the linear branch and never reach powf, which
// would return NaN for them.
float companding(float v) { return v > 0.008856f ? powf(v, 0.33333334f) : v * 7.787f + 0.13793103f; }

// X, Y, Z of linear B, G, R to L*, a*, b*.
void encode_xyz(float x, float y, float z, float* q) {
  const float fx = companding(x), fy = companding(y), fz = companding(z);
  // The threshold tests y itself, as companding does. Both forms meet at L* of about 7.9996, the
  // value on which decode switches branches.
  q[0] = y > 0.008856f ? fy * 116.0f - 16.0f : y * 903.3f;
  q[1] = (fx - fy) * 500.0f;
  q[2] = (fy - fz) * 200.0f;
}

// The splines run unclipped, so input outside 0..1 is extrapolated from the end pieces. The matrix
// already includes the division by the white point: each row sums to about 1, so white gives X = Y
// = Z = 1, hence L* = 100 and a* and b* near 0. A fourth source channel is never read.
void encode_float(const Tables& t, const float* p, float* q) {
  const float b = eval_cubic_spline(t.srgb_gamma, p[0], false);
  const float g = eval_cubic_spline(t.srgb_gamma, p[1], false);
  const float r = eval_cubic_spline(t.srgb_gamma, p[2], false);
  const float x = (b * 0.18982783f + g * 0.37621942f) + r * 0.43395275f;
  const float y = (b * 0.072169f + g * 0.71516f) + r * 0.212671f;
  const float z = (b * 0.87276554f + g * 0.109476514f) + r * 0.017757913f;
  encode_xyz(x, y, z, q);
}

// Float encoding over a row: the native blocks compute X, Y, Z of 8 pixels
// (spline and matrix), the companding with its powf stays per value.
template <bool kNative, int kSrcChannels>
void encode_row_f32(const Tables& t, int32_t cols, const float* p, float* q) {
  int32_t x = 0;
#if VELRIX_CS_AVX2
  if constexpr (kNative) {
    alignas(32) float xyz[3][8];
    // Only whole blocks of 8 are taken, and x carries over to the loop below: with 19 columns, 16
    // pixels run here and 3 there. A row under 8 pixels goes entirely to encode_float.
    for (; x + 8 <= cols; x += 8) {
      velrix_lab_avx2::encode_xyz8<kSrcChannels>(t, p + kSrcChannels * x, xyz);
      for (int j = 0; j < 8; ++j) encode_xyz(xyz[0][j], xyz[1][j], xyz[2][j], q + 3 * (x + j));
    }
  }
#endif
  for (; x < cols; ++x) encode_float(t, p + kSrcChannels * x, q + 3 * x);
}

// Inverse of companding: a cube above the switch point, otherwise the straight line undone,
// 0.12841916 being 1 / 7.787. Negative f also takes the line.
float expand(float f) {
  return f > 0.20689271f ? f * (f * f) : (f - 0.13793103f) * 0.12841916f;
}

// L*, a*, b* -> B, G, R in 0..1.
void decode(const Tables& t, float l, float a, float b, float* bgr) {
  float y, fy;
  // 7.999625 is 903.3 * 0.008856, the L* at which encode_xyz changes formula. Above it fy comes
  // first and y is its cube; below it y comes first and fy follows from the linear companding. L*
  // = 50 gives fy = 0.569 and y = 0.184.
  if (l > 7.999625f) {
    fy = l * 0.00862069f + 0.13793103f;
    y = fy * (fy * fy);
  } else {
    y = l * 0.001107052f;
    fy = y * 7.787f + 0.13793103f;
  }
  // 0.002 and 0.005 are 1 / 500 and 1 / 200, undoing the scaling of a* and b* in encode_xyz.
  const float x = expand(a * 0.002f + fy);
  const float z = expand(fy - b * 0.005f);
  // The white point is folded into these weights too, so X = Y = Z = 1 gives about 1 in each
  // channel. The grouping of the sums matters: floats round after each step, and the native rows
  // must produce the same bits.
  const float r = (x * 3.0799327f + y * -1.53715f) + z * -0.542782f;
  const float g = (y * 1.875991f + x * -0.9212352f) + z * 0.045244265f;
  const float bl = (x * 0.052890975f + y * -0.204043f) + z * 1.1511517f;
  // Lab can describe colours outside sRGB, whose linear values fall below 0 or above 1; clipping
  // in the spline brings them to the nearest end.
  bgr[0] = eval_cubic_spline(t.srgb_inv_gamma, bl, true);
  bgr[1] = eval_cubic_spline(t.srgb_inv_gamma, g, true);
  bgr[2] = eval_cubic_spline(t.srgb_inv_gamma, r, true);
}

// Undoes the byte scaling of encode_byte: 0.39215687 is 100 / 255, so a stored 255 means L* = 100,
// and a* and b* are centred on 128.
template <int kChannels>
void decode_byte(const Tables& t, const uint8_t* p, uint8_t* q) {
  float bgr[3];
  decode(t, p[0] * 0.39215687f, static_cast<float>(p[1] - 128), static_cast<float>(p[2] - 128),
         bgr);
  for (int i = 0; i < 3; ++i)
    q[i] = clamp_u8(dz::saturate_f32_to_i32(bgr[i] * 255.0f + 0.5f));
  // Lab carries no alpha, so a four-channel destination is made opaque.
  if constexpr (kChannels == 4) q[3] = 255;
}

template <int kChannels>
void decode_float(const Tables& t, const float* p, float* q) {
  // The three inputs are passed by value, so decode has read the whole pixel before it writes the
  // first output.
  decode(t, p[0], p[1], p[2], q);
  if constexpr (kChannels == 4) q[3] = 1.0f;
}

// row(tables, source row, destination row) for each of the rows.
template <class T, class Row>
void each_row(int32_t rows, int32_t ss, const T* s, int32_t ds, T* d, Row row) {
  const Tables& t = velrix_lab::tables();
  // Steps count elements of T, not bytes. The row offset is widened before the multiplication,
  // since r * ss could overflow 32 bits on a large image.
  for (int32_t r = 0; r < rows; ++r)
    row(t, s + static_cast<ptrdiff_t>(r) * ss, d + static_cast<ptrdiff_t>(r) * ds);
}

// A decoding kernel over rows: the native blocks first where built, then
// the per-pixel code for the rest of the row.
template <bool kNative, int kDstChannels, class T, class Pixel, class Native>
void decode_rows(int32_t rows, int32_t cols, int32_t ss, const T* s, int32_t ds, T* d,
                 Pixel pixel, Native native) {
  // Empty images return before the tables are touched, so they do not trigger the one-time fill.
  if (rows <= 0 || cols <= 0) return;
  const Tables& t = velrix_lab::tables();
  // The lambdas bind the tables, leaving convert_rows with plain pixel and row callbacks. The
  // source always has 3 channels; only the destination count varies.
  velrix_cs::convert_rows<kNative, 3, kDstChannels>(
      rows, cols, ss, s, ds, d, [&t, pixel](const T* p, T* q) { pixel(t, p, q); },
      [&t, native](int32_t c, const T* p, T* q) { return native(t, c, p, q); });
}

}  // namespace

#if VELRIX_CS_AVX2
#define VELRIX_LAB_NATIVE(fn, dc) velrix_lab_avx2::fn<dc>
#else
// Takes the place of the row function in builds without AVX2, so the macros below still compile;
// returning 0 means that no pixel was converted.
#define VELRIX_LAB_NATIVE(fn, dc) [](const Tables&, int32_t, const auto*, auto*) { return 0; }
#endif

// Defines a kernel and its reference twin from one pixel function. They differ only in the kNative
// flag, so a change to the per-pixel arithmetic must be repeated in the native row function or the
// two stop matching.
#define VELRIX_LAB_DECODE_KERNEL(name, T, dc, pixel, native)                                   \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t ss, const T* s, int32_t ds, \
                              T* d) {                                                         \
    decode_rows<VELRIX_CS_AVX2 != 0, dc>(rows, cols, ss, s, ds, d, pixel<dc>,                 \
                                         VELRIX_LAB_NATIVE(native, dc));                      \
  }                                                                                           \
  void velrix_##name##_reference_kernel(int32_t rows, int32_t cols, int32_t ss, const T* s,   \
                                        int32_t ds, T* d) {                                   \
    decode_rows<false, dc>(rows, cols, ss, s, ds, d, pixel<dc>,                               \
                           VELRIX_LAB_NATIVE(native, dc));                                    \
  }

VELRIX_LAB_DECODE_KERNEL(lab_to_bgr24, uint8_t, 3, decode_byte, decode_row_u8)
VELRIX_LAB_DECODE_KERNEL(lab_to_bgra, uint8_t, 4, decode_byte, decode_row_u8)
VELRIX_LAB_DECODE_KERNEL(lab_to_bgr_f32, float, 3, decode_float, decode_row_f32)
VELRIX_LAB_DECODE_KERNEL(lab_to_bgra_f32, float, 4, decode_float, decode_row_f32)
#undef VELRIX_LAB_DECODE_KERNEL

#define VELRIX_LAB_ENCODE_KERNEL(name, sc)                                                        \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t ss, const float* s, int32_t ds, \
                              float* d) {                                                         \
    each_row(rows, ss, s, ds, d, [cols](const Tables& t, const float* p, float* q) {              \
      encode_row_f32<VELRIX_CS_AVX2 != 0, sc>(t, cols, p, q);                                     \
    });                                                                                           \
  }                                                                                               \
  void velrix_##name##_reference_kernel(int32_t rows, int32_t cols, int32_t ss, const float* s,   \
                                        int32_t ds, float* d) {                                   \
    each_row(rows, ss, s, ds, d, [cols](const Tables& t, const float* p, float* q) {              \
      encode_row_f32<false, sc>(t, cols, p, q);                                                   \
    });                                                                                           \
  }
VELRIX_LAB_ENCODE_KERNEL(bgr_to_lab_f32, 3)
VELRIX_LAB_ENCODE_KERNEL(bgra_to_lab_f32, 4)
#undef VELRIX_LAB_ENCODE_KERNEL
#undef VELRIX_LAB_NATIVE

#define VELRIX_LAB_KERNEL(name, T, sc, dc, fn)                                              \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t ss, const T* s, int32_t ds, \
                              T* d) {                                                       \
    const Tables& t = velrix_lab::tables();                                                 \
    for_each_pixel<sc, dc>(rows, cols, ss, s, ds, d,                                        \
                           [&t](const T* p, T* q) { fn(t, p, q); });                        \
  }

VELRIX_LAB_KERNEL(bgr24_to_lab, uint8_t, 3, 3, encode_byte)
VELRIX_LAB_KERNEL(bgra_to_lab, uint8_t, 4, 3, encode_byte)
