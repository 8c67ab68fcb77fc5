// Local response normalisation. Across channels the squares of one image sit
// in a zero-padded stack of planes so the running channel sum needs no border
// test; within a channel the library's own Power, Pooling and Eltwise kernels
// do the work.
#include <cstdint>
#include <cstring>

#include "mvr_op_eltwise.h"
#include "mvr_op_lrn.h"
#include "mvr_op_pooling.h"
#include "mvr_op_power.h"
#include "mvr_vec_math.h"

namespace {

struct Temporaries {
  mvr_power_param* square = nullptr;
  mvr_pooling_param* pool = nullptr;
  mvr_power_param* power = nullptr;
  ~Temporaries() {
    mvr_power_param_destroy(square);
    mvr_pooling_param_destroy(pool);
    mvr_power_param_destroy(power);
  }
};

mvr_status within_channel(const mvr_kernel_context* ctx, const mvr_lrn_param* p, float alpha, float beta,
                          const mvr_tensor_desc* in, const float* x, const mvr_tensor_desc* out, float* y,
                          void* buffer_a) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  Temporaries t;
  if (mvr_power_param_create(&t.square) != MVR_SUCCESS || mvr_pooling_param_create(&t.pool) != MVR_SUCCESS ||
      mvr_power_param_create(&t.power) != MVR_SUCCESS)
    return MVR_FAILED_ALLOCATION;
  const size_t L = p->local_size;
  mvr_status s = mvr_power_param_init(t.square, 2.0f, 1.0f, 0.0f);
  if (s == MVR_SUCCESS) s = mvr_pooling_param_init(t.pool, 1, L, L, (L - 1) >> 1, (L - 1) >> 1, 1, 1, 1);
  if (s == MVR_SUCCESS) s = mvr_power_param_init(t.power, -p->beta, p->alpha, 1.0f);
  if (s != MVR_SUCCESS) return s;

  const size_t count = in->count;
  float* squares = static_cast<float*>(buffer_a);
  float* pooled = squares + count;
  float* powered = pooled + count;
  float* product = powered + count;
  // The Eltwise step keeps its task records behind the four tensors (12 bytes
  // per element are free there); when they do not fit it runs on this thread.
  // The records hold pointers, so they start on an 8-byte boundary.
  const uintptr_t spare = reinterpret_cast<uintptr_t>(product + count);
  const size_t skip = (8 - spare % 8) % 8;
  void* records = reinterpret_cast<void*>(spare + skip);
  mvr_kernel_context single = {1, nullptr, nullptr};
  const mvr_kernel_context* eltwise_ctx = ctx;
  size_t record_bytes = 0;
  s = mvr_eltwise_workspace_size(ctx, MVR_ELTWISE_PROD, nullptr, out, nullptr, &record_bytes);
  if (s != MVR_SUCCESS) return s;
  if (record_bytes + skip > 12 * count) eltwise_ctx = &single;

