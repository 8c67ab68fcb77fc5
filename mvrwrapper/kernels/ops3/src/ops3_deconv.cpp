#include <algorithm>
#include <cmath>

#include "dz/simd.h"

#include "mvr_gemm.h"
#include "mvr_op3_deconv.h"
#include "mvr_op3_im2col.h"
#include "mvr_op3_matrix.h"
#include "ops3_common.h"

#if defined(__AVX2__) && defined(__FMA__) && !defined(__aarch64__)
#include <immintrin.h>
#define OPS3_DECONV_AVX2 1
#else
#define OPS3_DECONV_AVX2 0
#endif

namespace {

// Vector widths of the direct path: the same fused step per lane.
struct Neon4 {
  using T = float32x4_t;
  static constexpr int W = 4;
  static T dup(float v) { return vdupq_n_f32(v); }
  static T load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, T v) { vst1q_f32(p, v); }
  static T fma(T acc, T a, T b) { return vfmaq_f32(acc, a, b); }
};
#if OPS3_DECONV_AVX2
struct Avx8 {
  using T = __m256;
  static constexpr int W = 8;
  static T dup(float v) { return _mm256_set1_ps(v); }
  static T load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, T v) { _mm256_storeu_ps(p, v); }
  static T fma(T acc, T a, T b) { return _mm256_fmadd_ps(a, b, acc); }
};
#endif

// The weights are C_in x (C_out kH kW), row-major: the product reads them
// transposed in place, a block of their columns per task.
struct GemmTask {
  int rows, m, p, k, ldx, ldc;
  const float* x;
  const float* weights;  // first weight column of the block
  void* gemm_ws;
  float* columns;        // the block's rows of the column buffer
};

struct Col2imTask {
  const float* columns;
  int channels, out_h, out_w, kernel_h, kernel_w, pad_h, pad_w, stride_h, stride_w, in_h, in_w;
  float* out;
};

union TaskRecord {
  GemmTask gemm;
  Col2imTask col2im;
};

struct Geometry {
  int c_in, c_out, h, w, kh, kw, out_h, out_w, m, p, k;
};

Geometry geometry(const mvr_tensor_desc* input, const mvr_tensor_desc* weight,
                  const mvr_tensor_desc* output) {
  Geometry g;
  g.w = static_cast<int>(input->dims[0]);
  g.h = static_cast<int>(input->dims[1]);
  g.c_in = static_cast<int>(input->dims[2]);
  g.kw = static_cast<int>(weight->dims[0]);
  g.kh = static_cast<int>(weight->dims[1]);
  g.c_out = static_cast<int>(weight->dims[2]);
  g.out_w = static_cast<int>(output->dims[0]);
  g.out_h = static_cast<int>(output->dims[1]);
  g.k = g.c_in;
  g.m = g.c_out * g.kh * g.kw;
  g.p = g.h * g.w;
  return g;
}

size_t gemm_block(int rows, const Geometry& g) {
  return static_cast<size_t>(mvr_sgemm_nn_workspace_size(1, rows, g.p, g.k, g.k, g.p, g.p));
}

size_t gemm_area(int threads, const Geometry& g) {
  return threads < 2 ? gemm_block(g.m, g)
                     : static_cast<size_t>(threads) * gemm_block(g.m / threads + 1, g);
}

// Stride = kernel, no padding, one group, and an output of the input's
// extent times the kernel's: every output takes one input pixel's product
// with one kernel cell, no two overlap.
bool tiles(const mvr_conv_param* param, uint64_t h, uint64_t w, uint64_t kh, uint64_t kw,
           uint64_t out_h, uint64_t out_w) {
  return param->group == 1 && kh != 0 && kw != 0 && param->stride_h == kh && param->stride_w == kw &&
         param->pad_h == 0 && param->pad_w == 0 && out_h % kh == 0 && out_h / kh == h &&
         out_w % kw == 0 && out_w / kw == w;
}

// Kernels of 2x2 or 3x3 that tile the output without overlap (stride =
// kernel, no padding), with at most four output channels: each output is
// one column of the product, so it is computed straight from the input, a
// row of inputs at a time, with the product's own steps (fused
// multiply-adds from +0 in input-channel order), then the column buffer's
// +0 + v and the bias step's b + v 1. The segmentation network's last
// layer (16 channels to one at 2x2, stride 2, 256 x 256 out) took several
// times as long through a product of four rows and its column buffer.
bool tiles_directly(const Geometry& g, const mvr_conv_param* param) {
  const int cells = g.kh * g.kw;
  return g.c_out <= 4 && (cells == 4 || cells == 9) && tiles(param, g.h, g.w, g.kh, g.kw, g.out_h, g.out_w);
}

