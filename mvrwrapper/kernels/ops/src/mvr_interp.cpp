// Resampling kernels. Every product and sum is rounded on its own.
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "dz/saturate.h"
#include "dz/simd.h"
#include "mvr_bilinear_sample_shape.h"
#include "mvr_op_interp.h"
#include "mvr_op_split.h"

namespace {

// Output column or row of Interp: source indices and the weight of the second.
struct Tap {
  int i0, i1;
  float lambda;
};

Tap align_tap(int o, int in, int out) {
  const float s = out >= 2 ? static_cast<float>(in - 1) / static_cast<float>(out - 1) : 0.0f;
  const float p = s * static_cast<float>(o);
  const int i0 = static_cast<int>(p);
  return {i0, i0 < in - 1 ? i0 + 1 : in - 1, p - static_cast<float>(i0)};
}

Tap half_pixel_tap(int o, int in, int out) {
  const float p = (static_cast<float>(in) / static_cast<float>(out)) * (static_cast<float>(o) + 0.5f) - 0.5f;
  const float m = std::floor(p);
  if (m < 0.0f) return {0, 0, 0.0f};
  const int i = static_cast<int>(m);
  if (i < in - 1) return {i, i + 1, p - m};
  return {in - 1, in - 1, 0.0f};
}

void row_pass(int n, const float* r, const int* x0, const int* x1, const float* lx, float* t) {
  for (int x = 0; x < n; ++x) t[x] = r[x0[x]] + lx[x] * (r[x1[x]] - r[x0[x]]);
}

// Whether the column taps double the row as a half-pixel resize does: output
// 2i + 1 and 2i + 2 blend inputs i and i + 1, by one weight for the odd
// outputs and another for the even ones, up to the two edge columns.
bool doubles(int n, const int* x0, const int* x1, const float* lx) {
  if (n < 6 || n % 2 != 0) return false;
  for (int o = 1; o + 1 < n; ++o)
    if (x0[o] != (o - 1) / 2 || x1[o] != x0[o] + 1 || lx[o] != lx[o % 2 == 1 ? 1 : 2]) return false;
  return true;
}

// The same values for a doubling row, inputs i and i + 1 loaded once for
// both their outputs, four at a time: each output r[i] + l (r[i+1] - r[i])
// with its own weight, as row_pass computes it.
void doubled_row(int n, const float* r, const int* x0, const int* x1, const float* lx, float* t) {
  const int pairs = n / 2 - 1;  // i = 0 .. pairs - 1 give outputs 1 .. n - 2
  t[0] = r[x0[0]] + lx[0] * (r[x1[0]] - r[x0[0]]);
  t[n - 1] = r[x0[n - 1]] + lx[n - 1] * (r[x1[n - 1]] - r[x0[n - 1]]);
  const float32x4_t odd = vdupq_n_f32(lx[1]), even = vdupq_n_f32(lx[2]);
  int i = 0;
  for (; i + 4 <= pairs; i += 4) {
    const float32x4_t a = vld1q_f32(r + i), d = vsubq_f32(vld1q_f32(r + i + 1), a);
    float32x4x2_t v;
    v.val[0] = vaddq_f32(a, vmulq_f32(odd, d));
    v.val[1] = vaddq_f32(a, vmulq_f32(even, d));
    vst2q_f32(t + 2 * i + 1, v);
  }
  for (; i < pairs; ++i) {
    const float d = r[i + 1] - r[i];
    t[2 * i + 1] = r[i] + lx[1] * d;
    t[2 * i + 2] = r[i] + lx[2] * d;
  }
}

}  // namespace

