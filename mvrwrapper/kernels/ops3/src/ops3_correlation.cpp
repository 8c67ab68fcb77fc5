/*
 * Compares feature maps in two ways and holds two row normalisations. One pair of functions scores
 * patches of two images over a square of displacements: both images are copied into zero-bordered,
 * pixel-interleaved buffers, the scores are gathered pixel by pixel, and a last pass turns them
 * into one plane per displacement. The other pair slides one tensor over another as convolution
 * kernels, by gathering columns and taking a matrix product. Each forward cuts its workspace at
 * offsets that its size function has to add up in the same way, so a layout change must be made in
 * both.
 */
#include <cmath>
#include <cstring>

#include "mvr_gemm.h"
#include "mvr_op3_correlation.h"
#include "mvr_op3_im2col.h"
#include "ops3_common.h"
#include "ops3_patch.h"

namespace {

struct Geometry {
  uint64_t w, h, c, pw, ph;  // input and padded sizes
  uint64_t wo, ho, r, radius;
};

// The radius is counted in steps of stride_2 and rounds down: max_displacement 5 with stride_2 2
// gives radius 2 and r = 5, so the displacements are -4, -2, 0, 2 and 4. A zero stride_2 gives
// radius 0, which leaves the single displacement 0.
Geometry geometry(const mvr_tensor_desc* in, const mvr_tensor_desc* out, const mvr_correlation_param* p) {
  Geometry g;
  g.w = in->dims[0];
  g.h = in->dims[1];
  g.c = in->dims[2];
  g.pw = g.w + 2 * p->pad;
  g.ph = g.h + 2 * p->pad;
  g.wo = out->dims[0];
  g.ho = out->dims[1];
  g.radius = p->stride_2 == 0 ? 0 : p->max_displacement / p->stride_2;
  g.r = 2 * g.radius + 1;
  return g;
}

// Zero-bordered, pixel-interleaved copy of one planar image.
void pad_interleave(const float* src, const Geometry& g, uint64_t pad, float* dst) {
  // Clearing covers the whole copy and comes first: the loops write only the inner w x h area, and
  // the workspace still holds the previous image's pixels.
  std::memset(dst, 0, sizeof(float) * g.pw * g.ph * g.c);
  for (uint64_t ch = 0; ch < g.c; ++ch)
    for (uint64_t y = 0; y < g.h; ++y) {
      const float* s = src + (ch * g.h + y) * g.w;
      float* d = dst + ((y + pad) * g.pw + pad) * g.c + ch;
      for (uint64_t x = 0; x < g.w; ++x) d[x * g.c] = s[x];
    }
}

}  // namespace