// Row yy of every kernel cell of output channel o (rows[kk] for cell kk):
// each input vector loaded once for all KK cells.
template <class V, int KK>
int cell_rows(const Geometry& g, const float* x, const float* w, int x0, float* rows) {
  using T = typename V::T;
  const size_t plane = static_cast<size_t>(g.h) * g.w, m = static_cast<size_t>(g.m);
  int i = x0;
  for (; i + V::W <= g.w; i += V::W) {
    T acc[KK];
    for (int k = 0; k < KK; ++k) acc[k] = V::dup(0.0f);
    for (int c = 0; c < g.c_in; ++c) {
      const T v = V::load(x + c * plane + i);
      for (int k = 0; k < KK; ++k) acc[k] = V::fma(acc[k], V::dup(w[c * m + k]), v);
    }
    for (int k = 0; k < KK; ++k) V::store(rows + k * g.w + i, acc[k]);
  }
  return i;
}

template <int KK>
void tile_rows(const Geometry& g, const float* xr, const float* w, float* rows) {
  int i = 0;
#if OPS3_DECONV_AVX2
  i = cell_rows<Avx8, KK>(g, xr, w, i, rows);
#endif
  i = cell_rows<Neon4, KK>(g, xr, w, i, rows);
  const size_t plane = static_cast<size_t>(g.h) * g.w;
  for (; i < g.w; ++i)
    for (int k = 0; k < KK; ++k) {
      float acc = 0.0f;
      for (int c = 0; c < g.c_in; ++c) acc = std::fma(w[c * static_cast<size_t>(g.m) + k], xr[c * plane + i], acc);
      rows[k * g.w + i] = acc;
    }
}

// Input rows [first, end) of one image: each gives the rows of every kernel
// cell of each output channel, scattered to their places in the output.
template <int KK>
void tile_directly(const Geometry& g, const float* x, const float* weights, const float* bias,
                   int64_t first, int64_t end, float* rows, float* y) {
  const size_t out_plane = static_cast<size_t>(g.out_h) * g.out_w;
  for (int o = 0; o < g.c_out; ++o) {
    const float b = bias != nullptr ? bias[o] * 1.0f : 0.0f;
    const float* w = weights + static_cast<size_t>(o) * KK;
    for (int64_t yy = first; yy < end; ++yy) {
      tile_rows<KK>(g, x + static_cast<size_t>(yy) * g.w, w, rows);
      for (int ky = 0; ky < g.kh; ++ky) {
        float* d = y + o * out_plane + static_cast<size_t>(yy * g.kh + ky) * g.out_w;
        for (int j = 0; j < g.w; ++j)
          for (int kx = 0; kx < g.kw; ++kx) {
            const float v = 0.0f + rows[(ky * g.kw + kx) * g.w + j];
            d[static_cast<size_t>(j) * g.kw + kx] = bias != nullptr ? b + v * 1.0f : v;
          }
      }
    }
  }
}

// The input rows cut over the pool's threads, each with its own rows in the
// column buffer (which holds the whole product, far more).
mvr_status tile_image(const mvr_kernel_context* ctx, int threads, const Geometry& g, const float* x,
                      const float* weights, const float* bias, float* columns, float* y) {
  const auto one = g.kh * g.kw == 4 ? &tile_directly<4> : &tile_directly<9>;
  const int parts = std::max(1, std::min(threads, g.h));
  const size_t scratch = static_cast<size_t>(g.kh) * g.kw * g.w;
  return ops3::run_ranges(ctx, g.h, parts, [&](int64_t first, int64_t end, int part) {
    one(g, x, weights, bias, first, end, columns + part * scratch, y);
  });
}

