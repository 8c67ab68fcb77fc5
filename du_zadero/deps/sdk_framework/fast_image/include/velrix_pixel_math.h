// Per-value arithmetic and row walking shared by the fast-image kernels. Each
// vector helper gives exactly the result of its scalar twin, so a row's
// vector blocks and its per-pixel tail agree at every column.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace velrix {

// Walks rows and hands `block` runs of N pixels and `pixel` the rest. Rows
// shorter than `min_vec` pixels go through `pixel` only. Steps are in
// elements of T; cs and cd are the values per pixel of source and destination.
template <int N, class S, class D, class Block, class Pixel>
inline void for_each_pixel(int rows, int cols, const S* src, int sstep, int cs, D* dst, int dstep,
                           int cd, Block block, Pixel pixel, int min_vec = 8) {
  for (int r = 0; r < rows; ++r) {
    const S* s = src + static_cast<int64_t>(r) * sstep;
    D* d = dst + static_cast<int64_t>(r) * dstep;
    int c = 0;
    if (cols >= min_vec)
      for (; c + N <= cols; c += N) block(s + static_cast<int64_t>(c) * cs, d + static_cast<int64_t>(c) * cd);
    for (; c < cols; ++c) pixel(s + static_cast<int64_t>(c) * cs, d + static_cast<int64_t>(c) * cd);
  }
}

// Byte grey from weights in 1/256: (wb*B + wg*G + wr*R + 128) >> 8. The sum
// stays below 65,536, so 16-bit lanes hold it.
inline uint8_t grey_u8(uint32_t b, uint32_t g, uint32_t r) {
  const uint32_t v = (29u * b + 150u * g + 77u * r + 128u) >> 8;
  return static_cast<uint8_t>(v > 255u ? 255u : v);
}
inline uint8x16_t grey_u8x16(uint8x16_t b, uint8x16_t g, uint8x16_t r) {
  const uint16x8_t bias = vdupq_n_u16(128);
  uint16x8_t lo = vmlal_u8(vmlal_u8(vmlal_u8(bias, vget_low_u8(b), vdup_n_u8(29)), vget_low_u8(g),
                                    vdup_n_u8(150)),
                           vget_low_u8(r), vdup_n_u8(77));
  uint16x8_t hi = vmlal_u8(vmlal_u8(vmlal_u8(bias, vget_high_u8(b), vdup_n_u8(29)),
                                    vget_high_u8(g), vdup_n_u8(150)),
                           vget_high_u8(r), vdup_n_u8(77));
  return vcombine_u8(vshrn_n_u16(lo, 8), vshrn_n_u16(hi, 8));
}

// Float grey: 0.299 R + 0.587 G + 0.114 B, every product rounded before the
// sums, added in this order.
constexpr float kGreyR = 0.299f;
constexpr float kGreyG = 0.587f;
constexpr float kGreyB = 0.114f;
inline float grey_f32(float b, float g, float r) {
  const float pr = kGreyR * r;
  const float pg = kGreyG * g;
  const float pb = kGreyB * b;
  const float t = pr + pg;
  return t + pb;
}
inline float32x4_t grey_f32x4(float32x4_t b, float32x4_t g, float32x4_t r) {
  const float32x4_t t = vaddq_f32(vmulq_f32(r, vdupq_n_f32(kGreyR)), vmulq_f32(g, vdupq_n_f32(kGreyG)));
  return vaddq_f32(t, vmulq_f32(b, vdupq_n_f32(kGreyB)));
}

// Float to byte: limit to 0..255 (NaN -> 0), then truncate toward zero.
inline uint8_t clamp_trunc_u8(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v > 255.0f) return 255;
  return static_cast<uint8_t>(v);
}
inline uint32x4_t clamp_trunc_u32x4(float32x4_t v) {
  // Lanes that are not above 0 (NaN included) become 0 before the conversion.
  const uint32x4_t pos = vcgtq_f32(v, vdupq_n_f32(0.0f));
  v = vminq_f32(vbslq_f32(pos, v, vdupq_n_f32(0.0f)), vdupq_n_f32(255.0f));
  return vcvtq_u32_f32(v);
}
inline uint8x8_t narrow_u32x4x2(uint32x4_t lo, uint32x4_t hi) {
  return vmovn_u16(vcombine_u16(vmovn_u32(lo), vmovn_u32(hi)));
}

// v = s * scale + 0.5 rounded separately, limited and truncated.
inline uint8_t scale_round_u8(float s, float scale) {
  const float p = s * scale;
  return clamp_trunc_u8(p + 0.5f);
}
inline uint32x4_t scale_round_u32x4(float32x4_t s, float32x4_t scale) {
  return clamp_trunc_u32x4(vaddq_f32(vmulq_f32(s, scale), vdupq_n_f32(0.5f)));
}

// Eight bytes widened to two float vectors.
inline void widen_u8x8(uint8x8_t v, float32x4_t& lo, float32x4_t& hi) {
  const uint16x8_t w = vmovl_u8(v);
  lo = vcvtq_f32_u32(vmovl_u16(vget_low_u16(w)));
  hi = vcvtq_f32_u32(vmovl_u16(vget_high_u16(w)));
}

// Sixteen bytes scaled, rounded (+0.5) and limited like scale_round_u8.
inline uint8x16_t scale_round_u8x16(uint8x16_t s, float32x4_t scale) {
  float32x4_t a, b, c, d;
  widen_u8x8(vget_low_u8(s), a, b);
  widen_u8x8(vget_high_u8(s), c, d);
  return vcombine_u8(narrow_u32x4x2(scale_round_u32x4(a, scale), scale_round_u32x4(b, scale)),
                     narrow_u32x4x2(scale_round_u32x4(c, scale), scale_round_u32x4(d, scale)));
}

}  // namespace velrix
