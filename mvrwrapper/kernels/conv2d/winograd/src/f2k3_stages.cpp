// F(2x2,3x3) tile stages: input transforms into the micro-kernel's right
// operand, the 16 per-position products, and output transforms with the bias.
// Four tiles go through each transform at once, one per lane; every lane
// follows the scalar order of operations exactly.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dz/simd.h"
#include "mvr_gemm_kernels.h"

// The row transform, the hot input stage, has a native eight-lane form on
// x86-64 with AVX2; both forms perform the same adds and subtracts per lane.
#if !DZ_NATIVE_NEON && defined(__AVX2__)
#include <immintrin.h>
#define DZ_F2K3_AVX2 1
#else
#define DZ_F2K3_AVX2 0
#endif
#include "mvr_winograd_f2k3.h"

namespace {

int ceil4(int n) { return (n + 3) / 4; }

// d[r][c] are window values of four tiles; Bt d B, first down the columns,
// then along the rows. Result at position 4u + v.
inline void input_tile(const float32x4_t d[4][4], float32x4_t y[16]) {
  float32x4_t z[4][4];
  for (int k = 0; k < 4; ++k) {
    z[0][k] = vsubq_f32(d[0][k], d[2][k]);
    z[1][k] = vaddq_f32(d[1][k], d[2][k]);
    z[2][k] = vsubq_f32(d[2][k], d[1][k]);
    z[3][k] = vsubq_f32(d[1][k], d[3][k]);
  }
  for (int u = 0; u < 4; ++u) {
    y[4 * u + 0] = vsubq_f32(z[u][0], z[u][2]);
    y[4 * u + 1] = vaddq_f32(z[u][1], z[u][2]);
    y[4 * u + 2] = vsubq_f32(z[u][2], z[u][1]);
    y[4 * u + 3] = vsubq_f32(z[u][1], z[u][3]);
  }
}

// Four neighbouring windows of a 26-column block starting at column 0 of p:
// two de-interleaving loads per window row give columns 0, 1 and 2, 3.
inline void load_row_windows(const float* p, float32x4_t d[4][4]) {
  for (int r = 0; r < 4; ++r) {
    const float32x4x2_t lo = vld2q_f32(p + r * 26);
    const float32x4x2_t hi = vld2q_f32(p + r * 26 + 2);
    d[r][0] = lo.val[0];
    d[r][1] = lo.val[1];
    d[r][2] = hi.val[0];
    d[r][3] = hi.val[1];
  }
}

inline void store_positions(const float32x4_t y[16], float* dst, int64_t S) {
  for (int p = 0; p < 16; ++p) vst1q_f32(dst + p * S, y[p]);
}

// Channels nc..roundup4(nc)-1 of a panel of width w are zero at every position.
void zero_tail(int nc, int w, int64_t S, float* panel) {
  const int pad = ceil4(nc) * 4 - nc;
  if (pad <= 0) return;
  for (int p = 0; p < 16; ++p) std::memset(panel + p * S + int64_t(nc) * w, 0, sizeof(float) * size_t(pad) * w);
}

// Four tiles at origins o[0..3] (row stride C, plane stride plane), channels
// 0..nc-1, into lanes 4g..4g+3 of a panel of width w.
void transform_group(const float* const o[4], int C, int64_t plane, int nc, int64_t S, int w,
                     int g, float* panel) {
  for (int c = 0; c < nc; ++c) {
    float32x4_t d[4][4];
    const int64_t base = int64_t(c) * plane;
    for (int r = 0; r < 4; ++r) {
      const float32x4_t q0 = vld1q_f32(o[0] + base + r * C);
      const float32x4_t q1 = vld1q_f32(o[1] + base + r * C);
      const float32x4_t q2 = vld1q_f32(o[2] + base + r * C);
      const float32x4_t q3 = vld1q_f32(o[3] + base + r * C);
      const float32x4x2_t t01 = vtrnq_f32(q0, q1);
      const float32x4x2_t t23 = vtrnq_f32(q2, q3);
      d[r][0] = vcombine_f32(vget_low_f32(t01.val[0]), vget_low_f32(t23.val[0]));
      d[r][1] = vcombine_f32(vget_low_f32(t01.val[1]), vget_low_f32(t23.val[1]));
      d[r][2] = vcombine_f32(vget_high_f32(t01.val[0]), vget_high_f32(t23.val[0]));
      d[r][3] = vcombine_f32(vget_high_f32(t01.val[1]), vget_high_f32(t23.val[1]));
    }
    float32x4_t y[16];
    input_tile(d, y);
    store_positions(y, panel + int64_t(c) * w + 4 * g, S);
  }
}

// Output transform of four tiles: m[p] lanes are tiles; y[a][b] result.
inline void output_tile(const float32x4_t m[16], float32x4_t beta, float32x4_t y[2][2]) {
  float32x4_t s[2][4];
  for (int b = 0; b < 4; ++b) {
    s[0][b] = vaddq_f32(vaddq_f32(m[b], m[4 + b]), m[8 + b]);
    s[1][b] = vsubq_f32(vsubq_f32(m[4 + b], m[8 + b]), m[12 + b]);
  }
  for (int a = 0; a < 2; ++a) {
    y[a][0] = vaddq_f32(beta, vaddq_f32(vaddq_f32(s[a][0], s[a][1]), s[a][2]));
    y[a][1] = vaddq_f32(beta, vsubq_f32(vsubq_f32(s[a][1], s[a][2]), s[a][3]));
  }
}

inline void load_positions(const float* src, int64_t S, float32x4_t m[16]) {
  for (int p = 0; p < 16; ++p) m[p] = vld1q_f32(src + p * S);
}

// Four tiles of one tile row into the output rows at dst (and dst + OWp when
// second): interleaving stores put each tile's two values side by side.
inline void output_rows4(const float* src, int64_t S, float32x4_t beta, float* dst, int OWp,
                         bool second) {
  float32x4_t m[16], y[2][2];
  load_positions(src, S, m);
  output_tile(m, beta, y);
  vst2q_f32(dst, (float32x4x2_t{{y[0][0], y[0][1]}}));
  if (second) vst2q_f32(dst + OWp, (float32x4x2_t{{y[1][0], y[1][1]}}));
}

#if DZ_F2K3_AVX2
// Columns x, x+2, ..., x+14 and x+1, x+3, ..., x+15 of one input row: the
// left and right columns of eight neighbouring windows.
inline void evens_odds(const float* p, __m256* even, __m256* odd) {
  const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
  *even = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xd8));
  *odd = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xdd)), 0xd8));
}

