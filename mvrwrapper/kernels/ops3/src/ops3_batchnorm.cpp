/*
 * Normalises float feature maps channel by channel, reading dims as width, height, channels and
 * images, so plane img * c + ch holds one channel of one image. The mvr_bn_ kernels centre a
 * channel and apply its scale and bias; the mvr_batchnorm_ kernels work with alpha, beta and
 * optionally the folded Scale and ReLU. Both families take given statistics or measure them on the
 * input. The first splits over channels, since a channel's statistics need its planes from all
 * images; the second splits over planes, and only with stored statistics. Scratch values live in a
 * caller-owned workspace, whose layout must agree with the matching size function.
 */
#include <cmath>

#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_op3_batchnorm.h"
#include "mvr_op3_matrix.h"
#include "mvr_relu_avx2.h"
#include "mvr_vec_math.h"
#include "ops3_common.h"

#if defined(__AVX2__) && !DZ_NATIVE_NEON
#include <immintrin.h>
// Turns on the 8-lane loop of batchnorm_stored; without it the 4-lane and scalar loops there cover
// the whole plane.
#define DZ_BN_AVX2 1
#else
#define DZ_BN_AVX2 0
#endif

namespace {

// Adds a plane into a running sum: four lanes over the first 4 * (m / 4)
// values folded as ((l0 + l1) + l2) + l3, then the rest one by one.
inline float add_plane(float sum, const float* p, uint64_t m) {
  uint64_t i = 0;
  // With m = 10, lane 0 holds p[0] + p[4], the lanes cover eight values, and p[8] and p[9] are
  // added singly. Float addition is not associative, so another grouping could change the last
  // bits.
  if (m >= 4) {
    float l[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; i + 4 <= m; i += 4)
      for (int j = 0; j < 4; ++j) l[j] = l[j] + p[i + j];
    // The folded lanes join the incoming sum in one addition, so the total carried from image to
    // image also depends on where the planes end.
    sum = sum + (((l[0] + l[1]) + l[2]) + l[3]);
  }
  for (; i < m; ++i) sum = sum + p[i];
  return sum;
}

// The same lane order over the squares of y.
inline float add_plane_squares(float sum, const float* p, uint64_t m) {
  uint64_t i = 0;
  if (m >= 4) {
    float l[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; i + 4 <= m; i += 4)
      for (int j = 0; j < 4; ++j) l[j] = l[j] + p[i + j] * p[i + j];
    sum = sum + (((l[0] + l[1]) + l[2]) + l[3]);
  }
  for (; i < m; ++i) sum = sum + p[i] * p[i];
  return sum;
}

// The arguments of one pass over the channels [c0, c1) of all n images. The pointers are borrowed.
// Tasks of one call share ws and y but write only the slots and planes of their own channels, so
// disjoint ranges need no locking.
struct BnTask {
  uint64_t n, c, h, w, c0, c1;
  const float *x, *scale, *bias;
  float* y;
  float var_eps;
  const float* statistics;  // null: measure on the input
  float* ws;
};

// Has the signature that the pool expects; the worker number is not needed because the record
// carries its channel range.
void bn_task(void* arg, int) {
  const BnTask* t = static_cast<const BnTask*>(arg);
  if (t->statistics != nullptr)
    mvr_bn_given_stats(t->n, t->c, t->h, t->w, t->c0, t->c1, t->x, t->scale, t->bias, t->y,
                       t->var_eps, t->statistics, t->ws);
  else
    mvr_bn_batch_stats(t->n, t->c, t->h, t->w, t->c0, t->c1, t->x, t->scale, t->bias, t->y,
                       t->var_eps, t->ws);
}

// What a BatchNorm writes after its own result where the net folded the
// layers after it in: a Scale's per-channel factor (and bias), then a plain
// ReLU. Each value takes those layers' own operations in their order.
struct After {
  const float* factors = nullptr;  // null: no Scale
  const float* biases = nullptr;   // null: a Scale without bias
  bool rectify = false;
};

// Stored statistics: the centring, division and scaling of the step-by-step
// form below in one pass per channel plane, with the per-channel values it
// broadcasts (negated mean, deviation) formed by the same operations, so
// every element gets the same bits without the full-size buffers. Rows
// [r0, r1) of the n x c planes; each row on its own, so a split gives the
// same bits. The 8-lane form does each lane's operations in the same order.
void batchnorm_stored(uint64_t r0, uint64_t r1, uint64_t c, uint64_t m, const float* x,
                      const float* mu, const float* dev, float alpha, float beta, float* y,
                      const After& after) {
  const float32x4_t va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta), zero = vdupq_n_f32(0.0f);
  for (uint64_t r = r0; r < r1; ++r) {
    const uint64_t ch = r % c;
    // These steps look redundant but settle the sign of zero: a mean of 0 becomes -0 after the
    // factor -1, and adding 0 makes it +0 again. Writing plain -mu[ch] would leave -0, and an
    // input of -0 would then centre to -0 instead of +0.
    const float neg = (1.0f * mu[ch] + 0.0f) * -1.0f + 0.0f;
    const float den = (1.0f * dev[ch] + 0.0f) * 1.0f + 0.0f;
    const bool scaled = after.factors != nullptr, biased = after.biases != nullptr;
    // The neutral values only fill the vectors; the scaled and biased flags decide whether the
    // operations run at all.
    const float f = scaled ? after.factors[ch] : 1.0f, b = biased ? after.biases[ch] : 0.0f;
    const float32x4_t vn = vdupq_n_f32(neg), vd = vdupq_n_f32(den), vf = vdupq_n_f32(f),
                      vbias = vdupq_n_f32(b);
    const float* xp = x + r * m;
    float* yp = y + r * m;
    // One index runs through the loops below: with the 8-lane form a plane of 15 values is done as
    // 8, then 4, then 3 single ones.
    uint64_t i = 0;
#if DZ_BN_AVX2
    const __m256 wn = _mm256_set1_ps(neg), wd = _mm256_set1_ps(den), wa = _mm256_set1_ps(alpha),
                 wb = _mm256_set1_ps(beta), wf = _mm256_set1_ps(f), wbias = _mm256_set1_ps(b);
    for (; i + 8 <= m; i += 8) {
      // With x = 5, mean 3, deviation 2 and alpha 1 this gives (5 - 3) / 2 = 1; a folded factor 3
      // and bias 1 then make it 4. Multiplying by a reciprocal of the deviation instead could
      // round differently.
      const __m256 d = _mm256_mul_ps(_mm256_div_ps(_mm256_add_ps(_mm256_loadu_ps(xp + i), wn), wd), wa);
      // A beta of 0 skips the read of y, so the output may be uninitialised, and an old NaN or
      // infinity there cannot leak into the result.
      __m256 v = beta == 0.0f ? d : _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(yp + i), wb), d);
      if (scaled) v = _mm256_mul_ps(v, wf);
      if (biased) v = _mm256_add_ps(v, wbias);
      if (after.rectify) {
        // rectify works on the integer view of the lanes, hence the casts around it; no value is
        // converted.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(yp + i),
                            mvr_relu_avx2::rectify(_mm256_castps_si256(v)));
      } else {
        _mm256_storeu_ps(yp + i, v);
      }
    }
