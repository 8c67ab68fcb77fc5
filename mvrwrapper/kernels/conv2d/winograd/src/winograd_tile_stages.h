// Tile stages of the algorithm-7 and algorithm-8 variants, written once over
// the tile shape: input transforms into the micro-kernel's right operand, the
// point products, and output transforms with the bias. Four tiles go through
// each transform at once, one per lane, every lane in the scalar order of
// operations.
//
// A variant V supplies M (output tile side), A (window side), combine_in (the
// rows of Bt applied to A values, summed as its table says) and output_tile
// (At m A + beta of four tiles, columns first, beta first in the row pass).
#ifndef MVR_WINOGRAD_TILE_STAGES_H
#define MVR_WINOGRAD_TILE_STAGES_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dz/simd.h"
#include "mvr_gemm_kernels.h"

namespace mvr_winograd {

inline int ceil4(int n) { return (n + 3) / 4 * 4; }

// Rows of the eight-point Bt (points 0, 1, -1, 2, -2, 1/2, -1/2, infinity)
// of F(4x4,5x5) and F(6x6,3x3) applied to d0..d7: each row from +0, term by
// term in column order, 2x as x + x, other factors one multiply each.
inline void combine8_in(const float32x4_t d[8], float32x4_t r[8]) {
  const float32x4_t zero = vdupq_n_f32(0.0f);
  const float32x4_t d2_525 = vmulq_n_f32(d[2], 5.25f), d4_525 = vmulq_n_f32(d[4], 5.25f);
  const float32x4_t d3_525 = vmulq_n_f32(d[3], 5.25f), d5_525 = vmulq_n_f32(d[5], 5.25f);
  const float32x4_t d3_425 = vmulq_n_f32(d[3], 4.25f), d4_425 = vmulq_n_f32(d[4], 4.25f);
  const float32x4_t d1_05 = vmulq_n_f32(d[1], 0.5f), d2_025 = vmulq_n_f32(d[2], 0.25f);
  const float32x4_t d3_25 = vmulq_n_f32(d[3], 2.5f), d4_125 = vmulq_n_f32(d[4], 1.25f);
  const float32x4_t d5x2 = vaddq_f32(d[5], d[5]), d1x2 = vaddq_f32(d[1], d[1]);
  const float32x4_t d2_4 = vmulq_n_f32(d[2], 4.0f), d4_5 = vmulq_n_f32(d[4], 5.0f);
  const float32x4_t d5_05 = vmulq_n_f32(d[5], 0.5f);
  r[0] = vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(zero, d[0]), d2_525), d4_525), d[6]);
  r[1] = vaddq_f32(
      vaddq_f32(vsubq_f32(vsubq_f32(vaddq_f32(vaddq_f32(zero, d[1]), d[2]), d3_425), d4_425),
                d[5]),
      d[6]);
  r[2] = vaddq_f32(
      vsubq_f32(vsubq_f32(vaddq_f32(vaddq_f32(vsubq_f32(zero, d[1]), d[2]), d3_425), d4_425),
                d[5]),
      d[6]);
  r[3] = vaddq_f32(
      vaddq_f32(vsubq_f32(vsubq_f32(vaddq_f32(vaddq_f32(zero, d1_05), d2_025), d3_25), d4_125),
                d5x2),
      d[6]);
  r[4] = vaddq_f32(
      vsubq_f32(vsubq_f32(vaddq_f32(vaddq_f32(vsubq_f32(zero, d1_05), d2_025), d3_25), d4_125),
                d5x2),
      d[6]);
  r[5] = vaddq_f32(
      vaddq_f32(vsubq_f32(vsubq_f32(vaddq_f32(vaddq_f32(zero, d1x2), d2_4), d3_25), d4_5), d5_05),
      d[6]);
  r[6] = vaddq_f32(
      vsubq_f32(vsubq_f32(vaddq_f32(vaddq_f32(vsubq_f32(zero, d1x2), d2_4), d3_25), d4_5), d5_05),
      d[6]);
  r[7] = vaddq_f32(vsubq_f32(vaddq_f32(vsubq_f32(zero, d[1]), d3_525), d5_525), d[7]);
}

