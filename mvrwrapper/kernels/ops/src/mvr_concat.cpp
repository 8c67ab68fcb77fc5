// Concat, Crop and Slice: runs of whole rows or slices moved between tensors.
// Without blending the runs are byte copies, so NaN payloads survive.
#include <algorithm>
#include <cstring>

#include "mvr_op_rearrange.h"
#include "mvr_op_split.h"
#include "mvr_vec_math.h"

namespace {

void move_run(size_t n, const float* src, float* dst, bool plain, float alpha, float beta) {
  if (n == 0) return;  // an empty tensor's pointers may be null
  if (plain) std::memcpy(dst, src, n * sizeof(float));
  else mvr_vec_axpby_f32(n, src, dst, alpha, beta);
}

}  // namespace

extern "C" {

mvr_status mvr_concat_forward(const mvr_kernel_context* ctx, size_t axis, const float* alpha_ptr, size_t count,
                              const mvr_tensor_desc* const* inputs, const float* const* data, const float* beta_ptr,
                              const mvr_tensor_desc* output, float* y) {
  if (count == 0) return MVR_SUCCESS;
  if (inputs[0]->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  if (axis > 3) return MVR_INVALID_ARGUMENTS;
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  const bool plain = alpha == 1.0f && beta == 0.0f;
  uint64_t inner = 1, outer = 1;
  for (size_t i = 0; i < axis; ++i) inner *= inputs[0]->dims[i];
  for (size_t i = axis + 1; i < 4; ++i) outer *= inputs[0]->dims[i];
  const uint64_t d_out = output->dims[axis];
  // The units are the inputs' elements one after another, so a channel
  // concat of one image (a single run per input) still spreads over the
  // pool: each thread copies the stretch the same thread index tends to have
  // written in the layers before, instead of the calling thread pulling every
  // input out of the other cores' caches.
  uint64_t units = 0;
  for (size_t j = 0; j < count; ++j) units += outer * inputs[j]->dims[axis] * inner;
  auto body = [&](int64_t u0, int64_t u1) {
    uint64_t base = 0, g = 0;
    for (size_t j = 0; j < count && base < static_cast<uint64_t>(u1); ++j) {
      const uint64_t run = inputs[j]->dims[axis] * inner, size = outer * run;
      const uint64_t a = std::max(base, static_cast<uint64_t>(u0)) - base;
      const uint64_t b = std::min(base + size, static_cast<uint64_t>(u1)) - base;
      // [a, b) of input j, cut at its runs.
      for (uint64_t k = a; k < b;) {
        const uint64_t o = k / run, stop = std::min(b, (o + 1) * run);
        move_run(stop - k, data[j] + k, y + (o * d_out + g) * inner + (k - o * run), plain, alpha, beta);
        k = stop;
      }
      base += size;
      g += inputs[j]->dims[axis];
    }
  };
  return mvr_ops::run_split(ctx, static_cast<int64_t>(units), body);
}

mvr_status mvr_crop_forward_check(const mvr_kernel_context* ctx, const mvr_crop_param* p, const mvr_tensor_desc* in,
                                  const mvr_tensor_desc* out) {
  if (ctx == nullptr || p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return in->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_crop_forward(const mvr_kernel_context* ctx, const mvr_crop_param* p, const float* alpha_ptr,
                            const mvr_tensor_desc* in, const float* x, const float* beta_ptr,
                            const mvr_tensor_desc* out, float* y) {
  if (ctx == nullptr || p == nullptr || in == nullptr || x == nullptr || out == nullptr || y == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (p->crop_type != 0 || in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const uint64_t W = in->dims[0], H = in->dims[1];
  if (p->crop_h > H || p->crop_w > W) return MVR_INVALID_ARGUMENTS;
  const uint64_t top = (H - p->crop_h) / 2, left = (W - p->crop_w) / 2;
  const uint64_t oW = out->dims[0], oH = out->dims[1], oC = out->dims[2], oN = out->dims[3];
  if (top + oH > H || left + oW > W) return MVR_INVALID_ARGUMENTS;
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  const bool plain = alpha == 1.0f && beta == 0.0f;
  for (uint64_t n = 0; n < oN; ++n)
    for (uint64_t c = 0; c < oC; ++c)
      for (uint64_t r = 0; r < oH; ++r)
        move_run(oW, x + ((n * oC + c) * H + top + r) * W + left, y + ((n * oC + c) * oH + r) * oW, plain, alpha,
                 beta);
  return MVR_SUCCESS;
}

mvr_status mvr_slice_forward(const mvr_kernel_context*, size_t axis, size_t count, const mvr_tensor_desc* in,
                             const void* x, const mvr_tensor_desc* const* outputs, void* const* data) {
  const uint64_t nd = in->ndims;
  if (nd < 1 || nd > MVR_MAX_DIMS || axis >= nd) return MVR_INVALID_ARGUMENTS;
  const uint64_t k = nd - 1 - axis;
  uint64_t inner = 1, outer = 1;
  for (uint64_t i = 0; i < k; ++i) inner *= in->dims[i];
  for (uint64_t i = k + 1; i < nd; ++i) outer *= in->dims[i];
  // The outputs together must fit in the input along the axis, else the
  // later ones would read past its end.
  uint64_t total = 0;
  for (size_t j = 0; j < count; ++j) total += outputs[j]->dims[k];
  if (total > in->dims[k]) return MVR_MISMATCHED_DIMENSIONS;
  const uint64_t e = mvr_data_type_size(in->data_type);
  const unsigned char* src = static_cast<const unsigned char*>(x);
  uint64_t g = 0;
  for (size_t j = 0; j < count; ++j) {
    const uint64_t dj = outputs[j]->dims[k], run = dj * inner * e;
    unsigned char* dst = static_cast<unsigned char*>(data[j]);
    for (uint64_t o = 0; o < outer; ++o)
      if (run != 0) std::memcpy(dst + o * run, src + (o * in->dims[k] + g) * inner * e, run);
    g += dj;
  }
  return MVR_SUCCESS;
}

}  // extern "C"
