// Interleaved loads and stores of 1 to 4 channels for bytes (16 pixels per
// block) and floats (4 pixels per block), so one template kernel serves both
// element types and every channel count.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace velrix {

template <class T>
struct Lanes;

// Byte permutations of NI input vectors into NO output vectors through
// table lookups (one shuffle per contributing input vector), built at compile
// time from src(q): the input byte that output byte q takes (-1: the byte is
// 255, an alpha value). Interleaved
// loads and stores of three channels are such permutations (two and four
// channels go through zips and unzips); written this way they stay a few
// shuffles each where a generic de-interleave would not.
template <int NI, int NO>
struct ByteShuffle {
  uint8_t idx[NO][NI][16] = {};
  uint8_t fill[NO][16] = {};
  bool use[NO][NI] = {};

  template <class Src>
  constexpr explicit ByteShuffle(Src src) {
    for (int o = 0; o < NO; ++o)
      for (int j = 0; j < 16; ++j) {
        const int from = src(16 * o + j);
        if (from < 0) fill[o][j] = 0xFF;
        for (int i = 0; i < NI; ++i) {
          const bool here = from >= 0 && from / 16 == i;
          idx[o][i][j] = here ? static_cast<uint8_t>(from % 16) : 0x80;
          if (here) use[o][i] = true;
        }
      }
  }

  void apply(const uint8x16_t* in, uint8x16_t* out) const {
    for (int o = 0; o < NO; ++o) {
      uint8x16_t acc = vld1q_u8(fill[o]);
      for (int i = 0; i < NI; ++i)
        if (use[o][i]) acc = vorrq_u8(acc, vqtbl1q_u8(in[i], vld1q_u8(idx[o][i])));
      out[o] = acc;
    }
  }
};

// Channel k of pixel p sits at byte p * C + k of the interleaved run.
template <int C>
struct Deinterleave {
  constexpr int operator()(int q) const { return (q % 16) * C + q / 16; }
};
template <int C>
struct Interleave {
  constexpr int operator()(int q) const { return 16 * (q % C) + q / C; }
};
template <int C>
inline constexpr ByteShuffle<C, C> kDeinterleave{Deinterleave<C>{}};
template <int C>
inline constexpr ByteShuffle<C, C> kInterleave{Interleave<C>{}};

template <>
struct Lanes<uint8_t> {
  static constexpr int N = 16;
  using V = uint8x16_t;
  static constexpr uint8_t kAlpha = 255;
  static V dup(uint8_t x) { return vdupq_n_u8(x); }
  template <int C>
  static void load(const uint8_t* p, V* v) {
    if constexpr (C == 1) {
      v[0] = vld1q_u8(p);
    } else if constexpr (C == 2) {
      const uint8x16x2_t t = vuzpq_u8(vld1q_u8(p), vld1q_u8(p + 16));
      v[0] = t.val[0], v[1] = t.val[1];
    } else if constexpr (C == 4) {
      // Two unzips: channels (0, 2) and (1, 3), then each pair apart.
      const uint8x16x2_t a = vuzpq_u8(vld1q_u8(p), vld1q_u8(p + 16));
      const uint8x16x2_t b = vuzpq_u8(vld1q_u8(p + 32), vld1q_u8(p + 48));
      const uint8x16x2_t even = vuzpq_u8(a.val[0], b.val[0]);
      const uint8x16x2_t odd = vuzpq_u8(a.val[1], b.val[1]);
      v[0] = even.val[0], v[1] = odd.val[0], v[2] = even.val[1], v[3] = odd.val[1];
    } else {
      V raw[C];
      for (int i = 0; i < C; ++i) raw[i] = vld1q_u8(p + 16 * i);
      kDeinterleave<C>.apply(raw, v);
    }
  }
  template <int C>
  static void store(uint8_t* p, const V* v) {
    if constexpr (C == 1) {
      vst1q_u8(p, v[0]);
    } else if constexpr (C == 2) {
      const uint8x16x2_t t = vzipq_u8(v[0], v[1]);
      vst1q_u8(p, t.val[0]);
      vst1q_u8(p + 16, t.val[1]);
    } else if constexpr (C == 4) {
      const uint8x16x2_t a = vzipq_u8(v[0], v[1]), b = vzipq_u8(v[2], v[3]);
      for (int h = 0; h < 2; ++h) {
        const uint16x8x2_t q = vzipq_u16(vreinterpretq_u16_u8(a.val[h]), vreinterpretq_u16_u8(b.val[h]));
        vst1q_u8(p + 32 * h, vreinterpretq_u8_u16(q.val[0]));
        vst1q_u8(p + 32 * h + 16, vreinterpretq_u8_u16(q.val[1]));
      }
    } else {
      V raw[C];
      kInterleave<C>.apply(v, raw);
      for (int i = 0; i < C; ++i) vst1q_u8(p + 16 * i, raw[i]);
    }
  }
};

template <>
struct Lanes<float> {
  static constexpr int N = 4;
  using V = float32x4_t;
  static constexpr float kAlpha = 1.0f;
  static V dup(float x) { return vdupq_n_f32(x); }
  template <int C>
  static void load(const float* p, V* v) {
    if constexpr (C == 1) {
      v[0] = vld1q_f32(p);
    } else if constexpr (C == 2) {
      const float32x4x2_t t = vld2q_f32(p);
      v[0] = t.val[0], v[1] = t.val[1];
    } else if constexpr (C == 3) {
      const float32x4x3_t t = vld3q_f32(p);
      v[0] = t.val[0], v[1] = t.val[1], v[2] = t.val[2];
    } else {
      const float32x4x4_t t = vld4q_f32(p);
      v[0] = t.val[0], v[1] = t.val[1], v[2] = t.val[2], v[3] = t.val[3];
    }
  }
  template <int C>
  static void store(float* p, const V* v) {
    if constexpr (C == 1) {
      vst1q_f32(p, v[0]);
    } else if constexpr (C == 2) {
      const float32x4x2_t t{{v[0], v[1]}};
      vst2q_f32(p, t);
    } else if constexpr (C == 3) {
      const float32x4x3_t t{{v[0], v[1], v[2]}};
      vst3q_f32(p, t);
    } else {
      const float32x4x4_t t{{v[0], v[1], v[2], v[3]}};
      vst4q_f32(p, t);
    }
  }
};

}  // namespace velrix
