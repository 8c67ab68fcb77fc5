// Flow warps and bilateral slice-apply.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mvr_op_warp.h"

namespace {

// Bilinear footprint of a flow target inside the image.
struct Target {
  int64_t x0, y0, x1, y1;
  // The first digit is the row and the second the column, so w01 belongs to (x1, y0). The four add
  // up to 1, apart from rounding.
  float w00, w01, w10, w11;
};

// For the target (2.25, 1.5) well inside the image, x0 is 2, y0 is 1, w00 and w10 are 0.375, and
// w01 and w11 are 0.125. On false, t is left unset and must not be read.
bool target_of(float tx, float ty, int64_t W, int64_t H, Target* t) {
  // Written as a negated test so that NaN is refused too. With negatives gone, the casts below
  // round down.
  if (!(tx >= 0.0f && tx < static_cast<float>(W) && ty >= 0.0f && ty < static_cast<float>(H))) return false;
  t->x0 = static_cast<int64_t>(tx);
  t->y0 = static_cast<int64_t>(ty);
  // In the last column x1 equals x0, so both column weights fall on the same pixel and no read
  // leaves the image; rows work alike.
  t->x1 = std::min(t->x0 + 1, W - 1);
  t->y1 = std::min(t->y0 + 1, H - 1);
  const float ax = tx - static_cast<float>(t->x0), ay = ty - static_cast<float>(t->y0);
  t->w00 = (1.0f - ax) * (1.0f - ay);
  t->w01 = ax * (1.0f - ay);
  t->w10 = (1.0f - ax) * ay;
  t->w11 = ax * ay;
  return true;
}

// Scatters each source pixel over the four pixels around its target. Several sources may hit one
// target, so both buffers accumulate and must be cleared beforehand.
void splat(int64_t W, int64_t H, int64_t C, const float* image, const float* flow, float* sum, float* weight) {
  const int64_t plane = W * H;
  for (int64_t y = 0; y < H; ++y)
    for (int64_t x = 0; x < W; ++x) {
      const int64_t i = y * W + x;
      Target t;
      if (!target_of(flow[i] + static_cast<float>(x), flow[plane + i] + static_cast<float>(y), W, H, &t)) continue;
      const int64_t at[4] = {t.y0 * W + t.x0, t.y0 * W + t.x1, t.y1 * W + t.x0, t.y1 * W + t.x1};
      const float w[4] = {t.w00, t.w01, t.w10, t.w11};
      for (int64_t c = 0; c < C; ++c) {
        const float v = image[c * plane + i];
        float* s = sum + c * plane;
        float* g = weight + c * plane;
        for (int k = 0; k < 4; ++k) {
          s[at[k]] = s[at[k]] + w[k] * v;
          // The weight is stored per channel, although equal in each, so that sums and weights
          // share one index when they are blended.
          g[at[k]] = g[at[k]] + w[k];
        }
      }
    }
}

// NaN and negatives give 0. The upper test comes before the cast, which is undefined for floats
// too large for the integer. With hi 7, 9.0 gives 7 and 3.6 gives 3.
int64_t clamp_index(float f, int64_t hi) {
  if (!(f > 0.0f)) return 0;
  if (f >= static_cast<float>(hi)) return hi;
  return static_cast<int64_t>(f);
}

// Three channels take a 3 x 3 matrix, 9 coefficients, or 12 with an offset per output; one channel
// takes a gain and an optional offset.
bool supported(size_t k, int64_t ci, bool offset) {
  if (offset) return (k == 12 && ci == 3) || (k == 2 && ci == 1);
  return (k == 9 && ci == 3) || (k == 1 && ci == 1);
}

}  // namespace

