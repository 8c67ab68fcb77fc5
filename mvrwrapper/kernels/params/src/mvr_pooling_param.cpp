#include <cmath>

#include "mvr_param_util.h"
#include "mvr_pooling_param.h"

using namespace mvr_param;

namespace {

// One pooled extent: q = (in + 2 pad - kernel) / stride in single precision,
// ceiling or floor plus one, then one window less when the last window would
// start in the padding only.
int64_t pooled(uint64_t in, uint64_t pad, uint64_t kernel, uint64_t stride, bool ceil_mode) {
  const int32_t numerator = static_cast<int32_t>(static_cast<uint32_t>(in + 2 * pad - kernel));
  const float q = static_cast<float>(numerator) / static_cast<float>(static_cast<int32_t>(stride));
  int64_t out = static_cast<int64_t>(ceil_mode ? std::ceil(q) : std::floor(q)) + 1;
  if (pad != 0 && (out - 1) * static_cast<int64_t>(stride) >= static_cast<int64_t>(in + pad)) --out;
  return out;
}

mvr_status pooled_shape(size_t spatial, size_t kw, size_t kh, size_t pw, size_t ph, size_t sw, size_t sh,
                        bool ceil_mode, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (in->ndims != spatial + 2 || in->ndims > MVR_MAX_DIMS) return MVR_INVALID_ARGUMENTS;
  // A zero stride has no extent (and would divide by zero).
  if (sw == 0 || sh == 0 || static_cast<int32_t>(sw) <= 0 || static_cast<int32_t>(sh) <= 0)
    return MVR_INVALID_ARGUMENTS;
  const int64_t w = pooled(in->dims[0], pw, kw, sw, ceil_mode);
  const int64_t h = pooled(in->dims[1], ph, kh, sh, ceil_mode);
  if (w <= 0 || h <= 0) return MVR_INVALID_ARGUMENTS;
  size_t out[MVR_MAX_DIMS];
  for (size_t i = 0; i < in->ndims; ++i) out[i] = in->dims[i];
  out[0] = static_cast<size_t>(w);
  out[1] = static_cast<size_t>(h);
  write_shape(ndims, dims, in->ndims, out);
  return MVR_SUCCESS;
}

template <class P>
mvr_status store_arrays(P* p, size_t count, const size_t* kernels, const size_t* pads, const size_t* strides) {
  if (p == nullptr || kernels == nullptr || pads == nullptr || strides == nullptr) return MVR_INVALID_ARGUMENTS;
  if (count != 1 && count != 2) return MVR_INVALID_ARGUMENTS;
  p->num_spatial_dims = count;
  p->kernel_w = kernels[0];
  p->pad_w = pads[0];
  p->stride_w = strides[0];
  if (count == 2) {
    p->kernel_h = kernels[1];
    p->pad_h = pads[1];
    p->stride_h = strides[1];
  }
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

mvr_status mvr_pooling_param_create(mvr_pooling_param** out) { return create(out); }
mvr_status mvr_pooling_param_destroy(mvr_pooling_param* p) { return destroy(p, true); }

mvr_status mvr_pooling_param_init(mvr_pooling_param* p, int32_t method, size_t kernel_h, size_t kernel_w,
                                  size_t pad_h, size_t pad_w, size_t stride_h, size_t stride_w,
                                  uint8_t ceil_mode) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->num_spatial_dims = 2;
  p->pool_method = method;
  p->kernel_h = kernel_h;
  p->kernel_w = kernel_w;
  p->pad_h = pad_h;
  p->pad_w = pad_w;
  p->stride_h = stride_h;
  p->stride_w = stride_w;
  p->ceil_mode = ceil_mode;
  return MVR_SUCCESS;
}

mvr_status mvr_pooling_param_init_ceil(mvr_pooling_param* p, int32_t method, size_t kernel_h,
                                       size_t kernel_w, size_t pad_h, size_t pad_w, size_t stride_h,
                                       size_t stride_w) {
  return mvr_pooling_param_init(p, method, kernel_h, kernel_w, pad_h, pad_w, stride_h, stride_w, 1);
}

mvr_status mvr_pooling_param_init_arrays(mvr_pooling_param* p, int32_t method, size_t count,
                                         const size_t* kernels, const size_t* pads, const size_t* strides,
                                         uint8_t ceil_mode) {
  const mvr_status s = store_arrays(p, count, kernels, pads, strides);
  if (s != MVR_SUCCESS) return s;
  p->pool_method = method;
  p->ceil_mode = ceil_mode;
  return MVR_SUCCESS;
}

mvr_status mvr_pooling_param_get_sizes(const mvr_pooling_param* p, int32_t* method, size_t* kernel_h,
                                       size_t* kernel_w, size_t* pad_h, size_t* pad_w, size_t* stride_h,
                                       size_t* stride_w) {
  if (p == nullptr || p->num_spatial_dims != 2) return MVR_INVALID_ARGUMENTS;
  put(method, p->pool_method);
  put(kernel_h, p->kernel_h);
  put(kernel_w, p->kernel_w);
  put(pad_h, p->pad_h);
  put(pad_w, p->pad_w);
  put(stride_h, p->stride_h);
  put(stride_w, p->stride_w);
  return MVR_SUCCESS;
}

mvr_status mvr_pooling_param_get(const mvr_pooling_param* p, int32_t* method, size_t* kernel_h,
                                 size_t* kernel_w, size_t* pad_h, size_t* pad_w, size_t* stride_h,
                                 size_t* stride_w, uint8_t* ceil_mode) {
  const mvr_status s = mvr_pooling_param_get_sizes(p, method, kernel_h, kernel_w, pad_h, pad_w, stride_h, stride_w);
  if (s == MVR_SUCCESS) put(ceil_mode, p->ceil_mode);
  return s;
}

mvr_status mvr_pooling_param_get_arrays(const mvr_pooling_param* p, int32_t* method, size_t* count,
                                        size_t* kernels, size_t* pads, size_t* strides, uint8_t* ceil_mode) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(method, p->pool_method);
  put(count, p->num_spatial_dims);
  put(ceil_mode, p->ceil_mode);
  const size_t k[2] = {p->kernel_w, p->kernel_h}, pd[2] = {p->pad_w, p->pad_h}, st[2] = {p->stride_w, p->stride_h};
  for (size_t i = 0; i < p->num_spatial_dims && i < 2; ++i) {
    if (kernels != nullptr) kernels[i] = k[i];
    if (pads != nullptr) pads[i] = pd[i];
    if (strides != nullptr) strides[i] = st[i];
  }
  return MVR_SUCCESS;
}