#endif
    for (; i + 4 <= m; i += 4) {
      const float32x4_t d = vmulq_f32(vdivq_f32(vaddq_f32(vld1q_f32(xp + i), vn), vd), va);
      float32x4_t v = beta == 0.0f ? d : vaddq_f32(vmulq_f32(vld1q_f32(yp + i), vb), d);
      if (scaled) v = vmulq_f32(v, vf);
      if (biased) v = vaddq_f32(v, vbias);
      vst1q_f32(yp + i, after.rectify ? vmaxq_f32(v, zero) : v);
    }
    // At most three values are left here, and they take the same operations in the same order as
    // the lanes.
    for (; i < m; ++i) {
      const float d = (xp[i] + neg) / den * alpha;
      float v = beta == 0.0f ? d : yp[i] * beta + d;
      if (scaled) v = v * f;
      if (biased) v = v + b;
      yp[i] = after.rectify ? mvr_lane::fmax1(v, 0.0f) : v;
    }
  }
}

// The stored mean and variance as the step-by-step form takes them: both
// divided by the scale factor (0 for a zero factor), the variance plus eps,
// its square root.
void stored_statistics(uint64_t c, float eps, const float* mean, const float* variance,
                       const float* scale_factor, float* mu, float* var) {
  // Only the first element of scale_factor is read. With factor 2, mean 6, variance 18 and eps 0,
  // k is 0.5, the mean becomes 3, the variance 9 and the deviation 3. A zero factor gives mean 0
  // and variance 0, which leaves eps alone under the root.
  const float s = scale_factor[0];
  const float k = s == 0.0f ? 0.0f : 1.0f / s;
  for (uint64_t j = 0; j < c; ++j) {
    mu[j] = mean[j] * k;
    var[j] = variance[j] * k;
  }
  // Eps goes in after the division by the factor, so it is not scaled itself. From the next line
  // on, var holds the deviation, which is what batchnorm_stored divides by.
  mvr_vec_affine_f32(c, var, var, 1.0f, eps);
  mvr_vec_pow_f32(c, var, var, 0.5f);
}

