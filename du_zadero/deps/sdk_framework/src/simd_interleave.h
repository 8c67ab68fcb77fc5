// Interleaving loads and stores written as zips and unzips. Under SIMDe the
// structured vld2/vst4 forms fall back to byte loops on x86; zips map onto
// unpack instructions. On Arm both forms give the same bytes.
#pragma once

#include "dz/simd.h"

namespace imgbase {
namespace simd {

// 32 bytes a0 b0 a1 b1 ... -> a[16], b[16] (as vld2q_u8).
inline uint8x16x2_t load2_u8(const uint8_t* p) {
  return vuzpq_u8(vld1q_u8(p), vld1q_u8(p + 16));
}

// 16 bytes a0 b0 ... a7 b7 -> a[8], b[8] (as vld2_u8).
inline uint8x8x2_t load2_u8_half(const uint8_t* p) {
  const uint8x16_t v = vld1q_u8(p);
  const uint8x16x2_t u = vuzpq_u8(v, v);
  uint8x8x2_t r;
  r.val[0] = vget_low_u8(u.val[0]);
  r.val[1] = vget_low_u8(u.val[1]);
  return r;
}

// 64 bytes a0 b0 c0 d0 a1 ... -> a[16], b[16], c[16], d[16] (as vld4q_u8).
inline uint8x16x4_t load4_u8(const uint8_t* p) {
  const uint8x16x2_t u01 = vuzpq_u8(vld1q_u8(p), vld1q_u8(p + 16));
  const uint8x16x2_t u23 = vuzpq_u8(vld1q_u8(p + 32), vld1q_u8(p + 48));
  const uint8x16x2_t ac = vuzpq_u8(u01.val[0], u23.val[0]);
  const uint8x16x2_t bd = vuzpq_u8(u01.val[1], u23.val[1]);
  uint8x16x4_t r;
  r.val[0] = ac.val[0];
  r.val[1] = bd.val[0];
  r.val[2] = ac.val[1];
  r.val[3] = bd.val[1];
  return r;
}

// a[16], b[16], c[16], d[16] -> 64 bytes a0 b0 c0 d0 a1 ... (as vst4q_u8).
inline void store4_u8(uint8_t* p, uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint8x16x2_t ab = vzipq_u8(a, b);
  const uint8x16x2_t cd = vzipq_u8(c, d);
  const uint16x8x2_t lo = vzipq_u16(vreinterpretq_u16_u8(ab.val[0]), vreinterpretq_u16_u8(cd.val[0]));
  const uint16x8x2_t hi = vzipq_u16(vreinterpretq_u16_u8(ab.val[1]), vreinterpretq_u16_u8(cd.val[1]));
  vst1q_u8(p, vreinterpretq_u8_u16(lo.val[0]));
  vst1q_u8(p + 16, vreinterpretq_u8_u16(lo.val[1]));
  vst1q_u8(p + 32, vreinterpretq_u8_u16(hi.val[0]));
  vst1q_u8(p + 48, vreinterpretq_u8_u16(hi.val[1]));
}

// a[16], b[16] -> 32 bytes a0 b0 a1 b1 ... (as vst2q_u8).
inline void store2_u8(uint8_t* p, uint8x16_t a, uint8x16_t b) {
  const uint8x16x2_t ab = vzipq_u8(a, b);
  vst1q_u8(p, ab.val[0]);
  vst1q_u8(p + 16, ab.val[1]);
}

}  // namespace simd
}  // namespace imgbase