// Traits of an eight-point variant with Mt x Mt output tiles and a KSt x KSt
// kernel: CombineOut applies the Mt rows of At to m0..m7 from a start value.
// The output transform runs the columns first from +0, then the rows
// starting from the bias.
template <int Mt, int KSt, void (*CombineOut)(const float32x4_t*, float32x4_t, float32x4_t*)>
struct EightPoint {
  static constexpr int M = Mt, A = 8, KS = KSt;
  static void combine_in(const float32x4_t d[8], float32x4_t r[8]) { combine8_in(d, r); }
  static void output_tile(const float32x4_t m[64], float32x4_t beta, float32x4_t y[Mt][Mt]) {
    float32x4_t t[Mt][8];
    for (int b = 0; b < 8; ++b) {
      float32x4_t col[8], r[Mt];
      for (int a = 0; a < 8; ++a) col[a] = m[8 * a + b];
      CombineOut(col, vdupq_n_f32(0.0f), r);
      for (int i = 0; i < Mt; ++i) t[i][b] = r[i];
    }
    for (int i = 0; i < Mt; ++i) CombineOut(t[i], beta, y[i]);
  }
};

template <class V>
struct TileStages {
  static constexpr int M = V::M, A = V::A, P = A * A, E = A - M;
  static constexpr int BS = 12 * M + E;  // full block side in inputs

  // Bt X B of the four windows interleaved in W (value (r, k) of lane q at
  // (A r + k) 4 + q); first pass down the columns into B, then along the
  // rows. Point p goes to dst + p PS.
  static void transform_windows(const float* W, float* B, float* dst, int64_t PS) {
    for (int k = 0; k < A; ++k) {
      float32x4_t d[A], r[A];
      for (int i = 0; i < A; ++i) d[i] = vld1q_f32(W + (A * i + k) * 4);
      V::combine_in(d, r);
      for (int u = 0; u < A; ++u) vst1q_f32(B + (A * u + k) * 4, r[u]);
    }
    for (int u = 0; u < A; ++u) {
      float32x4_t d[A], r[A];
      for (int i = 0; i < A; ++i) d[i] = vld1q_f32(B + (A * u + i) * 4);
      V::combine_in(d, r);
      for (int v = 0; v < A; ++v) vst1q_f32(dst + (A * u + v) * PS, r[v]);
    }
  }

  // Four windows (origins o, row stride stride) into W, lane q = window q.
  static void gather4(const float* const o[4], int stride, float* W) {
    for (int r = 0; r < A; ++r) {
      for (int q = 0; q < 4; ++q) {
        const float* s = o[q] + int64_t(r) * stride;
        for (int k = 0; k < A; ++k) W[(A * r + k) * 4 + q] = s[k];
      }
    }
  }

  // Channels n..Cp-1 of a panel of width w are zero at every point.
  static void zero_tail(int n, int w, int64_t PS, float* panel) {
    const int pad = ceil4(n) - n;
    if (pad <= 0 || n < 0) return;
    for (int p = 0; p < P; ++p) {
      std::memset(panel + p * PS + int64_t(n) * w, 0, sizeof(float) * size_t(pad) * size_t(w));
    }
  }

  // Groups of four origins of one panel of width w, channel by channel.
  static void transform_panel(const float* const* origins, int groups, int w, int stride,
                              int64_t plane, int n, float* W, float* B, int64_t PS,
                              float* panel) {
    for (int c = 0; c < n; ++c) {
      for (int g = 0; g < groups; ++g) {
        const float* o[4];
        for (int q = 0; q < 4; ++q) o[q] = origins[4 * g + q] + int64_t(c) * plane;
        gather4(o, stride, W);
        transform_windows(W, B, panel + int64_t(c) * w + 4 * g, PS);
      }
    }
    zero_tail(n, w, PS, panel);
  }

  // The 12 tiles of one tile row of an R x BS block.
  static void tile_row(const float* row, int R, int n, float* W, float* B, float* panel) {
    const int64_t PS = int64_t(12) * (R - E) / M * ceil4(n);
    const float* origins[12];
    for (int t = 0; t < 12; ++t) origins[t] = row + M * t;
    transform_panel(origins, 3, 12, BS, int64_t(R) * BS, n, W, B, PS, panel);
  }

  static void full_block(const float* block, int n, float* W, float* B, float* region) {
    for (int i = 0; i < 12; ++i) {
      tile_row(block + i * M * BS, BS, n, W, B, region + int64_t(i) * 12 * ceil4(n));
    }
  }

  static void tile_batch(const float* const* origins, int rows, int cols, int n, float* W,
                         float* B, int64_t PS, float* panel) {
    transform_panel(origins, 3, 12, cols, int64_t(rows) * cols, n, W, B, PS, panel);
  }