extern "C" {

// Dividing by the root of the mean square brings a row's own mean square to about 1: {3, 4} has
// mean square 12.5 and becomes about {0.85, 1.13}. With a positive eps a row of zeros stays zero
// instead of dividing 0 by 0. src and dst may be the same buffer, because the sum is finished
// before the row is written.
void mvr_row_rms_normalize_f32(uint64_t rows, uint64_t n, uint64_t stride, const float* src, float* dst,
                               float eps) {
  const float inv = static_cast<float>(1.0 / static_cast<double>(n));
  for (uint64_t r = 0; r < rows; ++r) {
    const float* s = src + r * stride;
    float* d = dst + r * stride;
    float sq = 0.0f;
    for (uint64_t i = 0; i < n; ++i) sq = sq + s[i] * s[i];
    const float den = std::sqrt(sq * inv) + eps;
    for (uint64_t i = 0; i < n; ++i) d[i] = s[i] / den;
  }
}

void mvr_row_sum_normalize_f32(int, uint64_t rows, uint64_t n, uint64_t stride, const float* src, float* dst,
                               float alpha, float beta) {
  for (uint64_t r = 0; r < rows; ++r) {
    const float* s = src + r * stride;
    float* d = dst + r * stride;
    float sum = 0.0f;
    for (uint64_t i = 0; i < n; ++i) sum = sum + s[i];
    // With beta zero the old d[i] is not read, so dst may start uninitialised. With alpha 1 the
    // row {1, 3} becomes {0.25, 0.75}.
    for (uint64_t i = 0; i < n; ++i) d[i] = beta != 0.0f ? alpha * s[i] / sum + beta * d[i] : alpha * s[i] / sum;
  }
}

mvr_status mvr_correlation_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* input,
                                          const mvr_tensor_desc* output, const mvr_correlation_param* param,
                                          size_t* bytes) {
  if (ctx == nullptr || input == nullptr || output == nullptr || param == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  if (param->kernel_size % 2 == 0) return MVR_INVALID_ARGUMENTS;
  // Four bytes per float for the gathered scores and the two padded copies, the order in which the
  // forward lays them out.
  const Geometry g = geometry(input, output, param);
  *bytes = 4 * (g.wo * g.ho * g.r * g.r + 2 * g.c * g.pw * g.ph);
  return MVR_SUCCESS;
}

mvr_status mvr_correlation_forward(const mvr_kernel_context*, const float* alpha_ptr, const mvr_tensor_desc* input,
                                   const float* input0, const float* input1, const mvr_correlation_param* param,
                                   const void*, void* workspace, const float* beta_ptr,
                                   const mvr_tensor_desc* output, float* out) {
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  if (param->kernel_size % 2 == 0) return MVR_INVALID_ARGUMENTS;
  const int type = param->correlation_type;
  // Other types count as success and leave the output untouched.
  if (type != 0 && type != 1) return MVR_SUCCESS;
  const Geometry g = geometry(input, output, param);
  const uint64_t k = param->kernel_size, s1 = param->stride_1, s2 = param->stride_2;
  const uint64_t md = param->max_displacement, d_count = g.r * g.r;
  const float alpha = alpha_ptr != nullptr ? *alpha_ptr : 1.0f;
  const float beta = beta_ptr != nullptr ? *beta_ptr : 0.0f;
  float* gathered = static_cast<float*>(workspace);
  float* copy0 = gathered + g.wo * g.ho * d_count;
  float* copy1 = copy0 + g.c * g.pw * g.ph;
  // Interleaving makes a patch row of k pixels over all channels one contiguous run of n floats,
  // with the next row stride floats further on.
  const uint64_t n = k * g.c, stride = g.pw * g.c;
  const float divisor = static_cast<float>(k * k * g.c);
  const uint64_t plane = g.wo * g.ho;
  for (uint64_t img = 0; img < input->dims[3]; ++img) {
    pad_interleave(input0 + img * g.c * g.h * g.w, g, param->pad, copy0);
    pad_interleave(input1 + img * g.c * g.h * g.w, g, param->pad, copy1);
    for (uint64_t i = 0; i < g.ho; ++i)
      for (uint64_t j = 0; j < g.wo; ++j) {
        // Patches are addressed by their top left corner. With kernel_size 3, max_displacement 4
        // and pad 5, the first patch covers copy columns 4 to 6, so its centre, column 5, is input
        // column 0.
        const uint64_t y1 = i * s1 + md, x1 = j * s1 + md;
        const float* a = copy0 + (y1 * g.pw + x1) * g.c;
        float* dst = gathered + (i * g.wo + j) * d_count;
        for (uint64_t dy = 0; dy < g.r; ++dy)
          for (uint64_t dx = 0; dx < g.r; ++dx) {
            // The values are unsigned, so the additions come before the subtraction. The result
            // cannot drop below zero: radius * s2 is at most max_displacement, which y1 and x1
            // already include. The output size has to keep the farthest patch inside the copy on
            // the other side.
            const uint64_t y2 = y1 + dy * s2 - g.radius * s2, x2 = x1 + dx * s2 - g.radius * s2;
            const float* b = copy1 + (y2 * g.pw + x2) * g.c;
            dst[dy * g.r + dx] = type == 0 ? ops3::compare<0>(a, b, k, n, stride, divisor)
                                           : ops3::compare<1>(a, b, k, n, stride, divisor);
          }
      }
    float* o = out + img * d_count * plane;
    for (uint64_t px = 0; px < plane; ++px)
      for (uint64_t d = 0; d < d_count; ++d) {
        // Turns pixel-major scores into planes. With 8 output pixels and 9 displacements, pixel 5
        // at displacement 3 moves from gathered[48] to o[29].
        const float v = gathered[px * d_count + d];
        float& y = o[d * plane + px];
        y = beta != 0.0f ? v * alpha + y * beta : v * alpha;
      }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_correlation2d_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* feature,
                                            const mvr_tensor_desc* kernel, const mvr_tensor_desc* output,
                                            size_t* bytes, size_t groups) {
  if (ctx == nullptr || feature == nullptr || kernel == nullptr || output == nullptr || bytes == nullptr ||
      groups == 0 || feature->dims[2] == 0)
    return MVR_INVALID_ARGUMENTS;
  const uint64_t p = output->dims[0] * output->dims[1];
  const uint64_t k = kernel->dims[0] * kernel->dims[1] * feature->dims[2] / groups;
  *bytes = p * k;
  // For other element types *bytes has already been set to p * k when this returns.
  if (!ops3::is_f32(feature)) return MVR_NOT_SUPPORTED;
  const int a = static_cast<int>(kernel->dims[2] / feature->dims[2]);
  *bytes = 4 * p * k +
           static_cast<size_t>(mvr_sgemm_nn_workspace_size(1, a, static_cast<int>(p), static_cast<int>(k),
                                                           static_cast<int>(k), static_cast<int>(p),
                                                           static_cast<int>(p)));
  return MVR_SUCCESS;
}

mvr_status mvr_correlation2d_forward(const mvr_kernel_context*, const mvr_tensor_desc* feature,
                                     const float* feature_data, const mvr_tensor_desc* kernel,
                                     const float* kernel_data, void* workspace, const mvr_tensor_desc* output,
                                     float* out, size_t groups) {
  if (!ops3::is_f32(feature)) return MVR_NOT_SUPPORTED;
  if (groups == 0 || kernel->dims[3] == 0) return MVR_INVALID_ARGUMENTS;
  const int wf = static_cast<int>(feature->dims[0]), hf = static_cast<int>(feature->dims[1]);
  const uint64_t cf = feature->dims[2], nf = feature->dims[3];
  const int wk = static_cast<int>(kernel->dims[0]), hk = static_cast<int>(kernel->dims[1]);
  const uint64_t ck = kernel->dims[2], nk = kernel->dims[3];
  const int wo = static_cast<int>(output->dims[0]), ho = static_cast<int>(output->dims[1]);
  // A group takes m feature channels and yields a output channels, each from kk weights. With cf =
  // 256, ck = 2560 and one group, m is 256 and a is 10; with ck = 256 and 256 groups, both are 1
  // and co is 256.
  const uint64_t m = cf / groups, a = ck / cf, l = static_cast<uint64_t>(hk) * wk, kk = m * l;
  // Each kernel serves cnt consecutive features: with nf = 6 and nk = 2, kernel 0 takes features 0
  // to 2 and kernel 1 takes 3 to 5.
  const uint64_t p = static_cast<uint64_t>(ho) * wo, cnt = nf / nk, co = a * groups;
  // A kernel taller or wider than the feature leaves no output, and no
  // workspace to gather columns into (the fuzzed net's was null).
  if (p == 0) return MVR_SUCCESS;
  const size_t gemm_ws = static_cast<size_t>(mvr_sgemm_nn_workspace_size(
      1, static_cast<int>(a), static_cast<int>(p), static_cast<int>(kk), static_cast<int>(kk), static_cast<int>(p),
      static_cast<int>(p)));
  // The product's scratch comes first and the column buffer of kk x p floats after it.
  float* columns = reinterpret_cast<float*>(static_cast<char*>(workspace) + gemm_ws);
  for (uint64_t i = 0; i < nk; ++i)
    for (uint64_t j = 0; j < cnt; ++j) {
      const uint64_t n = i * cnt + j;
      for (uint64_t t = 0; t < groups; ++t) {
        const float* src = feature_data + (n * cf + t * m) * static_cast<uint64_t>(hf) * wf;
        mvr_im2col_f32(src, static_cast<int>(m), hf, wf, hk, wk, 0, 0, 1, 1, 1, 1,
                       static_cast<int>(ho), static_cast<int>(wo), columns);
        const float* weights = kernel_data + i * ck * l + t * a * kk;
        float* dst = out + (n * co + t * a) * p;
        // The a x kk weights times the kk x p columns give a planes of p outputs. The column
        // buffer is refilled for the next group, so the product has to be done before the loop
        // moves on.
        mvr_sgemm_nn_api(0, static_cast<int>(a), static_cast<int>(p), static_cast<int>(kk), static_cast<int>(kk),
                         weights, static_cast<int>(p), columns, 1.0f, 0.0f, workspace, static_cast<int>(p), dst);
      }
    }
  return MVR_SUCCESS;
}

}  // extern "C"
