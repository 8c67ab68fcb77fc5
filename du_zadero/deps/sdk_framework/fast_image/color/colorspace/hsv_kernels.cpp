// Blue-first colour <-> HSV in single precision. Byte hue is in two-degree
// units (0..179), float hue in degrees.
//
// Rows go in blocks of 8 pixels, then a per-pixel tail, and the two paths
// differ by design: the blocks do not divide (the forward quotients use Arm's
// reciprocal estimate refined by two Newton-Raphson steps, the inverse
// multiplies by 1/60 as 0.016666668) and round bytes by adding 0.5 in single
// precision with a saturating conversion, while the tail divides and adds the
// 0.5 in double precision. A pixel's column decides its path, on every host:
// the estimate is Arm's table (dz::frecpeq_f32), not the host's.
//
// On x86-64 with AVX2 the blocks run 8 lanes wide (hsv_avx2.h) with the same
// lane arithmetic; the 128-bit blocks stay the reference and are built
// everywhere.
#include <cmath>

#include "cs_rows.h"
#include "dz/simd.h"
#include "hsv_avx2.h"
#include "hsv_units.h"
#include "reciprocal_estimate.h"
#include "velrix_colorspace_kernels.h"

namespace {

using namespace velrix_hsv;

uint8_t round_byte(float v) {
  // The 0.5 is added to the widened value; the result is limited to a byte.
  const double r = static_cast<double>(v) + 0.5;
  return static_cast<uint8_t>(dz::saturate_i32_to_u8(dz::saturate_f64_to_i32(r)));
}

// ---- per pixel ----

template <bool kBytes>
void forward_pixel(float b, float g, float r, float* h_out, float* s_out, float* v_out) {
  const HueUnits u = kBytes ? kByteHue : kFloatHue;
  const float v = std::max(std::max(b, g), r);
  const float m = std::min(std::min(b, g), r);
  const float d = v - m;
  const float s = d / (v + kEps);
  const float k = u.k / (d + kEps);
  float h;
  if (v == r) {
    h = (g - b) * k;
  } else if (v == g) {
    h = (b - r) * k + u.o1;
  } else {
    h = (r - g) * k + u.o2;
  }
  if (kBytes) {
    if (h < -0.5f) h += 180.0f;
  } else {
    if (h < 0.0f) h += 360.0f;
  }
  *h_out = h;
  *s_out = s;
  *v_out = v;
}

// B, G, R from the sector position x, value v and chroma c.
void inverse_pixel(float x, float v, float c, float* bgr) {
  const float m = v - c;
  float b, g, r;
  if (x < 1.0f) {
    b = m, g = m + x * c, r = v;
  } else if (x < 2.0f) {
    b = m, g = v, r = m - (x - 2.0f) * c;
  } else if (x < 3.0f) {
    b = m + (x - 2.0f) * c, g = v, r = m;
  } else if (x < 4.0f) {
    b = v, g = m - (x - 4.0f) * c, r = m;
  } else if (x < 5.0f) {
    b = v, g = m, r = m + (x - 4.0f) * c;
  } else {
    b = m - (x - 6.0f) * c, g = m, r = v;
  }
  bgr[0] = b;
  bgr[1] = g;
  bgr[2] = r;
}

// ---- 4-lane blocks ----

// Arm's reciprocal estimate and two refinement steps; the step 2 - x * r is
// one fused operation, as the Arm instruction computes it.
inline float32x4_t reciprocal(float32x4_t x) {
  const float32x4_t two = vdupq_n_f32(2.0f);
  const float32x4_t minus_x = vnegq_f32(x);
  float32x4_t r = velrix_cs::reciprocal_estimate(x);
  r = vmulq_f32(r, vfmaq_f32(two, minus_x, r));
  r = vmulq_f32(r, vfmaq_f32(two, minus_x, r));
  return r;
}

// The estimate's table covers every lane (exponent field 1 ... 252).
inline bool table_covers(float32x4_t x) {
  const uint32x4_t e = vandq_u32(vshrq_n_u32(vreinterpretq_u32_f32(x), 23), vdupq_n_u32(0xFF));
  return vminvq_u32(vandq_u32(vcgeq_u32(e, vdupq_n_u32(1)), vcleq_u32(e, vdupq_n_u32(252)))) != 0;
}

// kAny: the block may hold lanes the table does not cover (float sources only;
// bytes never produce them).
template <bool kBytes, bool kAny = false>
inline void forward4(float32x4_t b, float32x4_t g, float32x4_t r, float32x4_t* h_out,
              float32x4_t* s_out, float32x4_t* v_out) {
  const HueUnits u = kBytes ? kByteHue : kFloatHue;
  const float32x4_t eps = vdupq_n_f32(kEps);
  const float32x4_t v = vmaxq_f32(vmaxq_f32(b, g), r);
  const float32x4_t m = vminq_f32(vminq_f32(b, g), r);
  const float32x4_t d = vsubq_f32(v, m);
  if constexpr (!kBytes && !kAny) {
    // Such lanes (zeros, infinities, NaNs, extreme exponents) take one
    // out-of-line copy of the block, which the native path calls too: a NaN's
    // sign and payload then come from the same instructions on both paths.
    if (!table_covers(vaddq_f32(v, eps)) || !table_covers(vaddq_f32(d, eps))) {
      velrix_hsv::forward4_any_f32(b, g, r, h_out, s_out, v_out);
      return;
    }
  }
  const float32x4_t s = vmulq_f32(d, reciprocal(vaddq_f32(v, eps)));
  const float32x4_t k = vmulq_f32(vdupq_n_f32(u.k), reciprocal(vaddq_f32(d, eps)));
  const float32x4_t h_red = vmulq_f32(vsubq_f32(g, b), k);
  const float32x4_t h_green = vaddq_f32(vmulq_f32(vsubq_f32(b, r), k), vdupq_n_f32(u.o1));
  const float32x4_t h_blue = vaddq_f32(vmulq_f32(vsubq_f32(r, g), k), vdupq_n_f32(u.o2));
  // The red branch wins ties, then green.
  float32x4_t h = vbslq_f32(vceqq_f32(v, g), h_green, h_blue);
  h = vbslq_f32(vceqq_f32(v, r), h_red, h);
  const float limit = kBytes ? -0.5f : 0.0f, turn = kBytes ? 180.0f : 360.0f;
  h = vbslq_f32(vcltq_f32(h, vdupq_n_f32(limit)), vaddq_f32(h, vdupq_n_f32(turn)), h);
  *h_out = h;
  *s_out = s;
  *v_out = v;
}

}  // namespace