// input_tile on eight lanes, the same operations in the same order.
inline void input_tile8(const __m256 d[4][4], __m256 y[16]) {
  __m256 z[4][4];
  for (int k = 0; k < 4; ++k) {
    z[0][k] = _mm256_sub_ps(d[0][k], d[2][k]);
    z[1][k] = _mm256_add_ps(d[1][k], d[2][k]);
    z[2][k] = _mm256_sub_ps(d[2][k], d[1][k]);
    z[3][k] = _mm256_sub_ps(d[1][k], d[3][k]);
  }
  for (int u = 0; u < 4; ++u) {
    y[4 * u + 0] = _mm256_sub_ps(z[u][0], z[u][2]);
    y[4 * u + 1] = _mm256_add_ps(z[u][1], z[u][2]);
    y[4 * u + 2] = _mm256_sub_ps(z[u][2], z[u][1]);
    y[4 * u + 3] = _mm256_sub_ps(z[u][1], z[u][3]);
  }
}
// output_tile on eight lanes, the same operations in the same order.
inline void output_tile8(const __m256 m[16], __m256 beta, __m256 y[2][2]) {
  __m256 s[2][4];
  for (int b = 0; b < 4; ++b) {
    s[0][b] = _mm256_add_ps(_mm256_add_ps(m[b], m[4 + b]), m[8 + b]);
    s[1][b] = _mm256_sub_ps(_mm256_sub_ps(m[4 + b], m[8 + b]), m[12 + b]);
  }
  for (int a = 0; a < 2; ++a) {
    y[a][0] = _mm256_add_ps(beta, _mm256_add_ps(_mm256_add_ps(s[a][0], s[a][1]), s[a][2]));
    y[a][1] = _mm256_add_ps(beta, _mm256_sub_ps(_mm256_sub_ps(s[a][1], s[a][2]), s[a][3]));
  }
}

// 16 consecutive outputs: tile t's left and right values at 2t and 2t + 1.
inline void store_pairs8(__m256 left, __m256 right, float* dst) {
  const __m256 lo = _mm256_unpacklo_ps(left, right), hi = _mm256_unpackhi_ps(left, right);
  _mm256_storeu_ps(dst, _mm256_permute2f128_ps(lo, hi, 0x20));
  _mm256_storeu_ps(dst + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}
#endif

}  // namespace

