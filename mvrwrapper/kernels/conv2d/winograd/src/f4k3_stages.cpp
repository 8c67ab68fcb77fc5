// F(4x4,3x3) tile stages: input transforms into the micro-kernel's right
// operand, the 36 point products, and output transforms with the bias. Four
// tiles go through each transform at once, one per lane, every lane in the
// scalar order of operations.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dz/simd.h"
#include "mvr_gemm_kernels.h"
#include "mvr_winograd_f4k3.h"

namespace {

int ceil4(int n) { return (n + 3) / 4 * 4; }

// Rows of Bt applied to d0..d5, each summed from +0 term by term; 2x is x + x.
inline void combine6(const float32x4_t d[6], float32x4_t r[6]) {
  const float32x4_t zero = vdupq_n_f32(0.0f), four = vdupq_n_f32(4.0f),
                    five = vdupq_n_f32(5.0f);
  const float32x4_t d1x2 = vaddq_f32(d[1], d[1]), d3x2 = vaddq_f32(d[3], d[3]);
  const float32x4_t d1x4 = vmulq_f32(d[1], four), d2x4 = vmulq_f32(d[2], four);
  r[0] = vaddq_f32(vsubq_f32(vaddq_f32(zero, vmulq_f32(d[0], four)), vmulq_f32(d[2], five)),
                   d[4]);
  r[1] = vaddq_f32(vaddq_f32(vsubq_f32(vsubq_f32(zero, d1x4), d2x4), d[3]), d[4]);
  r[2] = vaddq_f32(vsubq_f32(vsubq_f32(vaddq_f32(zero, d1x4), d2x4), d[3]), d[4]);
  r[3] = vaddq_f32(vaddq_f32(vsubq_f32(vsubq_f32(zero, d1x2), d[2]), d3x2), d[4]);
  r[4] = vaddq_f32(vsubq_f32(vsubq_f32(vaddq_f32(zero, d1x2), d[2]), d3x2), d[4]);
  r[5] = vaddq_f32(vsubq_f32(vaddq_f32(zero, d1x4), vmulq_f32(d[3], five)), d[5]);
}

// Bt X B of the four windows interleaved in A (value (r, k) of lane q at
// (6r + k) 4 + q); first pass down the columns into B, then along the rows.
// Point p goes to dst + p PS.
inline void transform_windows(const float* A, float* B, float* dst, int64_t PS) {
  for (int k = 0; k < 6; ++k) {
    float32x4_t d[6], r[6];
    for (int i = 0; i < 6; ++i) d[i] = vld1q_f32(A + (6 * i + k) * 4);
    combine6(d, r);
    for (int u = 0; u < 6; ++u) vst1q_f32(B + (6 * u + k) * 4, r[u]);
  }
  for (int u = 0; u < 6; ++u) {
    float32x4_t d[6], r[6];
    for (int i = 0; i < 6; ++i) d[i] = vld1q_f32(B + (6 * u + i) * 4);
    combine6(d, r);
    for (int v = 0; v < 6; ++v) vst1q_f32(dst + (6 * u + v) * PS, r[v]);
  }
}

// Four windows (origins o, row stride stride) into A, lane q = window q.
inline void gather4(const float* const o[4], int stride, float* A) {
  for (int r = 0; r < 6; ++r) {
    for (int q = 0; q < 4; ++q) {
      const float* s = o[q] + int64_t(r) * stride;
      for (int k = 0; k < 6; ++k) A[(6 * r + k) * 4 + q] = s[k];
    }
  }
}

// Channels n..Cp-1 of a panel of width w are zero at every point.
void zero_tail(int n, int w, int64_t PS, float* panel) {
  const int pad = ceil4(n) - n;
  if (pad <= 0 || n < 0) return;
  for (int p = 0; p < 36; ++p) {
    std::memset(panel + p * PS + int64_t(n) * w, 0, sizeof(float) * size_t(pad) * size_t(w));
  }
}

// Groups of four origins of one panel of width w, channel by channel.
void transform_panel(const float* const* origins, int groups, int w, int stride, int64_t plane,
                     int n, float* A, float* B, int64_t PS, float* panel) {
  for (int c = 0; c < n; ++c) {
    for (int g = 0; g < groups; ++g) {
      const float* o[4];
      for (int q = 0; q < 4; ++q) o[q] = origins[4 * g + q] + int64_t(c) * plane;
      gather4(o, stride, A);
      transform_windows(A, B, panel + int64_t(c) * w + 4 * g, PS);
    }
  }
  zero_tail(n, w, PS, panel);
}

// Aᵀ m A + beta for four tiles: m[p] holds point p of the four tiles; the
// columns pass first, the bias first in the rows pass. y[row][col].
inline void output_tile(const float32x4_t m[36], float32x4_t beta, float32x4_t y[4][4]) {
  const float32x4_t four = vdupq_n_f32(4.0f), eight = vdupq_n_f32(8.0f);
  float32x4_t s[4][6];
  for (int b = 0; b < 6; ++b) {
    const float32x4_t d0 = m[b], d1 = m[6 + b], d2 = m[12 + b], d3 = m[18 + b], d4 = m[24 + b],
                      d5 = m[30 + b];
    const float32x4_t dif = vsubq_f32(d1, d2), sum = vaddq_f32(d1, d2);
    s[0][b] = vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(d0, d1), d2), d3), d4);
    s[1][b] = vsubq_f32(vaddq_f32(dif, vaddq_f32(d3, d3)), vaddq_f32(d4, d4));
    s[2][b] = vaddq_f32(vaddq_f32(sum, vmulq_f32(d3, four)), vmulq_f32(d4, four));
    s[3][b] = vaddq_f32(vsubq_f32(vaddq_f32(dif, vmulq_f32(d3, eight)), vmulq_f32(d4, eight)), d5);
  }
  for (int a = 0; a < 4; ++a) {
    const float32x4_t* e = s[a];
    y[a][0] = vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(beta, e[0]), e[1]), e[2]), e[3]),
                        e[4]);
    y[a][1] = vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(beta, e[1]), e[2]), vaddq_f32(e[3], e[3])),
                        vaddq_f32(e[4], e[4]));
    y[a][2] = vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(beta, e[1]), e[2]), vmulq_f32(e[3], four)),
                        vmulq_f32(e[4], four));
    y[a][3] = vaddq_f32(
        vsubq_f32(vaddq_f32(vsubq_f32(vaddq_f32(beta, e[1]), e[2]), vmulq_f32(e[3], eight)),
                  vmulq_f32(e[4], eight)),
        e[5]);
  }
}