void velrix_hsv::forward4_any_f32(float32x4_t b, float32x4_t g, float32x4_t r, float32x4_t* h,
                                  float32x4_t* s, float32x4_t* v) {
  forward4<false, true>(b, g, r, h, s, v);
}

namespace {

void inverse4(float32x4_t x, float32x4_t v, float32x4_t c, float32x4_t* bgr) {
  const float32x4_t m = vsubq_f32(v, c);
  auto plus = [&](float shift) {
    return vaddq_f32(m, vmulq_f32(vsubq_f32(x, vdupq_n_f32(shift)), c));
  };
  auto minus = [&](float shift) {
    return vsubq_f32(m, vmulq_f32(vsubq_f32(x, vdupq_n_f32(shift)), c));
  };
  const uint32x4_t lt[5] = {vcltq_f32(x, vdupq_n_f32(1.0f)), vcltq_f32(x, vdupq_n_f32(2.0f)),
                            vcltq_f32(x, vdupq_n_f32(3.0f)), vcltq_f32(x, vdupq_n_f32(4.0f)),
                            vcltq_f32(x, vdupq_n_f32(5.0f))};
  // Sector values of each channel, for x < 1, < 2, < 3, < 4, < 5 and >= 5.
  const float32x4_t sectors[3][6] = {
      {m, m, plus(2.0f), v, v, minus(6.0f)},
      {plus(0.0f), v, v, minus(4.0f), m, m},
      {v, minus(2.0f), m, m, plus(4.0f), v},
  };
  for (int ch = 0; ch < 3; ++ch) {
    float32x4_t out = sectors[ch][5];
    for (int i = 4; i >= 0; --i) out = vbslq_f32(lt[i], sectors[ch][i], out);
    bgr[ch] = out;
  }
}

uint8x8_t to_bytes(float32x4_t lo, float32x4_t hi) {
  const float32x4_t half = vdupq_n_f32(0.5f);
  const uint16x4_t a = vqmovn_u32(vcvtq_u32_f32(vaddq_f32(lo, half)));
  const uint16x4_t b = vqmovn_u32(vcvtq_u32_f32(vaddq_f32(hi, half)));
  return vqmovn_u16(vcombine_u16(a, b));
}

float32x4_t byte_lanes(uint8x8_t v, int high) {
  const uint16x8_t w = vmovl_u8(v);
  return vcvtq_f32_u32(vmovl_u16(high ? vget_high_u16(w) : vget_low_u16(w)));
}

// ---- rows ----

template <bool kNative, int kSrcChannels>
void forward_row_u8(int32_t cols, const uint8_t* src, uint8_t* dst) {
  int32_t x = 0;
#if VELRIX_CS_AVX2
  if constexpr (kNative) x = velrix_hsv_avx2::forward_u8<kSrcChannels>(cols, src, dst);
#endif
  const float32x4_t scale = vdupq_n_f32(kByteScale), k255 = vdupq_n_f32(255.0f);
  for (; x + 8 <= cols; x += 8) {
    uint8x8_t bb, gg, rr;
    if constexpr (kSrcChannels == 4) {
      const uint8x8x4_t px = vld4_u8(src + 4 * x);
      bb = px.val[0], gg = px.val[1], rr = px.val[2];
    } else {
      const uint8x8x3_t px = vld3_u8(src + 3 * x);
      bb = px.val[0], gg = px.val[1], rr = px.val[2];
    }
    float32x4_t h[2], s[2], v[2];
    for (int q = 0; q < 2; ++q) {
      forward4<true>(vmulq_f32(byte_lanes(bb, q), scale), vmulq_f32(byte_lanes(gg, q), scale),
                     vmulq_f32(byte_lanes(rr, q), scale), &h[q], &s[q], &v[q]);
      s[q] = vmulq_f32(s[q], k255);
      v[q] = vmulq_f32(v[q], k255);
    }
    uint8x8x3_t out;
    out.val[0] = to_bytes(h[0], h[1]);
    out.val[1] = to_bytes(s[0], s[1]);
    out.val[2] = to_bytes(v[0], v[1]);
    vst3_u8(dst + 3 * x, out);
  }
  for (; x < cols; ++x) {
    const uint8_t* p = src + kSrcChannels * x;
    float h, s, v;
    forward_pixel<true>(p[0] * kByteScale, p[1] * kByteScale, p[2] * kByteScale, &h, &s, &v);
    uint8_t* q = dst + 3 * x;
    q[0] = round_byte(h);
    q[1] = round_byte(s * 255.0f);
    q[2] = round_byte(v * 255.0f);
  }
}

template <bool kNative, int kSrcChannels>
void forward_row_f32(int32_t cols, const float* src, float* dst) {
  int32_t x = 0;
#if VELRIX_CS_AVX2
  if constexpr (kNative) x = velrix_hsv_avx2::forward_f32<kSrcChannels>(cols, src, dst);
#endif
  for (; x + 8 <= cols; x += 8) {
    for (int q = 0; q < 2; ++q) {
      const float* p = src + kSrcChannels * (x + 4 * q);
      float32x4_t b, g, r;
      if constexpr (kSrcChannels == 4) {
        const float32x4x4_t px = vld4q_f32(p);
        b = px.val[0], g = px.val[1], r = px.val[2];
      } else {
        const float32x4x3_t px = vld3q_f32(p);
        b = px.val[0], g = px.val[1], r = px.val[2];
      }
      float32x4x3_t out;
      forward4<false>(b, g, r, &out.val[0], &out.val[1], &out.val[2]);
      vst3q_f32(dst + 3 * (x + 4 * q), out);
    }
  }
  for (; x < cols; ++x) {
    const float* p = src + kSrcChannels * x;
    float* q = dst + 3 * x;
    forward_pixel<false>(p[0], p[1], p[2], &q[0], &q[1], &q[2]);
  }
}

template <bool kNative, int kDstChannels>
void inverse_row_u8(int32_t cols, const uint8_t* src, uint8_t* dst) {
  int32_t x = 0;
#if VELRIX_CS_AVX2
  if constexpr (kNative) x = velrix_hsv_avx2::inverse_u8<kDstChannels>(cols, src, dst);
#endif
  const float32x4_t scale = vdupq_n_f32(kByteScale), k255 = vdupq_n_f32(255.0f);
  for (; x + 8 <= cols; x += 8) {
    const uint8x8x3_t px = vld3_u8(src + 3 * x);
    float32x4_t bgr[2][3];
    for (int q = 0; q < 2; ++q) {
      const float32x4_t hh = byte_lanes(px.val[0], q);
      const float32x4_t pos = vmulq_f32(vaddq_f32(hh, hh), vdupq_n_f32(kSixtieth));
      const float32x4_t v = vmulq_f32(byte_lanes(px.val[2], q), scale);
      const float32x4_t c = vmulq_f32(vmulq_f32(byte_lanes(px.val[1], q), scale), v);
      inverse4(pos, v, c, bgr[q]);
    }
    uint8x8_t ch[3];
    for (int i = 0; i < 3; ++i)
      ch[i] = to_bytes(vmulq_f32(bgr[0][i], k255), vmulq_f32(bgr[1][i], k255));
    if constexpr (kDstChannels == 4) {
      uint8x8x4_t out;
      out.val[0] = ch[0], out.val[1] = ch[1], out.val[2] = ch[2], out.val[3] = vdup_n_u8(255);
      vst4_u8(dst + 4 * x, out);
    } else {
      uint8x8x3_t out;
      out.val[0] = ch[0], out.val[1] = ch[1], out.val[2] = ch[2];
      vst3_u8(dst + 3 * x, out);
    }
  }
  for (; x < cols; ++x) {
    const uint8_t* p = src + 3 * x;
    const float hh = static_cast<float>(p[0]);
    const float v = p[2] * kByteScale;
    const float c = (p[1] * kByteScale) * v;
    float bgr[3];
    inverse_pixel((hh + hh) / 60.0f, v, c, bgr);
    uint8_t* q = dst + kDstChannels * x;
    for (int i = 0; i < 3; ++i) q[i] = round_byte(bgr[i] * 255.0f);
    if constexpr (kDstChannels == 4) q[3] = 255;
  }
}

template <bool kNative, int kDstChannels>
void inverse_row_f32(int32_t cols, const float* src, float* dst) {
  int32_t x = 0;
#if VELRIX_CS_AVX2
  if constexpr (kNative) x = velrix_hsv_avx2::inverse_f32<kDstChannels>(cols, src, dst);
#endif
  for (; x + 8 <= cols; x += 8) {
    for (int q = 0; q < 2; ++q) {
      const float32x4x3_t px = vld3q_f32(src + 3 * (x + 4 * q));
      float32x4_t bgr[3];
      inverse4(vmulq_f32(px.val[0], vdupq_n_f32(kSixtieth)), px.val[2],
               vmulq_f32(px.val[1], px.val[2]), bgr);
      float* d = dst + kDstChannels * (x + 4 * q);
      if constexpr (kDstChannels == 4) {
        float32x4x4_t out;
        out.val[0] = bgr[0], out.val[1] = bgr[1], out.val[2] = bgr[2];
        out.val[3] = vdupq_n_f32(1.0f);
        vst4q_f32(d, out);
      } else {
        float32x4x3_t out;
        out.val[0] = bgr[0], out.val[1] = bgr[1], out.val[2] = bgr[2];
        vst3q_f32(d, out);
      }
    }
  }
  for (; x < cols; ++x) {
    const float* p = src + 3 * x;
    float* q = dst + kDstChannels * x;
    inverse_pixel(p[0] / 60.0f, p[2], p[1] * p[2], q);
    if constexpr (kDstChannels == 4) q[3] = 1.0f;
  }
}

template <class T, class U, class Row>
void for_each_row(int32_t rows, int32_t cols, int32_t ss, const T* s, int32_t ds, U* d, Row row) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t r = 0; r < rows; ++r)
    row(cols, s + static_cast<ptrdiff_t>(r) * ss, d + static_cast<ptrdiff_t>(r) * ds);
}

}  // namespace

