// Interleaved loads and stores of 1 to 4 channels for bytes (16 pixels per
// block) and floats (4 pixels per block), so one template kernel serves both
// element types and every channel count.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace velrix {

template <class T>
struct Lanes;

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
      const uint8x16x2_t t = vld2q_u8(p);
      v[0] = t.val[0], v[1] = t.val[1];
    } else if constexpr (C == 3) {
      const uint8x16x3_t t = vld3q_u8(p);
      v[0] = t.val[0], v[1] = t.val[1], v[2] = t.val[2];
    } else {
      const uint8x16x4_t t = vld4q_u8(p);
      v[0] = t.val[0], v[1] = t.val[1], v[2] = t.val[2], v[3] = t.val[3];
    }
  }
  template <int C>
  static void store(uint8_t* p, const V* v) {
    if constexpr (C == 1) {
      vst1q_u8(p, v[0]);
    } else if constexpr (C == 2) {
      const uint8x16x2_t t{{v[0], v[1]}};
      vst2q_u8(p, t);
    } else if constexpr (C == 3) {
      const uint8x16x3_t t{{v[0], v[1], v[2]}};
      vst3q_u8(p, t);
    } else {
      const uint8x16x4_t t{{v[0], v[1], v[2], v[3]}};
      vst4q_u8(p, t);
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