// Input rows [first, end) over the output channels (row r: channel r / h,
// input row r % h): each kernel cell's plane row goes to its place in the
// output rows the input row covers.
void place_rows(const float* planes, int h, int w, int kh, int kw, int64_t first, int64_t end,
                float* y) {
  const size_t plane = static_cast<size_t>(h) * w, out_w = static_cast<size_t>(w) * kw;
  const size_t out_plane = plane * kh * kw;
  for (int64_t r = first; r < end; ++r) {
    const size_t o = static_cast<size_t>(r / h), iy = static_cast<size_t>(r % h);
    for (int ky = 0; ky < kh; ++ky) {
      float* d = y + o * out_plane + (iy * kh + ky) * out_w;
      const float* s = planes + (o * kh + ky) * kw * plane + iy * w;
      if (kw == 2) {
        // The common 2x2 kernel: two plane rows interleaved in one pass.
        const float* s1 = s + plane;
        for (int ix = 0; ix < w; ++ix) {
          d[2 * ix] = s[ix];
          d[2 * ix + 1] = s1[ix];
        }
        continue;
      }
      for (int kx = 0; kx < kw; ++kx, s += plane)
        for (int ix = 0; ix < w; ++ix) d[static_cast<size_t>(ix) * kw + kx] = s[ix];
    }
  }
}

}  // namespace