extern "C" {

mvr_status mvr_nn_upsample_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in,
                                         const mvr_tensor_desc* out) {
  if (ctx == nullptr || in == nullptr || out == nullptr || in->data_type != MVR_FLOAT32)
    return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

mvr_status mvr_nn_upsample_forward(const mvr_kernel_context* ctx, const float*, const mvr_tensor_desc* in,
                                   const float* x, uint32_t s, const float*, const mvr_tensor_desc* out, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  if (s == 0) return MVR_SUCCESS;
  const uint64_t W = in->dims[0], H = in->dims[1], C = in->dims[2], N = in->dims[3];
  const uint64_t oW = out->dims[0], oPlane = out->dims[0] * out->dims[1];
  if (s == 1) {
    std::memcpy(y, x, W * H * C * N * sizeof(float));
    return MVR_SUCCESS;
  }
  for (uint64_t n = 0; n < N; ++n) {
    const float* xi = x + n * C * W * H;
    float* yi = y + n * C * oPlane;
    const mvr_status st = mvr_ops::run_split(ctx, static_cast<int64_t>(C), [&](int64_t c0, int64_t c1) {
      for (int64_t c = c0; c < c1; ++c)
        for (uint64_t r = 0; r < H; ++r) {
          const float* src = xi + (static_cast<uint64_t>(c) * H + r) * W;
          float* row = yi + static_cast<uint64_t>(c) * oPlane + r * s * oW;
          for (uint64_t i = 0; i < W; ++i)
            for (uint32_t d = 0; d < s; ++d) row[i * s + d] = src[i];
          for (uint32_t d = 1; d < s; ++d) std::memcpy(row + d * oW, row, W * s * sizeof(float));
        }
    }, static_cast<int64_t>(oPlane));
    if (st != MVR_SUCCESS) return st;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_interp_workspace_size(const mvr_kernel_context* ctx, const mvr_interp_param* p,
                                     const mvr_tensor_desc* in, const size_t* out_dims, size_t* bytes) {
  if (ctx == nullptr || p == nullptr || in == nullptr || out_dims == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  // The column taps once, then two row passes for each thread that may
  // run planes at the same time.
  const size_t threads = static_cast<size_t>(mvr_ops::worker_count(ctx));
  *bytes = in->data_type == MVR_FLOAT32 ? (12 + 8 * threads) * out_dims[0] : 0;
  return MVR_SUCCESS;
}

mvr_status mvr_interp_forward(const mvr_kernel_context* ctx, const mvr_interp_param* p, const mvr_tensor_desc* in,
                              const float* x, const void*, void* workspace, const mvr_tensor_desc* out, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const int W = static_cast<int>(in->dims[0]), H = static_cast<int>(in->dims[1]);
  const int Wo = static_cast<int>(out->dims[0]), Ho = static_cast<int>(out->dims[1]);
  const int64_t planes = static_cast<int64_t>(in->dims[2] * in->dims[3]);
  if (W < 1 || H < 1 || Wo < 1 || Ho < 1) return MVR_SUCCESS;
  const bool align = p->align_corners != 0;
  if (align && W == Wo && H == Ho) {
    std::memcpy(y, x, static_cast<size_t>(planes) * W * H * sizeof(float));
    return MVR_SUCCESS;
  }
  float* lx = static_cast<float*>(workspace);
  int* x0 = reinterpret_cast<int*>(lx + Wo);
  int* x1 = x0 + Wo;
  float* passes = reinterpret_cast<float*>(x1 + Wo);
  for (int o = 0; o < Wo; ++o) {
    const Tap t = align ? align_tap(o, W, Wo) : half_pixel_tap(o, W, Wo);
    x0[o] = t.i0;
    x1[o] = t.i1;
    lx[o] = t.lambda;
  }
  // Planes go to the pool's threads: a layer after a split one finds its
  // input in their caches, and one thread reading all of it from there took
  // twice its single-thread time. Each running range takes a free pair of
  // row buffers; no more ranges run at once than there are threads.
  const int slots = mvr_ops::worker_count(ctx);
  std::atomic<bool> busy[MVR_POOL_MAX_THREADS] = {};
  const auto pass = doubles(Wo, x0, x1, lx) ? &doubled_row : &row_pass;
  const auto run = [&](int64_t first, int64_t end) {
    int slot = 0;
    while (busy[slot].exchange(true, std::memory_order_acquire)) slot = (slot + 1) % slots;
    float* t0 = passes + static_cast<int64_t>(2 * slot) * Wo;
    float* t1 = t0 + Wo;
    for (int64_t plane = first; plane < end; ++plane) {
      const float* src = x + plane * W * H;
      float* dst = y + plane * Wo * Ho;
      int prev0 = -1, prev1 = -1;
      for (int oy = 0; oy < Ho; ++oy) {
        const Tap t = align ? align_tap(oy, H, Ho) : half_pixel_tap(oy, H, Ho);
        // Row passes are reused while the source rows stay the same, and
        // the lower one becomes the upper one when the rows move down by one.
        if (t.i0 != prev0 || t.i1 != prev1) {
          if (t.i0 == prev1 && t.i0 != t.i1) {
            std::swap(t0, t1);
          } else {
            pass(Wo, src + static_cast<int64_t>(t.i0) * W, x0, x1, lx, t0);
          }
          pass(Wo, src + static_cast<int64_t>(t.i1) * W, x0, x1, lx, t1);
          prev0 = t.i0;
          prev1 = t.i1;
        }
        float* row = dst + static_cast<int64_t>(oy) * Wo;
        for (int o = 0; o < Wo; ++o) row[o] = t0[o] + t.lambda * (t1[o] - t0[o]);
      }
    }
    busy[slot].store(false, std::memory_order_release);
  };
  // About four operations an output value.
  return mvr_ops::run_split(ctx, planes, run, 4 * static_cast<int64_t>(Wo) * Ho);
}

mvr_status mvr_bilinear_sample_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* grid,
                                             const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (ctx == nullptr || grid == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return mvr_bilinear_sample_check(grid, in, out);
}

mvr_status mvr_bilinear_sample_forward(const mvr_kernel_context*, const mvr_tensor_desc*, const float* grid,
                                       const mvr_tensor_desc* in, const float* x, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const int64_t W = static_cast<int64_t>(in->dims[0]), H = static_cast<int64_t>(in->dims[1]);
  const int64_t C = static_cast<int64_t>(in->dims[2]), N = static_cast<int64_t>(in->dims[3]);
  const int64_t plane = W * H;
  const float wm1 = static_cast<float>(W - 1), hm1 = static_cast<float>(H - 1);
  for (int64_t n = 0; n < N; ++n) {
    const float* gy_plane = grid + n * 2 * plane;
    const float* gx_plane = gy_plane + plane;
    const float* xi = x + n * C * plane;
    float* yi = y + n * C * plane;
    for (int64_t i = 0; i < plane; ++i) {
      const float fx = ((gx_plane[i] + 1.0f) * wm1) * 0.5f;
      const float fy = ((gy_plane[i] + 1.0f) * hm1) * 0.5f;
      const int64_t ix = static_cast<int64_t>(dz::saturate_f32_to_i32(fx)) - (fx < 0.0f ? 1 : 0);
      const int64_t iy = static_cast<int64_t>(dz::saturate_f32_to_i32(fy)) - (fy < 0.0f ? 1 : 0);
      const float wx0 = (static_cast<float>(ix) - fx) + 1.0f, wx1 = 1.0f - wx0;
      const float wy0 = (static_cast<float>(iy) - fy) + 1.0f, wy1 = 1.0f - wy0;
      const bool inx0 = ix >= 0 && ix < W, inx1 = ix + 1 >= 0 && ix + 1 < W;
      const bool iny0 = iy >= 0 && iy < H, iny1 = iy + 1 >= 0 && iy + 1 < H;
      for (int64_t c = 0; c < C; ++c) {
        const float* p = xi + c * plane;
        const float A = iny0 && inx0 ? p[iy * W + ix] : 0.0f;
        const float B = iny0 && inx1 ? p[iy * W + ix + 1] : 0.0f;
        const float Cc = iny1 && inx0 ? p[(iy + 1) * W + ix] : 0.0f;
        const float D = iny1 && inx1 ? p[(iy + 1) * W + ix + 1] : 0.0f;
        yi[c * plane + i] = ((wy0 * (wx0 * A) + wy0 * (wx1 * B)) + wy1 * (wx0 * Cc)) + wy1 * (wx1 * D);
      }
    }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_grid_sample3d_forward(const mvr_kernel_context*, const float* x, const float* grid,
                                     int32_t padding_mode, int32_t align_corners, int32_t channels,
                                     const mvr_tensor_desc* in, const mvr_tensor_desc* grid_desc, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const int64_t W = static_cast<int64_t>(in->dims[0]), H = static_cast<int64_t>(in->dims[1]);
  const int64_t D = static_cast<int64_t>(in->dims[2]), N = static_cast<int64_t>(in->dims[3]);
  const int64_t P = static_cast<int64_t>(grid_desc->dims[1] * grid_desc->dims[2]);
  const int64_t K = channels;
  const auto coord = [&](float g, int64_t S) {
    const float size = static_cast<float>(S);
    float v = align_corners ? ((g + 1.0f) * 0.5f) * (size - 1.0f) : ((g + 1.0f) * size - 1.0f) * 0.5f;
    if (padding_mode == 1) {
      if (std::isnan(v)) v = 0.0f;
      v = v < 0.0f ? 0.0f : (v > size - 1.0f ? size - 1.0f : v);
    }
    return v;
  };
  for (int64_t n = 0; n < N; ++n) {
    const float* vol = x + n * W * H * D;
    float* out = y + n * K * P;
    for (int64_t p = 0; p < P; ++p) {
      const float* g = grid + (n * P + p) * 3;
      const float fx = coord(g[0], W), fy = coord(g[1], H), fz = coord(g[2], D);
      const float bx = std::floor(fx), by = std::floor(fy), bz = std::floor(fz);
      float value = 0.0f;
      // A NaN coordinate fails these tests too and samples nothing.
      if (bx >= -1.0f && by >= -1.0f && bz >= -1.0f && bx < static_cast<float>(W) && by < static_cast<float>(H) &&
          bz < static_cast<float>(D)) {
        const int64_t x0 = static_cast<int64_t>(bx), y0 = static_cast<int64_t>(by), z0 = static_cast<int64_t>(bz);
        const float wx[2] = {static_cast<float>(x0 + 1) - fx, fx - bx};
        const float wy[2] = {static_cast<float>(y0 + 1) - fy, fy - by};
        const float wz[2] = {static_cast<float>(z0 + 1) - fz, fz - bz};
        for (int dz_ = 0; dz_ < 2; ++dz_)
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              const int64_t xx = x0 + dx, yy = y0 + dy, zz = z0 + dz_;
              if (xx < 0 || xx >= W || yy < 0 || yy >= H || zz < 0 || zz >= D) continue;
              value = value + (wz[dz_] * (wy[dy] * wx[dx])) * vol[zz * W * H + yy * W + xx];
            }
      }
      out[p] = value;
    }
    // A grid of no points leaves the output without memory: nothing to copy.
    for (int64_t k = 1; P > 0 && k < K; ++k) std::memcpy(out + k * P, out, static_cast<size_t>(P) * sizeof(float));
  }
  return MVR_SUCCESS;
}

}  // extern "C"
