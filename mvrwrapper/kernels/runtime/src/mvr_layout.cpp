// Planar <-> blocked-by-4 layout of 8-bit tensors, and quantisation straight
// into the blocked layout.
#include <cstdint>

#include "dz/simd.h"
#include "mvr_convert.h"
#include "mvr_quant_internal.h"

namespace {

struct Shape {
  int64_t groups, plane, planar_batch, blocked_batch;
};

Shape shape_of(int C, int H, int W) {
  const int64_t groups = (C + 3) / 4;
  const int64_t plane = static_cast<int64_t>(H) * W;
  return {groups, plane, static_cast<int64_t>(C) * plane, groups * 4 * plane};
}

}  // namespace

extern "C" void mvr_layout_planar_to_block4_u8(const uint8_t* src, int N, int C, int H, int W,
                                               uint8_t fill, uint8_t* dst) {
  if (N < 1 || C < 1 || H < 1 || W < 1 || src == nullptr || dst == nullptr) return;
  const Shape s = shape_of(C, H, W);
  for (int n = 0; n < N; ++n) {
    const uint8_t* in = src + n * s.planar_batch;
    uint8_t* out = dst + n * s.blocked_batch;
    for (int64_t g = 0; g < s.groups; ++g) {
      for (int64_t k = 0; k < s.plane; ++k) {
        for (int j = 0; j < 4; ++j) {
          const int64_t c = g * 4 + j;
          out[(g * s.plane + k) * 4 + j] = c < C ? in[c * s.plane + k] : fill;
        }
      }
    }
  }
}

extern "C" void mvr_layout_planar_to_block4_u8_neon(const uint8_t* src, int N, int C, int H, int W,
                                                    uint8_t fill, uint8_t* dst) {
  if (N < 1 || C < 1 || H < 1 || W < 1 || src == nullptr || dst == nullptr) return;
  const Shape s = shape_of(C, H, W);
  const uint8x16_t vfill = vdupq_n_u8(fill);
  for (int n = 0; n < N; ++n) {
    const uint8_t* in = src + n * s.planar_batch;
    uint8_t* out = dst + n * s.blocked_batch;
    for (int64_t g = 0; g < s.groups; ++g) {
      const int real = C - static_cast<int>(g * 4) < 4 ? C - static_cast<int>(g * 4) : 4;
      int64_t k = 0;
      for (; k + 16 <= s.plane; k += 16) {
        uint8x16x4_t v;
        v.val[0] = vld1q_u8(in + (g * 4) * s.plane + k);
        v.val[1] = real > 1 ? vld1q_u8(in + (g * 4 + 1) * s.plane + k) : vfill;
        v.val[2] = real > 2 ? vld1q_u8(in + (g * 4 + 2) * s.plane + k) : vfill;
        v.val[3] = real > 3 ? vld1q_u8(in + (g * 4 + 3) * s.plane + k) : vfill;
        vst4q_u8(out + (g * s.plane + k) * 4, v);
      }
      for (; k < s.plane; ++k) {
        for (int j = 0; j < 4; ++j) {
          out[(g * s.plane + k) * 4 + j] = j < real ? in[(g * 4 + j) * s.plane + k] : fill;
        }
      }
    }
  }
}

extern "C" void mvr_layout_block4_to_planar_u8(const uint8_t* src, int N, int C, int H, int W,
                                               uint8_t* dst) {
  if (N < 1 || C < 1 || H < 1 || W < 1 || src == nullptr || dst == nullptr) return;
  const Shape s = shape_of(C, H, W);
  for (int n = 0; n < N; ++n) {
    const uint8_t* in = src + n * s.blocked_batch;
    uint8_t* out = dst + n * s.planar_batch;
    for (int64_t c = 0; c < C; ++c) {
      for (int64_t k = 0; k < s.plane; ++k) out[c * s.plane + k] = in[((c / 4) * s.plane + k) * 4 + c % 4];
    }
  }
}

extern "C" void mvr_layout_block4_to_planar_u8_neon(const uint8_t* src, int N, int C, int H, int W,
                                                    uint8_t* dst) {
  if (N < 1 || C < 1 || H < 1 || W < 1 || src == nullptr || dst == nullptr) return;
  const Shape s = shape_of(C, H, W);
  for (int n = 0; n < N; ++n) {
    const uint8_t* in = src + n * s.blocked_batch;
    uint8_t* out = dst + n * s.planar_batch;
    for (int64_t g = 0; g < s.groups; ++g) {
      const int real = C - static_cast<int>(g * 4) < 4 ? C - static_cast<int>(g * 4) : 4;
      int64_t k = 0;
      for (; k + 16 <= s.plane; k += 16) {
        const uint8x16x4_t v = vld4q_u8(in + (g * s.plane + k) * 4);
        for (int j = 0; j < real; ++j) vst1q_u8(out + (g * 4 + j) * s.plane + k, v.val[j]);
      }
      for (; k < s.plane; ++k) {
        for (int j = 0; j < real; ++j) out[(g * 4 + j) * s.plane + k] = in[(g * s.plane + k) * 4 + j];
      }
    }
  }
}

extern "C" void mvr_quantize_planar_to_block4_u8(const float* src, int N, int C, int H, int W,
                                                 const mvr_quant_params* params, uint8_t fill,
                                                 uint8_t* dst) {
  if (N < 1 || C < 1 || H < 1 || W < 1 || src == nullptr || dst == nullptr) return;
  const Shape s = shape_of(C, H, W);
  const float inv = 1.0f / params->scale;
  const float32x4_t vmin = vdupq_n_f32(params->min);
  const float32x4_t vinv = vdupq_n_f32(inv);
  const uint8x16_t vfill = vdupq_n_u8(fill);
  for (int n = 0; n < N; ++n) {
    const float* in = src + n * s.planar_batch;
    uint8_t* out = dst + n * s.blocked_batch;
    for (int64_t g = 0; g < s.groups; ++g) {
      const int real = C - static_cast<int>(g * 4) < 4 ? C - static_cast<int>(g * 4) : 4;
      int64_t k = 0;
      for (; k + 16 <= s.plane; k += 16) {
        uint8x16x4_t v;
        for (int j = 0; j < 4; ++j) {
          v.val[j] = j < real ? mvr_quant::quantize16_trunc(in + (g * 4 + j) * s.plane + k, vmin, vinv)
                              : vfill;
        }
        vst4q_u8(out + (g * s.plane + k) * 4, v);
      }
      for (; k < s.plane; ++k) {
        for (int j = 0; j < 4; ++j) {
          out[(g * s.plane + k) * 4 + j] =
              j < real ? mvr_quant::quantize_half_away(in[(g * 4 + j) * s.plane + k], params->min, inv)
                       : fill;
        }
      }
    }
  }
}
