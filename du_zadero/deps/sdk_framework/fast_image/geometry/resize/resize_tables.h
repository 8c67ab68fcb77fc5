// The two-tap tables shared by bilinear resize and the enlarging area method:
// col_src, col_weights, row_src, row_weights (one scratch block) and the rules
// that clamp a column at the image edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdint>

#include "resize_common.h"

namespace velrix::resize {

double coord_scale(int src, int dst);
float centre_coord(int i, double scale);

template <class T>
struct LinearWeights;
template <>
struct LinearWeights<uint8_t> {
  using Type = int16_t;
  static int16_t make(float w) { return weight_2048(w); }
};
template <>
struct LinearWeights<float> {
  using Type = float;
  static float make(float w) { return w; }
};

// One block of (rows + cols x channels) entries of three 32-bit values.
template <class Wt>
struct TableBlock {
  TableBlock(int w, int h, int cn)
      : cn(cn),
        mem(static_cast<size_t>(static_cast<int64_t>(h) + static_cast<int64_t>(w) * cn) * 12) {
    const size_t n = static_cast<size_t>(w) * cn;
    col_weights = mem.as<Wt>();
    row_weights = mem.as<Wt>(n * 2 * sizeof(Wt));
    col_src = mem.as<int32_t>((n + h) * 2 * sizeof(Wt));
    row_src = mem.as<int32_t>((n + h) * 2 * sizeof(Wt) + n * sizeof(int32_t));
  }
  bool ok() const { return mem.ok(); }

  int cn;
  Scratch mem;
  Wt* col_weights;
  Wt* row_weights;
  int32_t* col_src;
  int32_t* row_src;
};

template <class Wt>
inline void set_pair(Wt* p, float f) {
  using L = LinearWeights<std::conditional_t<std::is_same_v<Wt, float>, float, uint8_t>>;
  p[0] = L::make(1.0f - f);
  p[1] = L::make(f);
}

// Edge rules: left of the image the first column alone; from the first
// column whose right neighbour is outside on, the left neighbour alone.
template <class Wt>
inline void place_column(TableBlock<Wt>& t, int i, int sx, float fx, int W, int cn,
                         int& col_limit) {
  if (sx < 0) sx = 0, fx = 0.0f;
  if (sx + 1 >= W) {
    col_limit = std::min(col_limit, i);
    if (sx >= W - 1) sx = W - 1, fx = 0.0f;
  }
  for (int k = 0; k < cn; ++k) {
    t.col_src[i * cn + k] = sx * cn + k;
    set_pair(t.col_weights + 2 * (i * cn + k), fx);
  }
}

template <class Wt>
inline void place_row(TableBlock<Wt>& t, int j, int sy, float fy) {
  t.row_src[j] = sy;
  set_pair(t.row_weights + 2 * j, fy);
}

// Bilinear tables with the pixel-centre convention; returns col_limit.
template <class Wt>
inline int build_bilinear_tables(TableBlock<Wt>& t, int W, int H, int w, int h, int cn) {
  const double sx_scale = coord_scale(W, w), sy_scale = coord_scale(H, h);
  int col_limit = w;
  for (int i = 0; i < w; ++i) {
    const float f = centre_coord(i, sx_scale);
    const int sx = static_cast<int>(std::floor(f));
    place_column(t, i, sx, f - static_cast<float>(sx), W, cn, col_limit);
  }
  for (int j = 0; j < h; ++j) {
    const float f = static_cast<float>(sy_scale * (j + 0.5) - 0.5);
    const int sy = static_cast<int>(std::floor(f));
    place_row(t, j, sy, f - static_cast<float>(sy));
  }
  return col_limit;
}

inline mvr_status linear_rows(const uint8_t* src, uint8_t* dst, const int32_t* cs,
                              const int16_t* cw, const int32_t* rs, const int16_t* rw, int lim,
                              int H, int W, int sstep, int w, int dstep, int h, int cn) {
  return velrix_resize_linear_rows_u8(src, dst, cs, cw, rs, rw, lim, H, W, sstep, w, dstep, h, cn);
}
inline mvr_status linear_rows(const float* src, float* dst, const int32_t* cs, const float* cw,
                              const int32_t* rs, const float* rw, int lim, int H, int W, int sstep,
                              int w, int dstep, int h, int cn) {
  return velrix_resize_linear_rows_f32(src, dst, cs, cw, rs, rw, lim, H, W, sstep, w, dstep, h, cn);
}

}  // namespace velrix::resize