  static void any_block(const float* block, int rows, int cols, int n, float* W, float* B,
                        float* region) {
    if (rows < A || cols < A) return;
    const int Cp = ceil4(n);
    const int64_t S = int64_t(rows - E) * (cols - E) / (M * M);
    const int64_t PS = (S + 3) / 4 * 4 * Cp;
    const float* list[12];
    int L = 0, batches = 0;
    for (int y = 0; y <= rows - A; y += M) {
      for (int x = 0; x <= cols - A; x += M) {
        list[L++] = block + int64_t(y) * cols + x;
        if (L == 12) {
          tile_batch(list, rows, cols, n, W, B, PS, region + int64_t(batches) * 12 * Cp);
          ++batches;
          L = 0;
        }
      }
    }
    if (L == 0) return;
    // A short last panel repeats the block's last tile up to 4, 8 or 12 wide.
    const int w = (L + 3) / 4 * 4;
    for (int t = L; t < w; ++t) list[t] = list[L - 1];
    transform_panel(list, w / 4, w, cols, int64_t(rows) * cols, n, W, B, PS,
                    region + int64_t(batches) * 12 * Cp);
  }

  // product(p) += weights(p) x V(p) for every point; counts rounded up to 4.
  static void point_products(const float* weights, int64_t WS, const float* Vt, int Mr, int N,
                             int K, float* products) {
    const int M4 = ceil4(Mr), N4 = ceil4(N), K4 = ceil4(K);
    const int64_t vs = int64_t(K4) * N4, ps = int64_t(M4) * N4;
    for (int p = 0; p < P; ++p) {
      mvr_sgemm_microkernel(weights + p * WS, Vt + p * vs, products + p * ps, M4, N4, K4);
    }
  }

  // Four tiles' M x M outputs from the products at src (point stride PS) into
  // rows dst, dst + stride, ... (tile q at columns Mq..Mq+M-1), first `rows`.
  static void output4(const float* src, int64_t PS, float beta, int rows, float* dst,
                      int64_t stride) {
    float32x4_t m[P], y[M][M];
    for (int p = 0; p < P; ++p) m[p] = vld1q_f32(src + p * PS);
    V::output_tile(m, vdupq_n_f32(beta), y);
    for (int a = 0; a < rows; ++a) {
      float* d = dst + a * stride;
      if constexpr (M == 4) {
        // Transpose so each tile's four values of row a land side by side.
        vst4q_f32(d, (float32x4x4_t{{y[a][0], y[a][1], y[a][2], y[a][3]}}));
      } else {
        float lanes[M][4];
        for (int x = 0; x < M; ++x) vst1q_f32(lanes[x], y[a][x]);
        for (int q = 0; q < 4; ++q) {
          for (int x = 0; x < M; ++x) d[M * q + x] = lanes[x][q];
        }
      }
    }
  }

  // count (1..8) channels of one row group of a block 12 M outputs wide.
  static void output_full_width(const float* products, int count, int64_t PS,
                                const float* bias, int rows, int out_h, int out_w, float* out) {
    if (count < 1) return;
    const int h = ceil4(count), tr = (rows + M - 1) / M;
    for (int c = 0; c < count; ++c) {
      float* plane = out + int64_t(c) * out_h * out_w;
      for (int i = 0; i < tr; ++i) {
        const int n_rows = std::min(M, rows - M * i);
        for (int g = 0; g < 3; ++g) {
          output4(products + int64_t(i) * 12 * h + c * 12 + 4 * g, PS, bias[c], n_rows,
                  plane + int64_t(M * i) * out_w + 4 * M * g, out_w);
        }
      }
    }
  }

  // The same for a rows x cols block, staged through M M N4 floats: staging
  // row y holds value (y, x) of tile t at M t + x.
  static void output_any_block(const float* products, int count, int64_t PS, float* staging,
                               const float* bias, int rows, int cols, int out_h, int out_w,
                               float* out) {
    if (count < 1) return;
    const int tc = (cols + M - 1) / M, tr = (rows + M - 1) / M, N4 = ceil4(tr * tc);
    const int h = ceil4(count);
    for (int c = 0; c < count; ++c) {
      for (int n = 0; n < N4; n += 4) {
        const int t0 = n / 12 * 12, w = std::min(12, N4 - t0);
        output4(products + int64_t(t0) * h + c * w + (n - t0), PS, bias[c], M, staging + M * n,
                int64_t(M) * N4);
      }
      float* plane = out + int64_t(c) * out_h * out_w;
      for (int r = 0; r < rows; ++r) {
        std::memcpy(plane + int64_t(r) * out_w,
                    staging + int64_t(r % M) * M * N4 + M * (r / M * tc),
                    sizeof(float) * size_t(cols));
      }
    }
  }
};

}  // namespace mvr_winograd

#endif