extern "C" {

void mvr_conv2d_winograd_f2k3_input_transform_row_neon(const float* row, int R, int nc,
                                                      float* V) {
  if (nc <= 0) return;
  const int64_t S = int64_t(24) * (R - 2) * ceil4(nc);
  const int64_t plane = int64_t(R) * 26;
  for (int c = 0; c < nc; ++c) {
    const float* src = row + c * plane;
    for (int g = 0; g < 3; ++g) {
      float32x4_t d[4][4];
      load_row_windows(src + 8 * g, d);
      float32x4_t y[16];
      input_tile(d, y);
      store_positions(y, V + int64_t(c) * 12 + 4 * g, S);
    }
  }
  zero_tail(nc, 12, S, V);
}

void mvr_conv2d_winograd_f2k3_input_transform_row(const float* row, int R, int nc, float* V) {
#if DZ_F2K3_AVX2
  if (nc <= 0) return;
  const int64_t S = int64_t(24) * (R - 2) * ceil4(nc);
  const int64_t plane = int64_t(R) * 26;
  for (int c = 0; c < nc; ++c) {
    const float* src = row + c * plane;
    // Tiles 0..7 in eight lanes, then tiles 8..11 as in the four-lane path.
    __m256 d[4][4];
    for (int r = 0; r < 4; ++r) {
      evens_odds(src + r * 26, &d[r][0], &d[r][1]);
      evens_odds(src + r * 26 + 2, &d[r][2], &d[r][3]);
    }
    __m256 y[16];
    input_tile8(d, y);
    for (int p = 0; p < 16; ++p) _mm256_storeu_ps(V + p * S + int64_t(c) * 12, y[p]);
    float32x4_t q[4][4];
    load_row_windows(src + 16, q);
    float32x4_t z[16];
    input_tile(q, z);
    store_positions(z, V + int64_t(c) * 12 + 8, S);
  }
  zero_tail(nc, 12, S, V);
#else
  mvr_conv2d_winograd_f2k3_input_transform_row_neon(row, R, nc, V);
#endif
}

void mvr_conv2d_winograd_f2k3_input_transform_block(const float* block, int nc, float* V) {
  for (int i = 0; i < 12; ++i) {
    mvr_conv2d_winograd_f2k3_input_transform_row(block + 52 * i, 26, nc,
                                                 V + int64_t(48) * ceil4(nc) * i);
  }
}

void mvr_conv2d_winograd_f2k3_input_transform_12(const float** origins, int R, int C, int nc,
                                                 int64_t S, float* V) {
  if (nc <= 0) return;
  const int64_t plane = int64_t(R) * C;
  for (int g = 0; g < 3; ++g) transform_group(origins + 4 * g, C, plane, nc, S, 12, g, V);
  for (int i = 0; i < 12; ++i) origins[i] += nc * plane;
  zero_tail(nc, 12, S, V);
}

void mvr_conv2d_winograd_f2k3_input_transform_tiles(const float* block, int R, int C, int nc,
                                                    float* V) {
  if (R < 4 || C < 4 || nc <= 0) return;
  const int K = ceil4(nc) * 4;
  const int64_t tiles = int64_t(R - 2) * (C - 2) / 4;
  const int64_t S = (tiles + 3) / 4 * 4 * K;
  const float* list[12];
  int n = 0;
  int64_t batch = 0;
  for (int y = 0; y + 4 <= R; y += 2) {
    for (int x = 0; x + 4 <= C; x += 2) {
      list[n++] = block + int64_t(y) * C + x;
      if (n == 12) {
        mvr_conv2d_winograd_f2k3_input_transform_12(list, R, C, nc, S, V + batch * 12 * K);
        ++batch;
        n = 0;
      }
    }
  }
  if (n == 0) return;
  // The last group is padded to 4, 8 or 12 tiles with copies of its last tile.
  const int w = n <= 4 ? 4 : n <= 8 ? 8 : 12;
  for (int i = n; i < w; ++i) list[i] = list[n - 1];
  float* panel = V + batch * 12 * K;
  if (w == 12) {
    mvr_conv2d_winograd_f2k3_input_transform_12(list, R, C, nc, S, panel);
    return;
  }
  const int64_t plane = int64_t(R) * C;
  for (int g = 0; g < w / 4; ++g) transform_group(list + 4 * g, C, plane, nc, S, w, g, panel);
  zero_tail(nc, w, S, panel);
}

void mvr_conv2d_winograd_f2k3_batch_products(const float* weights, int64_t weight_stride,
                                             const float* V, int M, int N, int K, float* acc) {
  const int M4 = ceil4(M) * 4, N4 = ceil4(N) * 4, K4 = ceil4(K) * 4;
  const int64_t vs = int64_t(K4) * N4, as = int64_t(M4) * N4;
  for (int p = 0; p < 16; ++p) {
    mvr_sgemm_microkernel(weights + p * weight_stride, V + p * vs, acc + p * as, M4, N4, K4);
  }
}

void mvr_conv2d_winograd_f2k3_output_transform_rows_neon(const float* panel, int nch, int64_t S,
                                                         const float* bias, int rows, int OHp,
                                                         int OWp, float* out) {
  if (nch < 1) return;
  const int h = nch <= 4 ? 4 : 8;
  const int tr = (rows + 1) / 2;
  const int64_t plane = int64_t(OHp) * OWp;
  for (int c = 0; c < nch; ++c) {
    const float32x4_t beta = vdupq_n_f32(bias[c]);
    float* dst = out + c * plane;
    for (int i = 0; i < tr; ++i) {
      for (int g = 0; g < 3; ++g) {
        output_rows4(panel + int64_t(i) * h * 12 + c * 12 + 4 * g, S, beta,
                     dst + int64_t(2 * i) * OWp + 8 * g, OWp, 2 * i + 1 < rows);
      }
    }
  }
}

void mvr_conv2d_winograd_f2k3_output_transform_rows(const float* panel, int nch, int64_t S,
                                                    const float* bias, int rows, int OHp,
                                                    int OWp, float* out) {
#if DZ_F2K3_AVX2
  if (nch < 1) return;
  const int h = nch <= 4 ? 4 : 8;
  const int tr = (rows + 1) / 2;
  const int64_t plane = int64_t(OHp) * OWp;
  for (int c = 0; c < nch; ++c) {
    const __m256 beta8 = _mm256_set1_ps(bias[c]);
    const float32x4_t beta = vdupq_n_f32(bias[c]);
    float* dst = out + c * plane;
    for (int i = 0; i < tr; ++i) {
      const float* src = panel + int64_t(i) * h * 12 + c * 12;
      float* row0 = dst + int64_t(2 * i) * OWp;
      const bool second = 2 * i + 1 < rows;
      // Tiles 0..7 in eight lanes, tiles 8..11 as in the four-lane form.
      __m256 m[16], y[2][2];
      for (int p = 0; p < 16; ++p) m[p] = _mm256_loadu_ps(src + p * S);
      output_tile8(m, beta8, y);
      store_pairs8(y[0][0], y[0][1], row0);
      if (second) store_pairs8(y[1][0], y[1][1], row0 + OWp);
      output_rows4(src + 8, S, beta, row0 + 16, OWp, second);
    }
  }
#else
  mvr_conv2d_winograd_f2k3_output_transform_rows_neon(panel, nch, S, bias, rows, OHp, OWp, out);
#endif
}

void mvr_conv2d_winograd_f2k3_output_transform_tiles(const float* panel, int nch, int64_t S,
                                                     float* scratch, const float* bias,
                                                     int rows, int cols, int OHp, int OWp,
                                                     float* out) {
  if (nch < 1 || rows < 1 || cols < 1) return;
  const int h = nch <= 4 ? 4 : 8;
  const int tc = (cols + 1) / 2, tr = (rows + 1) / 2;
  const int N4 = ceil4(tr * tc) * 4;
  const int64_t plane = int64_t(OHp) * OWp;
  for (int c = 0; c < nch; ++c) {
    const float32x4_t beta = vdupq_n_f32(bias[c]);
    for (int t = 0; t < N4; t += 4) {
      const int t0 = t / 12 * 12;
      const int w = std::min(12, N4 - t0);
      float32x4_t m[16], y[2][2];
      load_positions(panel + int64_t(t0) * h + c * w + (t - t0), S, m);
      output_tile(m, beta, y);
      vst2q_f32(scratch + 2 * t, (float32x4x2_t{{y[0][0], y[0][1]}}));
      vst2q_f32(scratch + 2 * N4 + 2 * t, (float32x4x2_t{{y[1][0], y[1][1]}}));
    }
    float* dst = out + c * plane;
    for (int r = 0; r < rows; ++r) {
      std::memcpy(dst + int64_t(r) * OWp, scratch + (r % 2) * 2 * N4 + 2 * (r / 2) * tc,
                  sizeof(float) * size_t(cols));
    }
  }
}

}  // extern "C"