mvr_status mvr_pooling_param_copy(const mvr_pooling_param* src, mvr_pooling_param* dst) { return copy(src, dst); }

mvr_status mvr_pooling_output_shape(const mvr_pooling_param* p, const mvr_tensor_desc* in, size_t* ndims,
                                    size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  return pooled_shape(p->num_spatial_dims, p->kernel_w, p->kernel_h, p->pad_w, p->pad_h, p->stride_w,
                      p->stride_h, p->ceil_mode != 0, in, ndims, dims);
}

mvr_status mvr_pooling_check(const mvr_pooling_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (in->data_type != out->data_type || in->ndims != out->ndims) return MVR_INVALID_ARGUMENTS;
  if (in->dims[2] != out->dims[2] || in->dims[3] != out->dims[3]) return MVR_INVALID_ARGUMENTS;
  if (p->pool_method < 0 || p->pool_method > 2) return MVR_INVALID_ARGUMENTS;
  return rule(p->kernel_w != 0 && p->kernel_h != 0 && p->stride_w != 0 && p->stride_h != 0);
}

mvr_status mvr_pooling_specific_param_create(mvr_pooling_specific_param** out) { return create(out); }
mvr_status mvr_pooling_specific_param_destroy(mvr_pooling_specific_param* p) { return destroy(p, true); }

mvr_status mvr_pooling_specific_param_init(mvr_pooling_specific_param* p, const size_t* input_dims,
                                           int32_t method, size_t output_w, size_t output_h) {
  if (p == nullptr || input_dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const uint64_t W = input_dims[0], H = input_dims[1];
  p->kernel_w = p->stride_w = output_w == 0 ? 0 : (W + output_w - 1) / output_w;
  p->kernel_h = p->stride_h = output_h == 0 ? 0 : (H + output_h - 1) / output_h;
  p->pad_w = (output_w * p->kernel_w - W + 1) >> 1;
  p->pad_h = (output_h * p->kernel_h - H + 1) >> 1;
  p->num_spatial_dims = 2;
  p->pool_method = method;
  p->output_w = output_w;
  p->output_h = output_h;
  return MVR_SUCCESS;
}

mvr_status mvr_pooling_specific_param_init_arrays(mvr_pooling_specific_param* p, int32_t method, size_t count,
                                                  const size_t* kernels, const size_t* pads,
                                                  const size_t* strides, size_t output_w, size_t output_h) {
  const mvr_status s = store_arrays(p, count, kernels, pads, strides);
  if (s != MVR_SUCCESS) return s;
  p->pool_method = method;
  p->output_w = output_w;
  p->output_h = output_h;
  return MVR_SUCCESS;
}

mvr_status mvr_pooling_specific_param_copy(const mvr_pooling_specific_param* src, mvr_pooling_specific_param* dst) {
  return copy(src, dst);
}

mvr_status mvr_pooling_specific_output_shape(const mvr_pooling_specific_param* p, const mvr_tensor_desc* in,
                                             size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  return pooled_shape(p->num_spatial_dims, p->kernel_w, p->kernel_h, p->pad_w, p->pad_h, p->stride_w,
                      p->stride_h, true, in, ndims, dims);
}

mvr_status mvr_pooling_specific_check(const mvr_pooling_specific_param* p, const mvr_tensor_desc* in,
                                      const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (in->data_type != out->data_type || in->ndims != out->ndims) return MVR_INVALID_ARGUMENTS;
  if (in->dims[2] != out->dims[2] || in->dims[3] != out->dims[3]) return MVR_INVALID_ARGUMENTS;
  if (p->pool_method < 0 || p->pool_method >= 2) return MVR_INVALID_ARGUMENTS;
  if (p->kernel_w == 0 || p->kernel_h == 0 || p->stride_w == 0 || p->stride_h == 0 || p->output_w == 0 ||
      p->output_h == 0)
    return MVR_INVALID_ARGUMENTS;
  return rule(p->pad_w < p->kernel_w && p->pad_h < p->kernel_h);
}

}  // extern "C"