// Runs the whole map on the calling thread. Stored statistics go straight to batchnorm_stored;
// otherwise mean and variance are measured through full-size buffers, one vector step at a time,
// and the folded layers follow as separate passes.
void batchnorm_compute(uint64_t n, uint64_t c, uint64_t h, uint64_t w, int use_global_stats,
                       float eps, float alpha, float beta, const float* x, const float* mean,
                       const float* variance, const float* scale_factor, float* y, float* workspace,
                       const After& after) {
  const uint64_t m = h * w, rows = n * c, total = rows * m;
  // The workspace holds c means, c deviations, n * c per-plane values and three buffers of n * c *
  // m floats; mvr_batchnorm_workspace_size counts the same parts.
  float* mu = workspace;
  float* var = mu + c;
  float* vec = var + c;
  float* wide = vec + rows + total;  // the first wide buffer is not used
  float* d = wide + total;
  // Applied to the plane sums, so that adding up the n images of a channel yields the mean over m
  // * n values with no further division.
  const float u = 1.0f / static_cast<float>(m * n);
  const int ir = static_cast<int>(rows), im = static_cast<int>(m), ic = static_cast<int>(c);
  if (use_global_stats != 0) {
    stored_statistics(c, eps, mean, variance, scale_factor, mu, var);
    batchnorm_stored(0, rows, c, m, x, mu, var, alpha, beta, y, after);
    return;
  }
  // For one image with the plane {1, 3}, u is 0.5 and the mean 2. The mean is then repeated for
  // every image, negated and spread over the planes, so that the addition gives d = {-1, 1}.
  mvr_row_sum_f32(0, ir, im, im, x, vec, u, 0.0f);
  mvr_column_sum_f32(0, static_cast<int>(n), ic, ic, vec, mu, 1.0f, 0.0f);
  mvr_rows_axpby_f32(0, n, c, c, mu, vec, 1.0f, 0.0f);
  mvr_scale_add_row_bias(0, rows, m, m, vec, wide, -1.0f, 0.0f);
  mvr_vec_add_f32(total, x, wide, d);
  // The squares overwrite the spread mean in wide, not d, because d is still needed as the
  // numerator of the division below.
  mvr_vec_pow_f32(total, d, wide, 2.0f);
  // The squares are averaged just like the inputs, dividing by m * n and not by one less: {1, 1}
  // gives variance 1.
  mvr_row_sum_f32(0, ir, im, im, wide, vec, u, 0.0f);
  mvr_column_sum_f32(0, static_cast<int>(n), ic, ic, vec, var, 1.0f, 0.0f);
  mvr_vec_affine_f32(c, var, var, 1.0f, eps);
  mvr_vec_pow_f32(c, var, var, 0.5f);
  mvr_rows_axpby_f32(0, n, c, c, var, vec, 1.0f, 0.0f);
  // From here wide holds the deviation spread over the planes, the divisor of d.
  mvr_scale_add_row_bias(0, rows, m, m, vec, wide, 1.0f, 0.0f);
  mvr_vec_div_f32(static_cast<int>(total), d, wide, d);
  mvr_vec_axpby_f32(total, d, y, alpha, beta);
  // Biases are not tested here because the entry point refuses them without factors.
  if (after.factors == nullptr && !after.rectify) return;
  // The folded layers as their own passes over each plane.
  for (uint64_t r = 0; r < rows; ++r) {
    float* yp = y + r * m;
    const uint64_t ch = r % c;
    if (after.factors != nullptr && after.biases != nullptr) {
      mvr_vec_affine_f32(m, yp, yp, after.factors[ch], after.biases[ch]);
    } else if (after.factors != nullptr) {
      mvr_vec_scale_f32(m, yp, yp, after.factors[ch]);
    }
    if (after.rectify) mvr_relu_f32(yp, m, yp);
  }
}

