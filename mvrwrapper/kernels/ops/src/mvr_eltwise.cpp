#include "mvr_op_eltwise.h"
#include "mvr_op_split.h"
#include "mvr_vec_math.h"

namespace {

struct TaskRecord {
  const float* const* inputs;
  const float* coefficients;
  float* out;
  int64_t first, end;
};

}  // namespace

extern "C" {

mvr_status mvr_unsupported(void) { return MVR_NOT_SUPPORTED; }

mvr_status mvr_eltwise_workspace_size(const mvr_kernel_context* ctx, int32_t operation, const void*,
                                      const mvr_tensor_desc* output, const void*, size_t* bytes) {
  if (ctx == nullptr || output == nullptr || bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  if (output->data_type == MVR_UINT8) return MVR_NOT_SUPPORTED;
  size_t size = operation == MVR_ELTWISE_MAX ? 4 * output->count : 0;
  if (ctx->threads >= 2) size += sizeof(TaskRecord) * static_cast<size_t>(ctx->threads);
  *bytes = size;
  return MVR_SUCCESS;
}

mvr_status mvr_eltwise_forward(const mvr_kernel_context* ctx, int32_t operation, int32_t count,
                               const float* coefficients, const float* alpha_ptr, const mvr_tensor_desc* output,
                               const float* const* inputs, const float* beta_ptr, const void*, float* out, void*) {
  const int threads = ctx == nullptr ? 1 : ctx->threads;
  if (threads < 1) return MVR_INVALID_ARGUMENTS;
  if (threads >= 2) {
    if (output->data_type == MVR_FLOAT16) return MVR_NOT_IMPLEMENTED;
    if (output->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
    if (operation < 0 || operation > 2) return MVR_NOT_IMPLEMENTED;
  } else {
    if (operation < 0 || operation > 2) return MVR_NOT_IMPLEMENTED;
    if (output->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  }
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  const bool plain = alpha == 1.0f && beta == 0.0f;
  const int k = count < 0 ? 0 : count;
  const auto body = [=](int64_t first, int64_t end) {
    switch (operation) {
      case MVR_ELTWISE_MAX:
        if (plain) mvr_eltwise_max_f32(k, first, end, inputs, out);
        else mvr_eltwise_max_axpby_f32(k, first, end, inputs, out, alpha, beta);
        break;
      case MVR_ELTWISE_SUM:
        if (plain) mvr_eltwise_sum_f32(k, first, end, inputs, out, coefficients);
        else mvr_eltwise_sum_axpby_f32(k, first, end, inputs, out, coefficients, alpha, beta);
        break;
      default:
        if (plain) mvr_eltwise_prod_f32(k, first, end, inputs, out);
        else mvr_eltwise_prod_axpby_f32(k, first, end, inputs, out, alpha, beta);
        break;
    }
  };
  return mvr_ops::run_split(ctx, static_cast<int64_t>(output->count), body);
}

}  // extern "C"