extern "C" {

int32_t mvr_deconv_tiles_output(const mvr_conv_param* param, const mvr_tensor_desc* input,
                                const mvr_tensor_desc* weight, const mvr_tensor_desc* output) {
  if (param == nullptr || input == nullptr || weight == nullptr || output == nullptr) return 0;
  const bool channels = input->dims[2] == weight->dims[3] && output->dims[2] == weight->dims[2] &&
                        output->dims[3] == input->dims[3];
  return channels && tiles(param, input->dims[1], input->dims[0], weight->dims[1], weight->dims[0],
                           output->dims[1], output->dims[0])
             ? 1
             : 0;
}

void mvr_deconv_product_rows(const float* weights, const float* bias, int c_in, int c_out,
                             int cells, float* rows, float* row_bias) {
  const size_t m = static_cast<size_t>(c_out) * cells;
  for (size_t r = 0; r < m; ++r) {
    for (int c = 0; c < c_in; ++c) rows[r * c_in + c] = weights[c * m + r];
    // The product adds the row's bias last, v + b; the general forward
    // writes b + (+0 + v). The two differ only where both are -0 (a sum
    // that underflows): -0 against +0. b + 0 makes a bias of -0 +0 and
    // keeps every other.
    row_bias[r] = bias != nullptr ? bias[r / cells] + 0.0f : 0.0f;
  }
}

mvr_status mvr_deconv_place_tiles(const mvr_kernel_context* ctx, const float* planes, int c_out,
                                  int h, int w, int kh, int kw, float* y) {
  if (ctx == nullptr || planes == nullptr || y == nullptr || c_out < 1 || h < 1 || w < 1 || kh < 1 ||
      kw < 1)
    return MVR_INVALID_ARGUMENTS;
  const int64_t rows = int64_t{c_out} * h;
  const int parts = ops3::pool_threads(ctx) < 2 ? 1 : mvr_split_parts(ctx, rows, int64_t{w} * kh * kw);
  return ops3::run_ranges(ctx, rows, parts, [&](int64_t first, int64_t end, int) {
    place_rows(planes, h, w, kh, kw, first, end, y);
  });
}

void mvr_deconv_gemm_task(void* record, int) {
  const GemmTask* t = static_cast<const GemmTask*>(record);
  mvr_sgemm_tn_api(0, t->rows, t->p, t->k, t->m, t->weights, t->ldx, t->x, 1.0f, 0.0f,
                   t->gemm_ws, t->ldc, t->columns);
}

void mvr_deconv_col2im_task(void* record, int) {
  const Col2imTask* t = static_cast<const Col2imTask*>(record);
  mvr_col2im_f32(t->columns, t->channels, t->out_h, t->out_w, t->kernel_h, t->kernel_w, t->pad_h,
                 t->pad_w, t->stride_h, t->stride_w, t->in_h, t->in_w, t->out);
}

mvr_status mvr_deconv_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* input,
                                     const mvr_tensor_desc* weight, const mvr_tensor_desc* output,
                                     const mvr_conv_param* param, int, int* reserved, size_t* bytes) {
  if (ctx == nullptr || input == nullptr || weight == nullptr || output == nullptr ||
      param == nullptr || reserved == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  // The forward reads the weights as one C_in x (C_out kH kW) matrix, which a
  // grouped weight tensor does not hold.
  if (param->group != 1 || ctx->threads < 1) return MVR_INVALID_ARGUMENTS;
  const Geometry g = geometry(input, weight, output);
  const int threads = ops3::pool_threads(ctx);
  size_t size = sizeof(float) * static_cast<size_t>(g.kh) * g.kw * static_cast<size_t>(g.c_out) * g.p;
  size += gemm_area(threads, g);
  if (threads >= 2) size += sizeof(TaskRecord) * static_cast<size_t>(threads);
  *reserved = 4;
  *bytes = size;
  return MVR_SUCCESS;
}

mvr_status mvr_deconv_forward(const mvr_kernel_context* ctx, const float*, const mvr_tensor_desc* input,
                              const float* x, const mvr_tensor_desc* weight, const float* weights,
                              const mvr_tensor_desc*, const float* bias, const mvr_conv_param* param, int,
                              size_t, void* workspace, const float*, const mvr_tensor_desc* output,
                              float* y) {
  if (!ops3::is_f32(input)) return MVR_NOT_IMPLEMENTED;
  if (param->group != 1 || ctx == nullptr || ctx->threads < 1) return MVR_INVALID_ARGUMENTS;
  const Geometry g = geometry(input, weight, output);
  const int threads = ops3::pool_threads(ctx);
  char* ws = static_cast<char*>(workspace);
  const size_t block = threads < 2 ? gemm_block(g.m, g) : gemm_block(g.m / threads + 1, g);
  float* columns = reinterpret_cast<float*>(ws + gemm_area(threads, g));
  TaskRecord* records = reinterpret_cast<TaskRecord*>(columns + static_cast<size_t>(g.m) * g.p);
  const size_t plane = static_cast<size_t>(g.out_h) * g.out_w;
  const int images = static_cast<int>(input->dims[3]);
  for (int n = 0; n < images; ++n) {
    const float* xn = x + static_cast<size_t>(n) * g.c_in * g.p;
    float* yn = y + static_cast<size_t>(n) * g.c_out * plane;
    if (tiles_directly(g, param)) {
      const mvr_status st = tile_image(ctx, threads, g, xn, weights, bias, columns, yn);
      if (st != MVR_SUCCESS) return st;
      continue;
    }
    if (threads < 2) {
      GemmTask t{g.m, g.m, g.p, g.k, g.p, g.p, xn, weights, ws, columns};
      mvr_deconv_gemm_task(&t, 0);
      Col2imTask c{columns, g.c_out, g.out_h, g.out_w, g.kh, g.kw, static_cast<int>(param->pad_h),
                   static_cast<int>(param->pad_w), static_cast<int>(param->stride_h),
                   static_cast<int>(param->stride_w), g.h, g.w, yn};
      mvr_deconv_col2im_task(&c, 0);
    } else {
      bool use[MVR_POOL_MAX_THREADS];
      const int d = g.m / threads;
      for (int t = 0, r0 = 0; t < threads; ++t) {
        const int rows = d + (t < g.m - threads * d ? 1 : 0);
        records[t].gemm = GemmTask{rows, g.m, g.p, g.k, g.p, g.p, xn, weights + r0, ws + block * t,
                                   columns + static_cast<size_t>(r0) * g.p};
        use[t] = rows > 0;
        r0 += rows;
      }
      mvr_status st = ops3::run_records(ctx, mvr_deconv_gemm_task, records, use, threads);
      if (st != MVR_SUCCESS) return st;
      const int dc = g.c_out / threads;
      for (int t = 0, c0 = 0; t < threads; ++t) {
        const int count = dc + (t < g.c_out - threads * dc ? 1 : 0);
        records[t].col2im = Col2imTask{columns + static_cast<size_t>(c0) * g.kh * g.kw * g.p, count,
                                       g.out_h, g.out_w, g.kh, g.kw, static_cast<int>(param->pad_h),
                                       static_cast<int>(param->pad_w), static_cast<int>(param->stride_h),
                                       static_cast<int>(param->stride_w), g.h, g.w, yn + c0 * plane};
        c0 += count;
      }
      st = ops3::run_records(ctx, mvr_deconv_col2im_task, records, static_cast<const bool*>(nullptr),
                             threads);
      if (st != MVR_SUCCESS) return st;
    }
    if (bias != nullptr) mvr_scale_add_row_bias(0, g.c_out, plane, plane, bias, yn, 1.0f, 1.0f);
  }
  return MVR_SUCCESS;
}

}  // extern "C"
