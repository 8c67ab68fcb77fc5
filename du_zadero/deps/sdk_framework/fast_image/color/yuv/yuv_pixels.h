// Loads, stores, widening and narrowing of 16 packed pixels, shared by the
// 4:2:0 decoders and encoders. Everything stays in 128-bit vectors and uses
// zips and unzips for (de)interleaving: on Arm these are single instructions,
// and on the x86 stand-in they map onto byte shuffles, where vld4q/vst4q and
// 64-bit half vectors fall back to per-lane loops.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace velrix_yuv {

// Weights of the semi-planar decoder and encoder (magnitudes; the signs are
// in the formulas), defined in nv_weights.cpp.
struct NvWeights {
  int16_t dec_blue_u, dec_green_u, dec_green_v, dec_red_v;
  int16_t enc_luma_r, enc_luma_g, enc_luma_b;
  int16_t enc_u_r, enc_u_g, enc_u_b;
  int16_t enc_v_r, enc_v_g, enc_v_b;
};
extern const NvWeights kNvWeights;

inline uint8_t clamp_u8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Bytes 0..7 and 8..15 of v as 16-bit lanes.
inline uint16x8_t widen_lo(uint8x16_t v) {
  return vreinterpretq_u16_u8(vzip1q_u8(v, vdupq_n_u8(0)));
}
inline uint16x8_t widen_hi(uint8x16_t v) {
  return vreinterpretq_u16_u8(vzip2q_u8(v, vdupq_n_u8(0)));
}

// The 16 bytes of v as four vectors of 32-bit lanes, in order.
inline void widen4(uint8x16_t v, int32x4_t (&out)[4]) {
  const uint16x8_t zero = vdupq_n_u16(0);
  const uint16x8_t lo = widen_lo(v), hi = widen_hi(v);
  out[0] = vreinterpretq_s32_u16(vzip1q_u16(lo, zero));
  out[1] = vreinterpretq_s32_u16(vzip2q_u16(lo, zero));
  out[2] = vreinterpretq_s32_u16(vzip1q_u16(hi, zero));
  out[3] = vreinterpretq_s32_u16(vzip2q_u16(hi, zero));
}

// 16-bit lanes of a then b, each limited to 0..255, as 16 bytes.
inline uint8x16_t narrow_sat(int16x8_t a, int16x8_t b) {
  const int16x8_t zero = vdupq_n_s16(0), top = vdupq_n_s16(255);
  a = vminq_s16(vmaxq_s16(a, zero), top);
  b = vminq_s16(vmaxq_s16(b, zero), top);
  return vuzp1q_u8(vreinterpretq_u8_s16(a), vreinterpretq_u8_s16(b));
}

// Four 32-bit vectors limited to 0..255, as 16 bytes in lane order.
inline uint8x16_t narrow_sat(const int32x4_t (&v)[4]) {
  const int32x4_t zero = vdupq_n_s32(0), top = vdupq_n_s32(255);
  uint16x8_t h[2];
  for (int i = 0; i < 2; ++i) {
    const int32x4_t a = vminq_s32(vmaxq_s32(v[2 * i], zero), top);
    const int32x4_t b = vminq_s32(vmaxq_s32(v[2 * i + 1], zero), top);
    h[i] = vuzp1q_u16(vreinterpretq_u16_s32(a), vreinterpretq_u16_s32(b));
  }
  return vuzp1q_u8(vreinterpretq_u8_u16(h[0]), vreinterpretq_u8_u16(h[1]));
}

// Stores 16 pixels with bytes (c0, c1, c2) and, for 4-byte pixels, 255 last.
template <int kBytes>
inline void store16(uint8_t* dst, uint8x16_t c0, uint8x16_t c1, uint8x16_t c2) {
  if constexpr (kBytes == 4) {
    const uint8x16_t alpha = vdupq_n_u8(255);
    const uint8x16x2_t lo = vzipq_u8(c0, c1);
    const uint8x16x2_t hi = vzipq_u8(c2, alpha);
    const uint16x8x2_t p0 =
        vzipq_u16(vreinterpretq_u16_u8(lo.val[0]), vreinterpretq_u16_u8(hi.val[0]));
    const uint16x8x2_t p1 =
        vzipq_u16(vreinterpretq_u16_u8(lo.val[1]), vreinterpretq_u16_u8(hi.val[1]));
    vst1q_u8(dst, vreinterpretq_u8_u16(p0.val[0]));
    vst1q_u8(dst + 16, vreinterpretq_u8_u16(p0.val[1]));
    vst1q_u8(dst + 32, vreinterpretq_u8_u16(p1.val[0]));
    vst1q_u8(dst + 48, vreinterpretq_u8_u16(p1.val[1]));
  } else {
    uint8x16x3_t px;
    px.val[0] = c0;
    px.val[1] = c1;
    px.val[2] = c2;
    vst3q_u8(dst, px);
  }
}

// Bytes 0, 1 and 2 of 16 packed pixels as 16-bit lanes: [0] pixels 0..7,
// [1] pixels 8..15.
template <int kBytes>
inline void load16_wide(const uint8_t* src, uint16x8_t (&c0_out)[2], uint16x8_t (&c1_out)[2],
                        uint16x8_t (&c2_out)[2]) {
  if constexpr (kBytes == 4) {
    // Table lookups gather bytes 0 and 1 of four pixels as 16-bit lanes
    // (indices past the table give 0), and byte 2 likewise.
    static const uint8_t kFirst[16] = {0, 255, 4, 255, 8, 255, 12, 255,
                                       1, 255, 5, 255, 9, 255, 13, 255};
    static const uint8_t kThird[16] = {2,   255, 6,   255, 10,  255, 14,  255,
                                       255, 255, 255, 255, 255, 255, 255, 255};
    const uint8x16_t first = vld1q_u8(kFirst), third = vld1q_u8(kThird);
    for (int h = 0; h < 2; ++h) {
      const uint8x16_t a = vld1q_u8(src + 32 * h), b = vld1q_u8(src + 32 * h + 16);
      const uint64x2_t ab0 = vreinterpretq_u64_u8(vqtbl1q_u8(a, first));
      const uint64x2_t ab1 = vreinterpretq_u64_u8(vqtbl1q_u8(b, first));
      const uint64x2_t c0 = vreinterpretq_u64_u8(vqtbl1q_u8(a, third));
      const uint64x2_t c1 = vreinterpretq_u64_u8(vqtbl1q_u8(b, third));
      c0_out[h] = vreinterpretq_u16_u64(vzip1q_u64(ab0, ab1));
      c1_out[h] = vreinterpretq_u16_u64(vzip2q_u64(ab0, ab1));
      c2_out[h] = vreinterpretq_u16_u64(vzip1q_u64(c0, c1));
    }
  } else {
    const uint8x16x3_t px = vld3q_u8(src);
    c0_out[0] = widen_lo(px.val[0]);
    c0_out[1] = widen_hi(px.val[0]);
    c1_out[0] = widen_lo(px.val[1]);
    c1_out[1] = widen_hi(px.val[1]);
    c2_out[0] = widen_lo(px.val[2]);
    c2_out[1] = widen_hi(px.val[2]);
  }
}

}  // namespace velrix_yuv