extern "C" {

// Gathers instead of scattering: each output pixel reads the image where its flow points, or
// becomes zero if that lies outside. Other positions are read after earlier outputs are written,
// so out must not overlap image.
mvr_status mvr_backward_warp_forward(const mvr_kernel_context*, const mvr_tensor_desc* d, const float* image,
                                     const float* flow, float* out) {
  if (d->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const int64_t W = static_cast<int64_t>(d->dims[0]), H = static_cast<int64_t>(d->dims[1]);
  const int64_t C = static_cast<int64_t>(d->dims[2]), N = static_cast<int64_t>(d->dims[3]);
  const int64_t plane = W * H;
  for (int64_t n = 0; n < N; ++n) {
    const float* im = image + n * C * plane;
    const float* fl = flow + n * 2 * plane;
    float* o = out + n * C * plane;
    for (int64_t y = 0; y < H; ++y)
      for (int64_t x = 0; x < W; ++x) {
        const int64_t i = y * W + x;
        Target t;
        if (!target_of(fl[i] + static_cast<float>(x), fl[plane + i] + static_cast<float>(y), W, H, &t)) {
          for (int64_t c = 0; c < C; ++c) o[c * plane + i] = 0.0f;
          continue;
        }
        for (int64_t c = 0; c < C; ++c) {
          const float* p = im + c * plane;
          o[c * plane + i] = ((t.w00 * p[t.y0 * W + t.x0] + t.w01 * p[t.y0 * W + t.x1]) + t.w10 * p[t.y1 * W + t.x0]) +
                             t.w11 * p[t.y1 * W + t.x1];
        }
      }
  }
  return MVR_SUCCESS;
}

// While splatting, out0 and out1 hold the first image's sums and weights and the workspace holds
// the second's, so it needs 2 * count floats. At the end out0 is the blend and out1 its weight.
mvr_status mvr_forward_warp_forward(const mvr_kernel_context*, const mvr_tensor_desc* d, const float* image0,
                                    const float* flow0, const float* image1, const float* flow1, float* out0,
                                    float* out1, void* workspace) {
  if (d->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  if (d->dims[3] > 1) return MVR_INVALID_ARGUMENTS;
  const int64_t W = static_cast<int64_t>(d->dims[0]), H = static_cast<int64_t>(d->dims[1]);
  const int64_t C = static_cast<int64_t>(d->dims[2]);
  const size_t count = static_cast<size_t>(W * H * C * static_cast<int64_t>(d->dims[3]));
  float* s1 = static_cast<float*>(workspace);
  float* w1 = s1 + count;
  // An empty tensor's pointers may be null: nothing to clear or splat.
  if (count == 0) return MVR_SUCCESS;
  std::memset(out0, 0, count * sizeof(float));
  std::memset(out1, 0, count * sizeof(float));
  std::memset(s1, 0, 2 * count * sizeof(float));
  splat(W, H, C, image0, flow0, out0, out1);
  splat(W, H, C, image1, flow1, s1, w1);
  const float limit = 1.8f;
  for (size_t i = 0; i < count; ++i) {
    float a = out0[i], wa = out1[i], b = s1[i], wb = w1[i];
    // When just one side exceeds the limit, that side is dropped: weights 2.5 and 1.0 leave only
    // the second image. If both are above or both below, the two are added.
    if (wa > limit && wb < limit) {
      a = 0.0f;
      wa = 0.0f;
    } else if (wa < limit && wb > limit) {
      b = 0.0f;
      wb = 0.0f;
    }
    float v = a + b;
    const float w = wa + wb;
    // Pixels that nothing reached have zero weight and keep their zero sum instead of dividing 0
    // by 0.
    if (static_cast<double>(w) > 1e-4) v = v / w;
    out0[i] = v;
    out1[i] = w;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_bilateral_slice_apply_workspace_size(const mvr_kernel_context* ctx, const mvr_bilateral_slice_param* p,
                                                    const mvr_tensor_desc* guide, const mvr_tensor_desc* grid,
                                                    const mvr_tensor_desc* image, size_t* bytes) {
  if (ctx == nullptr || p == nullptr || guide == nullptr || grid == nullptr || image == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (grid->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  // Four 4-byte tables per axis, four per pixel, then coeff_count floats per pixel. A 4 x 2 guide
  // with 12 coefficients needs 16 * 6 + 8 * 64 = 608 bytes.
  const size_t W = guide->dims[0], H = guide->dims[1];
  *bytes = 16 * (W + H) + W * H * (16 + 4 * p->coeff_count);
  return MVR_SUCCESS;
}

mvr_status mvr_bilateral_slice_apply_forward(const mvr_kernel_context*, const mvr_tensor_desc* gd, const float* guide,
                                             const mvr_tensor_desc* grd, const float* grid,
                                             const mvr_tensor_desc* imd, const float* image,
                                             const mvr_bilateral_slice_param* p, void* workspace,
                                             const mvr_tensor_desc*, float* out) {
  const size_t k = p->coeff_count;
  const int64_t Cg = static_cast<int64_t>(grd->dims[2]), Ci = static_cast<int64_t>(imd->dims[2]);
  const int64_t K = static_cast<int64_t>(k);
  // Grid channels hold dep depth levels for each coefficient: 96 channels and 12 coefficients give
  // 8. A zero count skips the division and is refused by supported below.
  const int64_t dep = K == 0 ? 0 : Cg / K;
  if (K != 0 && (dep < 1 || Cg < K * dep)) {
    std::printf("error: dep * coe <= channels is required\n");
    return MVR_INVALID_ARGUMENTS;
  }
  const bool offset = p->has_offset != 0;
  if (!supported(k, Ci, offset)) {
    std::printf("error: Not support has_offset = %d coe = %d img channels = %zd now\n", offset ? 1 : 0,
                static_cast<int>(k), static_cast<ssize_t>(Ci));
    return MVR_INVALID_ARGUMENTS;
  }
  // One image: a batch of none leaves the blobs without memory.
  if (gd->dims[3] != 1 || grd->dims[3] != 1 || imd->dims[3] != 1) return MVR_INVALID_ARGUMENTS;
  if (grd->dims[0] == 0 || grd->dims[1] == 0) return MVR_INVALID_ARGUMENTS;  // no cell to clamp into
  if (gd->dims[2] < 1) return MVR_INVALID_ARGUMENTS;  // no guide plane to read
  if (grd->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;

  const int64_t W = static_cast<int64_t>(gd->dims[0]), H = static_cast<int64_t>(gd->dims[1]);
  const int64_t Wg = static_cast<int64_t>(grd->dims[0]), Hg = static_cast<int64_t>(grd->dims[1]);
  const int64_t plane = W * H, cells = Wg * Hg;
  // Every table has 4-byte elements, so packing them end to end keeps them aligned. The layout
  // must agree with the workspace size function.
  int32_t* x0 = static_cast<int32_t*>(workspace);
  int32_t* x1 = x0 + W;
  float* wx0 = reinterpret_cast<float*>(x1 + W);
  float* wx1 = wx0 + W;
  int32_t* y0 = reinterpret_cast<int32_t*>(wx1 + W);
  int32_t* y1 = y0 + H;
  float* wy0 = reinterpret_cast<float*>(y1 + H);
  float* wy1 = wy0 + H;
  // Per-pixel depth tables, then the sliced coefficient planes.
  int32_t* z0 = reinterpret_cast<int32_t*>(wy1 + H);
  int32_t* z1 = z0 + plane;
  float* wz0 = reinterpret_cast<float*>(z1 + plane);
  float* wz1 = wz0 + plane;
  float* coef = wz1 + plane;

  // For 4 pixels over 2 cells, pixel 1 has g = 0.75 and m = 0, so cells 0 and 1 weigh 0.75 and
  // 0.25. Pixel 0 has m = -1; both indices clamp to cell 0, while the weights 0.25 and 0.75 come
  // from the unclamped m and still add up to 1.
  const auto table = [](int64_t n, int64_t grid_n, float scale, int32_t* i0, int32_t* i1, float* w0, float* w1) {
    for (int64_t i = 0; i < n; ++i) {
      const float g = (static_cast<float>(i) + 0.5f) * scale;
      const float m = std::floor(g - 0.5f);
      i0[i] = static_cast<int32_t>(clamp_index(m, grid_n - 1));
      i1[i] = static_cast<int32_t>(clamp_index(m + 1.0f, grid_n - 1));
      const double md = m, gd_ = g;
      w0[i] = static_cast<float>(std::max(1.0 - std::fabs((md + 0.5) - gd_), 0.0));
      w1[i] = static_cast<float>(std::max(1.0 - std::fabs((md + 1.5) - gd_), 0.0));
    }
  };
  table(W, Wg, static_cast<float>(Wg) / static_cast<float>(W), x0, x1, wx0, wx1);
  table(H, Hg, static_cast<float>(Hg) / static_cast<float>(H), y0, y1, wy0, wy1);
  const float fdep = static_cast<float>(dep);
  for (int64_t i = 0; i < plane; ++i) {
    // The guide picks the depth: with dep 8, a guide of 0.5 gives gz = 4 and levels 3 and 4, each
    // weighing about 0.5.
    const float gz = fdep * guide[i];
    const float mz = std::floor(gz - 0.5f);
    z0[i] = static_cast<int32_t>(clamp_index(mz, dep - 1));
    z1[i] = static_cast<int32_t>(clamp_index(mz + 1.0f, dep - 1));
    const float d0 = (mz + 0.5f) - gz, d1 = d0 + 1.0f;
    wz0[i] = std::max(1.0f - std::sqrt(d0 * d0 + 1e-8f), 0.0f);
    wz1[i] = std::max(1.0f - std::sqrt(d1 * d1 + 1e-8f), 0.0f);
  }
  for (int64_t c = 0; c < K; ++c) {
    float* cp = coef + c * plane;
    for (int64_t y = 0; y < H; ++y)
      for (int64_t x = 0; x < W; ++x) {
        const int64_t i = y * W + x;
        // Coefficient c owns dep neighbouring grid planes: with dep 8, coefficient 2 at level 3
        // reads plane 19.
        const float* g0 = grid + (c * dep + z0[i]) * cells;
        const float* g1 = grid + (c * dep + z1[i]) * cells;
        const int64_t r0 = static_cast<int64_t>(y0[y]) * Wg, r1 = static_cast<int64_t>(y1[y]) * Wg;
        float sum = 0.0f;
        // Lane 0 sums the four corners in the left grid column and lane 1 those in the right. Each
        // fma rounds once, so changing the order or splitting it can change result bits.
        for (int lane = 0; lane < 2; ++lane) {
          const int64_t xc = lane == 0 ? x0[x] : x1[x];
          const float wx = lane == 0 ? wx0[x] : wx1[x];
          float t = ((wy0[y] * wx) * wz0[i]) * g0[r0 + xc];
          t = std::fma((wy1[y] * wx) * wz0[i], g0[r1 + xc], t);
          t = std::fma((wy0[y] * wx) * wz1[i], g1[r0 + xc], t);
          t = std::fma((wy1[y] * wx) * wz1[i], g1[r1 + xc], t);
          sum = lane == 0 ? t : sum + t;
        }
        cp[i] = sum;
      }
  }
  if (Ci == 3) {
    for (int64_t m = 0; m < 3; ++m)
      for (int64_t i = 0; i < plane; ++i) {
        const float b = offset ? coef[(9 + m) * plane + i] : 0.0f;
        // The matrix is stored by input channel: output 1 uses coefficients 1, 4 and 7 for the
        // three inputs and 10 as its offset.
        out[m * plane + i] = ((b + coef[m * plane + i] * image[i]) + coef[(3 + m) * plane + i] * image[plane + i]) +
                             coef[(6 + m) * plane + i] * image[2 * plane + i];
      }
  } else {
    for (int64_t i = 0; i < plane; ++i)
      out[i] = offset ? coef[plane + i] + coef[i] * image[i] : coef[i] * image[i];
  }
  return MVR_SUCCESS;
}

}  // extern "C"