#define VELRIX_HSV_KERNEL(name, T, row, ch)                                                        \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t ss, const T* s, int32_t ds,      \
                              T* d) {                                                              \
    for_each_row(rows, cols, ss, s, ds, d, row<VELRIX_CS_AVX2 != 0, ch>);                          \
  }                                                                                                \
  void velrix_##name##_reference_kernel(int32_t rows, int32_t cols, int32_t ss, const T* s,        \
                                        int32_t ds, T* d) {                                        \
    for_each_row(rows, cols, ss, s, ds, d, row<false, ch>);                                        \
  }

VELRIX_HSV_KERNEL(bgr24_to_hsv, uint8_t, forward_row_u8, 3)
VELRIX_HSV_KERNEL(bgra_to_hsv, uint8_t, forward_row_u8, 4)
VELRIX_HSV_KERNEL(hsv_to_bgr24, uint8_t, inverse_row_u8, 3)
VELRIX_HSV_KERNEL(hsv_to_bgra, uint8_t, inverse_row_u8, 4)
VELRIX_HSV_KERNEL(bgr_to_hsv_f32, float, forward_row_f32, 3)
VELRIX_HSV_KERNEL(bgra_to_hsv_f32, float, forward_row_f32, 4)
VELRIX_HSV_KERNEL(hsv_to_bgr_f32, float, inverse_row_f32, 3)
VELRIX_HSV_KERNEL(hsv_to_bgra_f32, float, inverse_row_f32, 4)
