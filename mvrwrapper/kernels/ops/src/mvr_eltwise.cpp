#include <algorithm>

#include "mvr_exp.h"
#include "mvr_op_eltwise.h"
#include "mvr_op_relu.h"
#include "mvr_op_split.h"
#include "mvr_vec_math.h"

namespace {

struct TaskRecord {
  const float* const* inputs;
  const float* coefficients;
  float* out;
  int64_t first, end;
};

// Values per block of the two-pass rectified form: its inputs and output stay
// in the first-level cache between the passes.
constexpr int64_t kRectifyBlock = 2048;

mvr_status forward(const mvr_kernel_context* ctx, int32_t operation, int32_t count, const float* coefficients,
                   const float* alpha_ptr, const mvr_tensor_desc* output, const float* const* inputs,
                   const float* beta_ptr, float* out, bool rectify, const float* slopes = nullptr) {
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
  const auto combine = [=](int64_t first, int64_t end) {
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
  const int64_t n = static_cast<int64_t>(output->count);
  if (!rectify) return mvr_ops::run_split(ctx, n, combine);
  // Per channel: the values of one image's channel c are
  // [(i C + c) P, (i C + c + 1) P) with P values a plane.
  const int64_t plane = static_cast<int64_t>(output->dims[0]) * static_cast<int64_t>(output->dims[1]);
  const int64_t channels = static_cast<int64_t>(output->dims[2]);
  if (slopes != nullptr && (plane < 1 || channels < 1)) return n == 0 ? MVR_SUCCESS : MVR_INVALID_ARGUMENTS;
  // A plain sum is rectified in registers before it is stored (one pass
  // over the output, not three); what is left of a range or plane, fewer than
  // eight values, takes the two passes below.
  const bool fused = operation == MVR_ELTWISE_SUM && plain;
  if (slopes == nullptr)
    return mvr_ops::run_split(ctx, n, [=](int64_t first, int64_t end) {
      const int64_t rest =
          fused ? mvr_eltwise_sum_rectify8_f32(k, first, end, inputs, out, coefficients, nullptr) : first;
      for (int64_t b = rest; b < end; b += kRectifyBlock) {
        const int64_t e = std::min(end, b + kRectifyBlock);
        combine(b, e);
        mvr_relu_f32(out + b, static_cast<size_t>(e - b), out + b);
      }
    });
  // The parametric form costs more work a value than reading it from the
  // second-level cache: block by block, the two passes no longer overlap that
  // work with the reads, and a whole range at a time is faster.
  return mvr_ops::run_split(ctx, n, [=](int64_t first, int64_t end) {
    if (!fused) combine(first, end);
    for (int64_t i = first; i < end;) {
      const int64_t row = i / plane, stop = std::min(end, (row + 1) * plane);
      const float* slope = slopes + row % channels;
      int64_t rest = i;
      if (fused) {
        rest = mvr_eltwise_sum_rectify8_f32(k, i, stop, inputs, out, coefficients, slope);
        combine(rest, stop);
      }
      mvr_prelu_f32(0, static_cast<int>(stop - rest), 1, 1, out + rest, 0, slope, 0, out + rest);
      i = stop;
    }
  });
}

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
  return forward(ctx, operation, count, coefficients, alpha_ptr, output, inputs, beta_ptr, out, false);
}

mvr_status mvr_eltwise_relu_forward(const mvr_kernel_context* ctx, int32_t operation, int32_t count,
                                    const float* coefficients, const float* alpha_ptr, const mvr_tensor_desc* output,
                                    const float* const* inputs, const float* beta_ptr, const void*, float* out,
                                    void*) {
  return forward(ctx, operation, count, coefficients, alpha_ptr, output, inputs, beta_ptr, out, true);
}

mvr_status mvr_eltwise_prelu_forward(const mvr_kernel_context* ctx, int32_t operation, int32_t count,
                                     const float* coefficients, const float* alpha_ptr, const mvr_tensor_desc* output,
                                     const float* const* inputs, const float* beta_ptr, const float* slopes, float* out,
                                     void*) {
  if (slopes == nullptr) return MVR_INVALID_ARGUMENTS;
  return forward(ctx, operation, count, coefficients, alpha_ptr, output, inputs, beta_ptr, out, true, slopes);
}

}  // extern "C"