// Four tiles' 4 x 4 outputs from the products at src (point stride PS) into
// rows dst, dst + stride, ... (tile q at columns 4q..4q+3), first `rows` rows.
inline void output4(const float* src, int64_t PS, float beta, int rows, float* dst,
                    int64_t stride) {
  float32x4_t m[36], y[4][4];
  for (int p = 0; p < 36; ++p) m[p] = vld1q_f32(src + p * PS);
  output_tile(m, vdupq_n_f32(beta), y);
  for (int a = 0; a < rows; ++a) {
    // Transpose so each tile's four values of row a land side by side.
    vst4q_f32(dst + a * stride, (float32x4x4_t{{y[a][0], y[a][1], y[a][2], y[a][3]}}));
  }
}

}  // namespace

extern "C" {

void mvr_winograd_f4k3_input_transform_tile_row(const float* row, int R, int n, float* A,
                                                float* B, float* panel) {
  const int64_t PS = int64_t(12) * (R - 2) / 4 * ceil4(n);
  const float* origins[12];
  for (int t = 0; t < 12; ++t) origins[t] = row + 4 * t;
  transform_panel(origins, 3, 12, 50, int64_t(R) * 50, n, A, B, PS, panel);
}

void mvr_winograd_f4k3_input_transform_full_block(const float* block, int n, float* A, float* B,
                                                  float* region) {
  for (int i = 0; i < 12; ++i) {
    mvr_winograd_f4k3_input_transform_tile_row(block + i * 200, 50, n, A, B,
                                               region + int64_t(i) * 12 * ceil4(n));
  }
}

void mvr_winograd_f4k3_input_transform_tile_batch(const float** origins, int rows, int cols,
                                                  int n, float* A, float* B, int64_t PS,
                                                  float* panel) {
  transform_panel(origins, 3, 12, cols, int64_t(rows) * cols, n, A, B, PS, panel);
}

void mvr_winograd_f4k3_input_transform_any_block(const float* block, int rows, int cols, int n,
                                                 float* A, float* B, float* region) {
  if (rows < 6 || cols < 6) return;
  const int Cp = ceil4(n);
  const int64_t S = int64_t(rows - 2) * (cols - 2) / 16;
  const int64_t PS = (S + 3) / 4 * 4 * Cp;
  const float* list[12];
  int L = 0, batches = 0;
  for (int y = 0; y <= rows - 6; y += 4) {
    for (int x = 0; x <= cols - 6; x += 4) {
      list[L++] = block + int64_t(y) * cols + x;
      if (L == 12) {
        mvr_winograd_f4k3_input_transform_tile_batch(list, rows, cols, n, A, B, PS,
                                                     region + int64_t(batches) * 12 * Cp);
        ++batches;
        L = 0;
      }
    }
  }
  if (L == 0) return;
  // A short last panel repeats the block's last tile up to 4, 8 or 12 wide.
  const int w = (L + 3) / 4 * 4;
  for (int t = L; t < w; ++t) list[t] = list[L - 1];
  transform_panel(list, w / 4, w, cols, int64_t(rows) * cols, n, A, B, PS,
                  region + int64_t(batches) * 12 * Cp);
}

void mvr_winograd_f4k3_point_products(const float* weights, int64_t WS, const float* V, int M,
                                      int N, int K, float* products) {
  const int M4 = ceil4(M), N4 = ceil4(N), K4 = ceil4(K);
  const int64_t vs = int64_t(K4) * N4, ps = int64_t(M4) * N4;
  for (int p = 0; p < 36; ++p) {
    mvr_sgemm_microkernel(weights + p * WS, V + p * vs, products + p * ps, M4, N4, K4);
  }
}

void mvr_winograd_f4k3_output_transform_full_width(const float* products, int count, int64_t PS,
                                                   const float* bias, int rows, int out_h,
                                                   int out_w, float* out) {
  if (count < 1) return;
  const int h = ceil4(count), tr = (rows + 3) / 4;
  for (int c = 0; c < count; ++c) {
    float* plane = out + int64_t(c) * out_h * out_w;
    for (int i = 0; i < tr; ++i) {
      const int n_rows = std::min(4, rows - 4 * i);
      for (int g = 0; g < 3; ++g) {
        output4(products + int64_t(i) * 12 * h + c * 12 + 4 * g, PS, bias[c], n_rows,
                plane + int64_t(4 * i) * out_w + 16 * g, out_w);
      }
    }
  }
}

void mvr_winograd_f4k3_output_transform_any_block(const float* products, int count, int64_t PS,
                                                  float* staging, const float* bias, int rows,
                                                  int cols, int out_h, int out_w, float* out) {
  if (count < 1) return;
  const int tc = (cols + 3) / 4, tr = (rows + 3) / 4, T = tr * tc, N4 = ceil4(T);
  const int h = ceil4(count);
  for (int c = 0; c < count; ++c) {
    for (int n = 0; n < N4; n += 4) {
      const int t0 = n / 12 * 12, w = std::min(12, N4 - t0);
      output4(products + int64_t(t0) * h + c * w + (n - t0), PS, bias[c], 4, staging + 4 * n,
              4 * N4);
    }
    float* plane = out + int64_t(c) * out_h * out_w;
    for (int r = 0; r < rows; ++r) {
      std::memcpy(plane + int64_t(r) * out_w,
                  staging + (r % 4) * 4 * N4 + 4 * (r / 4 * tc), sizeof(float) * size_t(cols));
    }
  }
}

}  // extern "C"