  const float one = 1.0f, zero = 0.0f;
  s = mvr_power_forward(ctx, t.square, &one, in, x, &zero, nullptr, squares);
  if (s == MVR_SUCCESS) s = mvr_pooling_forward_avg(ctx, t.pool, in, squares, out, pooled);
  if (s == MVR_SUCCESS) s = mvr_power_forward(ctx, t.power, &one, out, pooled, &zero, nullptr, powered);
  const float* factors[2] = {x, powered};
  if (s == MVR_SUCCESS)
    s = mvr_eltwise_forward(eltwise_ctx, MVR_ELTWISE_PROD, 2, nullptr, &one, out, factors, &zero, nullptr, product,
                            records);
  if (s != MVR_SUCCESS) return s;
  mvr_vec_axpby_f32(count, product, y, alpha, beta);
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

mvr_status mvr_lrn_workspace_size(const mvr_kernel_context* ctx, const mvr_lrn_param* p, const mvr_tensor_desc* in,
                                  const mvr_tensor_desc*, size_t* bytes_a, size_t* bytes_b) {
  if (ctx == nullptr || p == nullptr || in == nullptr || bytes_a == nullptr || bytes_b == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const size_t count = in->count;
  if (p->norm_region == 1) {
    *bytes_a = 28 * count;
    *bytes_b = 0;
  } else {
    const size_t plane = in->dims[0] * in->dims[1];
    *bytes_a = 4 * count;
    *bytes_b = 4 * (plane * (in->dims[2] + p->local_size - 1) + count);
  }
  return MVR_SUCCESS;
}

mvr_status mvr_lrn_across_channels_f32(int32_t data_type, int64_t images, int64_t channels, int64_t plane,
                                       const float* x, int64_t n, float* workspace, float* scale, float* y,
                                       const float* result_factor, const float* output_factor, float alpha,
                                       float beta) {
  if (data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  if (n < 1) return MVR_INVALID_ARGUMENTS;
  const int64_t count = images * channels * plane;
  float* padded = workspace;
  float* result = workspace + plane * (channels + n - 1);
  const float a = alpha / static_cast<float>(n);
  const int64_t pre = (n - 1) >> 1;
  // Only the padding planes around the squares need zeros: the squares fill
  // the planes between them for every image and the power fills `result`.
  std::memset(padded, 0, sizeof(float) * static_cast<size_t>(plane * pre));
  std::memset(padded + (pre + channels) * plane, 0, sizeof(float) * static_cast<size_t>(plane * (n - 1 - pre)));
  const size_t P = static_cast<size_t>(plane);
  for (int64_t img = 0; img < images; ++img) {
    const float* xi = x + img * channels * plane;
    float* si = scale + img * channels * plane;
    for (int64_t c = 0; c < channels; ++c) mvr_vec_square_f32(P, xi + c * plane, padded + (pre + c) * plane);
    for (int64_t i = 0; i < n; ++i) mvr_vec_axpy_f32(P, padded + i * plane, si, a);
    for (int64_t c = 1; c < channels; ++c) {
      float* sc = si + c * plane;
      mvr_vec_copy_f32(P, sc - plane, sc);
      mvr_vec_axpy_f32(P, padded + (c + n - 1) * plane, sc, a);
      mvr_vec_axpy_f32(P, padded + (c - 1) * plane, sc, -a);
    }
  }
  const size_t N = static_cast<size_t>(count);
  mvr_vec_pow_f32(N, scale, result, -beta);
  mvr_vec_mul_f32(N, result, x, result);
  mvr_vec_axpby_f32(N, result, y, result_factor == nullptr ? 1.0f : *result_factor,
                    output_factor == nullptr ? 0.0f : *output_factor);
  return MVR_SUCCESS;
}

mvr_status mvr_lrn_forward(const mvr_kernel_context* ctx, const mvr_lrn_param* p, const float* alpha_ptr,
                           const mvr_tensor_desc* in, const float* x, const float* beta_ptr,
                           const mvr_tensor_desc* out, float* y, void* buffer_a, void* workspace_b) {
  if (p->norm_region != 0 && p->norm_region != 1) return MVR_NOT_SUPPORTED;
  if (p->local_size < 1) return MVR_INVALID_ARGUMENTS;
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  if (p->norm_region == 1) return within_channel(ctx, p, alpha, beta, in, x, out, y, buffer_a);
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  float* scale = static_cast<float*>(buffer_a);
  mvr_vec_fill_f32(in->count, scale, p->k);
  return mvr_lrn_across_channels_f32(MVR_FLOAT32, static_cast<int64_t>(in->dims[3]),
                                     static_cast<int64_t>(in->dims[2]),
                                     static_cast<int64_t>(in->dims[0] * in->dims[1]), x,
                                     static_cast<int64_t>(p->local_size), static_cast<float*>(workspace_b), scale, y,
                                     &alpha, &beta, p->alpha, p->beta);
}

}  // extern "C"
