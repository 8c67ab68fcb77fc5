// Interleaving loads and stores of 16 packed pixels, shared by the 4:2:0
// decoders and encoders. The 4-byte forms use zips and masks instead of
// vld4q/vst4q, which the x86 stand-in emulates one byte at a time.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace velrix_yuv {

inline uint8_t clamp_u8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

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

// Loads bytes 0, 1 and 2 of 8 packed pixels as 16-bit lanes.
template <int kBytes>
inline void load8_wide(const uint8_t* src, uint16x8_t* c0, uint16x8_t* c1, uint16x8_t* c2) {
  if constexpr (kBytes == 4) {
    const uint32x4_t a = vreinterpretq_u32_u8(vld1q_u8(src));
    const uint32x4_t b = vreinterpretq_u32_u8(vld1q_u8(src + 16));
    const uint32x4_t m = vdupq_n_u32(0xFF);
    *c0 = vcombine_u16(vmovn_u32(vandq_u32(a, m)), vmovn_u32(vandq_u32(b, m)));
    *c1 = vcombine_u16(vmovn_u32(vandq_u32(vshrq_n_u32(a, 8), m)),
                       vmovn_u32(vandq_u32(vshrq_n_u32(b, 8), m)));
    *c2 = vcombine_u16(vmovn_u32(vandq_u32(vshrq_n_u32(a, 16), m)),
                       vmovn_u32(vandq_u32(vshrq_n_u32(b, 16), m)));
  } else {
    const uint8x8x3_t px = vld3_u8(src);
    *c0 = vmovl_u8(px.val[0]);
    *c1 = vmovl_u8(px.val[1]);
    *c2 = vmovl_u8(px.val[2]);
  }
}

}  // namespace velrix_yuv
