// Entry-point and kernel scaffolding for the per-pixel colour families: the
// profile-H call of a (source, destination) pair of equal size, and channel
// shuffles (copy, reorder, add or drop alpha) for bytes and floats.
#pragma once

#include <cstdint>
#include <type_traits>

#include "velrix_image.h"
#include "velrix_lanes.h"
#include "velrix_pixel_math.h"

namespace velrix {

template <class T>
inline Use use_of(const FastImageMat* m, int channels) {
  return Use{m, channels, static_cast<int32_t>(sizeof(T))};
}

// Profile H with equal sizes and both steps holding their rows, then the
// kernel; `validate_only` returns 2 instead of running it.
template <class T, class Kernel>
inline mvr_status run_pixel_h(const FastImageMat* src, const FastImageMat* dst, int cs, int cd,
                              Kernel kernel, bool validate_only = false) {
  const mvr_status st = check_h({use_of<T>(src, cs)}, {use_of<T>(dst, cd)});
  if (st != MVR_SUCCESS) return st;
  if (validate_only) return MVR_NOT_IMPLEMENTED;
  kernel(src->rows, src->cols, step_elems(src, sizeof(T)), static_cast<const T*>(src->data),
         step_elems(dst, sizeof(T)), static_cast<T*>(dst->data));
  return MVR_SUCCESS;
}

// Destination channel k takes source channel Mk, or alpha when Mk is -1.
template <int CS, int CD, int M0, int M1, int M2, int M3>
struct ChannelMap {
  constexpr int operator()(int q) const {
    constexpr int map[4] = {M0, M1, M2, M3};
    const int m = map[q % CD];
    return m < 0 ? -1 : (q / CD) * CS + m;
  }
};

template <class T, int CS, int CD, int M0, int M1, int M2, int M3>
inline void shuffle_kernel(int rows, int cols, int sstep, const T* src, int dstep, T* dst) {
  using L = Lanes<T>;
  constexpr int map[4] = {M0, M1, M2, M3};
  auto pixel = [&](const T* s, T* d) {
    for (int k = 0; k < CD; ++k) d[k] = map[k] < 0 ? L::kAlpha : s[map[k]];
  };
  if constexpr (std::is_same_v<T, uint8_t> && (CS == 3 || CD == 3 || CS == CD)) {
    // Three-channel bytes and reorders within a layout: one table shuffle
    // per contributing vector, 16 pixels per step.
    static constexpr ByteShuffle<CS, CD> perm{ChannelMap<CS, CD, M0, M1, M2, M3>{}};
    for_each_pixel<16>(
        rows, cols, src, sstep, CS, dst, dstep, CD,
        [&](const uint8_t* s, uint8_t* d) {
          uint8x16_t in[CS], out[CD];
          for (int i = 0; i < CS; ++i) in[i] = vld1q_u8(s + 16 * i);
          perm.apply(in, out);
          for (int o = 0; o < CD; ++o) vst1q_u8(d + 16 * o, out[o]);
        },
        pixel);
  } else {
    for_each_pixel<L::N>(
        rows, cols, src, sstep, CS, dst, dstep, CD,
        [&](const T* s, T* d) {
          typename L::V in[CS], out[CD];
          L::template load<CS>(s, in);
          for (int k = 0; k < CD; ++k) out[k] = map[k] < 0 ? L::dup(L::kAlpha) : in[map[k]];
          L::template store<CD>(d, out);
        },
        pixel);
  }
}

// Byte grey from the channels at offsets B, G, R of a CS-channel pixel.
template <int CS, int B, int G, int R>
inline void grey_u8_kernel(int rows, int cols, int sstep, const uint8_t* src, int dstep,
                           uint8_t* dst) {
  using L = Lanes<uint8_t>;
  for_each_pixel<16>(
      rows, cols, src, sstep, CS, dst, dstep, 1,
      [](const uint8_t* s, uint8_t* d) {
        uint8x16_t v[CS];
        L::load<CS>(s, v);
        vst1q_u8(d, grey_u8x16(v[B], v[G], v[R]));
      },
      [](const uint8_t* s, uint8_t* d) { d[0] = grey_u8(s[B], s[G], s[R]); });
}

template <int CS, int B, int G, int R>
inline void grey_f32_kernel(int rows, int cols, int sstep, const float* src, int dstep,
                            float* dst) {
  using L = Lanes<float>;
  for_each_pixel<4>(
      rows, cols, src, sstep, CS, dst, dstep, 1,
      [](const float* s, float* d) {
        float32x4_t v[CS];
        L::load<CS>(s, v);
        vst1q_f32(d, grey_f32x4(v[B], v[G], v[R]));
      },
      [](const float* s, float* d) { d[0] = grey_f32(s[B], s[G], s[R]); });
}

}  // namespace velrix
