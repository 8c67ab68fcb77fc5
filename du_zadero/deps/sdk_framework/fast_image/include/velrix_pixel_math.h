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
// The same on 16 pixels with whole-vector operations only: bytes widen by
// interleaving with zero, and the high bytes of the 16-bit sums are gathered.
inline uint8x16_t grey_u8x16(uint8x16_t b, uint8x16_t g, uint8x16_t r) {
  const uint8x16_t z = vdupq_n_u8(0);
  const uint8x16x2_t wb = vzipq_u8(b, z), wg = vzipq_u8(g, z), wr = vzipq_u8(r, z);
  uint16x8_t s[2];
  for (int h = 0; h < 2; ++h) {
    uint16x8_t acc = vdupq_n_u16(128);
    acc = vaddq_u16(acc, vmulq_n_u16(vreinterpretq_u16_u8(wb.val[h]), 29));
    acc = vaddq_u16(acc, vmulq_n_u16(vreinterpretq_u16_u8(wg.val[h]), 150));
    acc = vaddq_u16(acc, vmulq_n_u16(vreinterpretq_u16_u8(wr.val[h]), 77));
    s[h] = acc;
  }
  return vuzpq_u8(vreinterpretq_u8_u16(s[0]), vreinterpretq_u8_u16(s[1])).val[1];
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
// Truncation toward zero saturates and maps NaN to 0 (as the Arm conversion
// does); limiting the integers to 0..255 afterwards gives what limiting the
// float first and truncating gives.
inline uint32x4_t clamp_trunc_u32x4(float32x4_t v) {
  const int32x4_t t = vcvtq_s32_f32(v);
  return vreinterpretq_u32_s32(vminq_s32(vmaxq_s32(t, vdupq_n_s32(0)), vdupq_n_s32(255)));
}

// v = s * scale + 0.5 rounded separately, limited and truncated.
inline uint8_t scale_round_u8(float s, float scale) {
  const float p = s * scale;
  return clamp_trunc_u8(p + 0.5f);
}
inline uint32x4_t scale_round_u32x4(float32x4_t s, float32x4_t scale) {
  return clamp_trunc_u32x4(vaddq_f32(vmulq_f32(s, scale), vdupq_n_f32(0.5f)));
}

// Sixteen bytes widened to four float vectors, and sixteen values of at most
// 255 narrowed back, with whole-vector operations only (interleaving with
// zero, gathering low bytes).
inline void widen_u8x16(uint8x16_t v, float32x4_t* f) {
  const uint8x16_t z = vdupq_n_u8(0);
  const uint8x16x2_t w16 = vzipq_u8(v, z);
  for (int h = 0; h < 2; ++h) {
    const uint16x8x2_t w32 = vzipq_u16(vreinterpretq_u16_u8(w16.val[h]), vdupq_n_u16(0));
    f[2 * h] = vcvtq_f32_u32(vreinterpretq_u32_u16(w32.val[0]));
    f[2 * h + 1] = vcvtq_f32_u32(vreinterpretq_u32_u16(w32.val[1]));
  }
}
inline uint8x16_t narrow_u32x16(const uint32x4_t* v) {
  const uint16x8_t lo = vuzpq_u16(vreinterpretq_u16_u32(v[0]), vreinterpretq_u16_u32(v[1])).val[0];
  const uint16x8_t hi = vuzpq_u16(vreinterpretq_u16_u32(v[2]), vreinterpretq_u16_u32(v[3])).val[0];
  return vuzpq_u8(vreinterpretq_u8_u16(lo), vreinterpretq_u8_u16(hi)).val[0];
}

// Sixteen bytes scaled, rounded (+0.5) and limited like scale_round_u8.
inline uint8x16_t scale_round_u8x16(uint8x16_t s, float32x4_t scale) {
  float32x4_t f[4];
  widen_u8x16(s, f);
  uint32x4_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = scale_round_u32x4(f[i], scale);
  return narrow_u32x16(r);
}

}  // namespace velrix