// Shared body of both exported forward calls; they differ only in what After asks for. Input that
// is not FLOAT32 is refused before anything is written.
mvr_status batchnorm_forward(const mvr_kernel_context* ctx, const mvr_batchnorm_param* param,
                             const float* alpha, const mvr_tensor_desc* input, const float* x,
                             const float* mean, const float* variance, const float* scale_factor,
                             const float* beta, float* y, void* workspace, const After& after) {
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  const uint64_t m = input->dims[0] * input->dims[1], c = input->dims[2], rows = c * input->dims[3];
  // Stored statistics on a pool: the planes split in consecutive ranges,
  // one per thread, each normalised as the single-thread pass does it.
  const int parts =
      param->use_global_stats == 0 || ops3::pool_threads(ctx) < 2
          ? 1
          : mvr_split_parts(ctx, static_cast<int64_t>(rows), static_cast<int64_t>(m * 4));
  // A null alpha stands for 1 and a null beta for 0, which means plain normalisation that
  // overwrites y.
  const float a = alpha != nullptr ? *alpha : 1.0f, b = beta != nullptr ? *beta : 0.0f;
  if (parts >= 2) {
    // The statistics are formed once, before the split, and the tasks just read them while writing
    // separate planes of y. This path uses only the first 2 * c floats of the workspace.
    float* mu = static_cast<float*>(workspace);
    float* var = mu + c;
    stored_statistics(c, param->eps, mean, variance, scale_factor, mu, var);
    return ops3::run_ranges(
        ctx, static_cast<int64_t>(rows), parts, [&](int64_t first, int64_t end, int) {
          batchnorm_stored(static_cast<uint64_t>(first), static_cast<uint64_t>(end), c, m, x, mu,
                           var, a, b, y, after);
        });
  }
  batchnorm_compute(input->dims[3], input->dims[2], input->dims[1], input->dims[0],
                    param->use_global_stats, param->eps, a, b, x, mean, variance, scale_factor, y,
                    static_cast<float*>(workspace), after);
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

// statistics holds c means followed by c variances. Scale and deviation merge into one factor,
// kept in ws[ch]: with mean 2, variance 4, var_eps 0, scale 3 and bias 1 the factor is 1.5, and x
// = 6 gives 4 * 1.5 + 1 = 7.
void mvr_bn_given_stats(uint64_t n, uint64_t c, uint64_t h, uint64_t w, uint64_t c0, uint64_t c1,
                        const float* x, const float* scale, const float* bias, float* y,
                        float var_eps, const float* statistics, float* ws) {
  const uint64_t m = h * w;
  for (uint64_t ch = c0; ch < c1; ++ch) {
    const float mean = statistics[ch];
    ws[ch] = scale[ch] / std::sqrt(statistics[c + ch] + var_eps);
    const float f = ws[ch], b = bias[ch];
    for (uint64_t img = 0; img < n; ++img) {
      const float* xp = x + (img * c + ch) * m;
      float* yp = y + (img * c + ch) * m;
      for (uint64_t i = 0; i < m; ++i) {
        const float d = xp[i] - mean;
        yp[i] = d * f + b;
      }
    }
  }
}

// Measures a channel over all images before finishing any of its planes. Afterwards ws[ch] holds
// the mean and ws[c + ch] the sum of squared deviations, which is not divided by the value count.
void mvr_bn_batch_stats(uint64_t n, uint64_t c, uint64_t h, uint64_t w, uint64_t c0, uint64_t c1,
                        const float* x, const float* scale, const float* bias, float* y,
                        float var_eps, float* ws) {
  const uint64_t m = h * w;
  const float q = 1.0f / static_cast<float>(m * n);
  for (uint64_t ch = c0; ch < c1; ++ch) {
    float sum = 0.0f;
    for (uint64_t img = 0; img < n; ++img) sum = add_plane(sum, x + (img * c + ch) * m, m);
    ws[ch] = sum * q;
    const float mean = ws[ch];
    float var = 0.0f;
    for (uint64_t img = 0; img < n; ++img) {
      const float* xp = x + (img * c + ch) * m;
      float* yp = y + (img * c + ch) * m;
      // y serves as the buffer for the centred values between the two passes, so its former
      // content is lost and no extra plane is needed.
      for (uint64_t i = 0; i < m; ++i) yp[i] = xp[i] - mean;
      var = add_plane_squares(var, yp, m);
    }
    ws[c + ch] = var;
    // The plane {1, 3} alone gives mean 2, centred values {-1, 1}, a square sum of 2 and, with q =
    // 0.5, a variance of 1. The eps under the root keeps a constant channel from dividing by 0
    // when it is positive.
    const float f = scale[ch] / std::sqrt(q * var + var_eps);
    const float b = bias[ch];
    for (uint64_t img = 0; img < n; ++img) {
      float* yp = y + (img * c + ch) * m;
      for (uint64_t i = 0; i < m; ++i) yp[i] = yp[i] * f + b;
    }
  }
}

mvr_status mvr_bn_workspace_size(const mvr_kernel_context* ctx, const mvr_bn_param* param,
                                 const mvr_tensor_desc* input, const mvr_tensor_desc* scale,
                                 const mvr_tensor_desc* bias, const mvr_tensor_desc* output,
                                 size_t* statistics_bytes, size_t* workspace_bytes) {
  if (ctx == nullptr || param == nullptr || input == nullptr || scale == nullptr ||
      bias == nullptr || output == nullptr || statistics_bytes == nullptr ||
      workspace_bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  // Statistics are c means and c variances of four bytes. The workspace needs as many floats
  // again, plus one BnTask per context thread when there are at least two, because mvr_bn_forward
  // builds its records there.
  const uint64_t c = input->dims[2];
  *statistics_bytes = 8 * c;
  *workspace_bytes = 8 * c + (ctx->threads >= 2 ? sizeof(BnTask) * ctx->threads : 0);
  return MVR_SUCCESS;
}

mvr_status mvr_bn_forward(const mvr_kernel_context* ctx, const mvr_bn_param* param,
                          const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc*,
                          const float* scale, const mvr_tensor_desc*, const float* bias, const void*,
                          float* y, const float* statistics, void* workspace) {
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  if (ctx == nullptr || ctx->threads < 1) return MVR_SUCCESS;
  // Either flag selects the given statistics; bn_task sees the choice only as a null or non-null
  // pointer.
  const bool given = param->moving_average != 0 || param->bn_flag != 0;
  const uint64_t w = input->dims[0], h = input->dims[1], c = input->dims[2], n = input->dims[3];
  float* ws = static_cast<float*>(workspace);
  // Covers all channels, so it serves as the complete single-thread job and as the template for
  // the split records.
  BnTask base{n, c, h, w, 0, c, x, scale, bias, y, param->var_eps, given ? statistics : nullptr, ws};
  const int threads = ops3::pool_threads(ctx) < 2
                          ? 1
                          : mvr_split_parts(ctx, static_cast<int64_t>(c),
                                            static_cast<int64_t>(n * h * w * 2));
  if (threads < 2) {
    bn_task(&base, 0);
    return MVR_SUCCESS;
  }
  // The records sit right behind the 2 * c floats the kernels write. That offset is 8 * c bytes,
  // so an 8-byte aligned workspace keeps them aligned.
  BnTask* tasks = reinterpret_cast<BnTask*>(ws + 2 * c);
  for (int t = 0; t < threads; ++t) {
    int64_t first, end;
    // Ten channels over four tasks become [0, 3), [3, 6), [6, 8) and [8, 10).
    mvr_split_range(static_cast<int64_t>(c), threads, t, &first, &end);
    tasks[t] = base;
    tasks[t].c0 = static_cast<uint64_t>(first);
    tasks[t].c1 = static_cast<uint64_t>(end);
  }
  return ops3::run_records(ctx, bn_task, tasks, static_cast<const bool*>(nullptr), threads);
}

void mvr_batchnorm_compute(uint64_t n, uint64_t c, uint64_t h, uint64_t w, int use_global_stats,
                           float eps, float alpha, float beta, const float* x, const float* mean,
                           const float* variance, const float* scale_factor, float* y,
                           float* workspace) {
  batchnorm_compute(n, c, h, w, use_global_stats, eps, alpha, beta, x, mean, variance, scale_factor,
                    y, workspace, After{});
}

mvr_status mvr_batchnorm_workspace_size(const mvr_kernel_context* ctx,
                                        const mvr_batchnorm_param* param,
                                        const mvr_tensor_desc* input, const mvr_tensor_desc* mean,
                                        const mvr_tensor_desc* variance,
                                        const mvr_tensor_desc* scale_factor,
                                        const mvr_tensor_desc* output, size_t* bytes) {
  if (ctx == nullptr || param == nullptr || input == nullptr || mean == nullptr ||
      variance == nullptr || scale_factor == nullptr || output == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  // Counted in floats: 2 * c statistics, n * c plane values and three buffers of n * c * m. For n
  // = 2, c = 3 and m = 4 that is 6 + 6 + 72 = 84 floats, or 336 bytes. A change to the layout in
  // batchnorm_compute must be repeated here.
  const uint64_t m = input->dims[0] * input->dims[1], c = input->dims[2], n = input->dims[3];
  *bytes = 4 * c * (n * (3 * m + 1) + 2);
  return MVR_SUCCESS;
}

mvr_status mvr_batchnorm_forward(const mvr_kernel_context* ctx, const mvr_batchnorm_param* param,
                                 const float* alpha, const mvr_tensor_desc* input, const float* x,
                                 const mvr_tensor_desc*, const float* mean, const mvr_tensor_desc*,
                                 const float* variance, const mvr_tensor_desc*,
                                 const float* scale_factor, const float* beta,
                                 const mvr_tensor_desc*, float* y, void* workspace) {
  return batchnorm_forward(ctx, param, alpha, input, x, mean, variance, scale_factor, beta, y,
                           workspace, After{});
}

// Normalises and applies the folded layers in one call. Null factors mean no Scale, and null
// biases with factors mean a Scale without bias.
mvr_status mvr_batchnorm_scale_relu_forward(
    const mvr_kernel_context* ctx, const mvr_batchnorm_param* param, const float* alpha,
    const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc*, const float* mean,
    const mvr_tensor_desc*, const float* variance, const mvr_tensor_desc*,
    const float* scale_factor, const float* beta, const mvr_tensor_desc*, float* y, void* workspace,
    const float* factors, const float* biases, int32_t rectify) {
  // Biases alone are refused because the two forms would treat them differently: the stored pass
  // would add them, the measured one would pass over them.
  if (factors == nullptr && biases != nullptr) return MVR_INVALID_ARGUMENTS;
  After after;
  after.factors = factors;
  after.biases = biases;
  after.rectify = rectify != 0;
  return batchnorm_forward(ctx, param, alpha, input, x, mean, variance, scale_factor, beta, y,
                           workspace, after);
}

}  // extern "C"
