#include "mvr_conv_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

namespace {

void set_common(mvr_conv_param* p, size_t pad_h, size_t pad_w, size_t stride_h, size_t stride_w,
                size_t group, int32_t kind, uint8_t flag) {
  p->num_spatial_dims = 2;
  p->pad_h = pad_h;
  p->pad_w = pad_w;
  p->stride_h = stride_h;
  p->stride_w = stride_w;
  p->group = group;
  p->conv_kind = kind;
  p->output_step_w = 1;
  p->output_step_h = 1;
  p->conv_flag = flag;
}

// Output extent of one convolution axis in 64 bits; false when a term
// overflows, the kernel is empty or the dilated kernel does not fit the
// padded input (a network description can ask for any of these).
bool conv_extent(uint64_t in, uint64_t pad, uint64_t k, uint64_t dilation, uint64_t stride,
                 uint64_t step, size_t* out) {
  uint64_t span, padded, steps, extent;
  if (k == 0 || stride == 0 || __builtin_mul_overflow(k - 1, dilation, &span) ||
      __builtin_add_overflow(span, 1, &span) || __builtin_mul_overflow(pad, 2, &padded) ||
      __builtin_add_overflow(in, padded, &padded) || padded < span ||
      __builtin_mul_overflow(step, (padded - span) / stride, &steps) ||
      __builtin_add_overflow(steps, 1, &extent))
    return false;
  *out = extent;
  return true;
}

// Output extent of one deconvolution axis in 64 bits; false when a term
// overflows or the padding leaves no output.
bool deconv_extent(uint64_t in, uint64_t adj, uint64_t k, uint64_t dilation, uint64_t stride,
                   uint64_t pad, size_t* out) {
  uint64_t span, spread, total, cut;
  if (in == 0 || k == 0 || __builtin_mul_overflow(k - 1, dilation, &span) ||
      __builtin_mul_overflow(in - 1, stride, &spread) ||
      __builtin_add_overflow(span, spread, &total) || __builtin_add_overflow(total, adj, &total) ||
      __builtin_add_overflow(total, 1, &total) || __builtin_mul_overflow(pad, 2, &cut) ||
      total <= cut)
    return false;
  *out = total - cut;
  return true;
}

mvr_status conv_shape(const mvr_conv_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* w,
                      size_t* ndims, size_t* dims, uint64_t group_factor) {
  if (p == nullptr || in == nullptr || w == nullptr) return MVR_INVALID_ARGUMENTS;
  size_t out[4] = {0, 0, 0, in->dims[3]};
  if (!conv_extent(in->dims[0], p->pad_w, w->dims[0], p->dilation_w, p->stride_w, p->output_step_w,
                   &out[0]) ||
      !conv_extent(in->dims[1], p->pad_h, w->dims[1], p->dilation_h, p->stride_h, p->output_step_h,
                   &out[1]) ||
      __builtin_mul_overflow(w->dims[3], group_factor, &out[2]))
    return MVR_INVALID_ARGUMENTS;
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

mvr_status mvr_conv_param_create(mvr_conv_param** out) {
  mvr_conv_param* p;
  const mvr_status s = create(out, &p);
  if (s == MVR_SUCCESS) {
    p->num_spatial_dims = 0;
    p->dilation_w = 1;
    p->dilation_h = 1;
    p->group = 1;
    p->conv_flag = 0;
  }
  return s;
}

mvr_status mvr_conv_param_destroy(mvr_conv_param* param) { return destroy(param, false); }

mvr_status mvr_conv_param_init(mvr_conv_param* p, size_t pad_h, size_t pad_w, size_t stride_h,
                               size_t stride_w, size_t group, int32_t conv_kind) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  set_common(p, pad_h, pad_w, stride_h, stride_w, group, conv_kind, 0);
  p->dilation_h = 1;
  p->dilation_w = 1;
  return MVR_SUCCESS;
}

mvr_status mvr_conv_param_init_dilated(mvr_conv_param* p, size_t pad_h, size_t pad_w,
                                       size_t stride_h, size_t stride_w, size_t dilation_h,
                                       size_t dilation_w, size_t group, int32_t conv_kind) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  set_common(p, pad_h, pad_w, stride_h, stride_w, group, conv_kind, 0);
  p->dilation_h = dilation_h;
  p->dilation_w = dilation_w;
  return MVR_SUCCESS;
}

mvr_status mvr_conv_param_init_flag(mvr_conv_param* p, size_t pad_h, size_t pad_w, size_t stride_h,
                                    size_t stride_w, size_t group, int32_t conv_kind,
                                    uint8_t conv_flag) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  set_common(p, pad_h, pad_w, stride_h, stride_w, group, conv_kind, conv_flag);
  p->dilation_h = 1;
  p->dilation_w = 1;
  return MVR_SUCCESS;
}

mvr_status mvr_conv_param_get(const mvr_conv_param* p, size_t* pad_h, size_t* pad_w,
                              size_t* stride_h, size_t* stride_w, size_t* group, int32_t* conv_kind) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(conv_kind, p->conv_kind);
  if (p->num_spatial_dims != 2) return MVR_INVALID_ARGUMENTS;
  put(pad_h, p->pad_h);
  put(pad_w, p->pad_w);
  put(stride_h, p->stride_h);
  put(stride_w, p->stride_w);
  put(group, p->group);
  return MVR_SUCCESS;
}

mvr_status mvr_conv_param_get_dilated(const mvr_conv_param* p, size_t* pad_h, size_t* pad_w,
                                      size_t* stride_h, size_t* stride_w, size_t* dilation_h,
                                      size_t* dilation_w, size_t* group, int32_t* conv_kind) {
  const mvr_status s = mvr_conv_param_get(p, pad_h, pad_w, stride_h, stride_w, group, conv_kind);
  if (s != MVR_SUCCESS) return s;
  put(dilation_h, p->dilation_h);
  put(dilation_w, p->dilation_w);
  return MVR_SUCCESS;
}

mvr_status mvr_conv_param_get_flag(const mvr_conv_param* p, size_t* pad_h, size_t* pad_w,
                                   size_t* stride_h, size_t* stride_w, size_t* group,
                                   uint8_t* conv_flag, int32_t* conv_kind) {
  const mvr_status s = mvr_conv_param_get(p, pad_h, pad_w, stride_h, stride_w, group, conv_kind);
  if (s != MVR_SUCCESS) return s;
  put(conv_flag, p->conv_flag);
  return MVR_SUCCESS;
}

mvr_status mvr_conv_param_copy(const mvr_conv_param* src, mvr_conv_param* dst) {
  if (src == nullptr || dst == nullptr || src->num_spatial_dims != 2) return MVR_INVALID_ARGUMENTS;
  *dst = *src;
  dst->output_step_w = 1;
  dst->output_step_h = 1;
  dst->conv_flag = 0;
  return MVR_SUCCESS;
}

mvr_status mvr_conv_output_shape(const mvr_conv_param* p, const mvr_tensor_desc* in,
                                 const mvr_tensor_desc* w, size_t* ndims, size_t* dims) {
  return conv_shape(p, in, w, ndims, dims, 1);
}

mvr_status mvr_conv_output_shape_grouped(const mvr_conv_param* p, const mvr_tensor_desc* in,
                                         const mvr_tensor_desc* w, size_t* ndims, size_t* dims) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  return conv_shape(p, in, w, ndims, dims, p->group);
}

mvr_status mvr_conv_check(const mvr_conv_param* p, const mvr_tensor_desc* in,
                          const mvr_tensor_desc* w, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || w == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->conv_kind < 0 || p->conv_kind > 2) return MVR_INVALID_ARGUMENTS;
  if (p->conv_kind == 1 && p->dilation_w * p->dilation_h != 1) return MVR_INVALID_ARGUMENTS;
  if (!byte_or_float_set(in) && in->data_type != 11) return MVR_INVALID_ARGUMENTS;
  if (w->data_type != in->data_type || out->data_type != in->data_type) return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(w) || !is4d(out)) return MVR_INVALID_ARGUMENTS;
  if (p->stride_w == 0 || p->stride_h == 0 || p->dilation_w == 0 || p->dilation_h == 0 || p->group == 0)
    return MVR_INVALID_ARGUMENTS;
  if (in->dims[0] + 2 * p->pad_w < w->dims[0] || in->dims[1] + 2 * p->pad_h < w->dims[1])
    return MVR_INVALID_ARGUMENTS;
  if (in->dims[2] != w->dims[2] * p->group || in->dims[3] != out->dims[3] || w->dims[3] != out->dims[2])
    return MVR_INVALID_ARGUMENTS;
  return rule(w->dims[3] % p->group == 0);
}

mvr_status mvr_deconv_output_shape(const mvr_conv_param* p, const mvr_tensor_desc* in,
                                   const mvr_tensor_desc* w, size_t adj_h, size_t adj_w,
                                   size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr || w == nullptr) return MVR_INVALID_ARGUMENTS;
  size_t out[4] = {0, 0, w->dims[2], in->dims[3]};
  if (!deconv_extent(in->dims[0], adj_w, w->dims[0], p->dilation_w, p->stride_w, p->pad_w,
                     &out[0]) ||
      !deconv_extent(in->dims[1], adj_h, w->dims[1], p->dilation_h, p->stride_h, p->pad_h,
                     &out[1]))
    return MVR_INVALID_ARGUMENTS;
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

mvr_status mvr_deconv_output_shape_plain(const mvr_conv_param* p, const mvr_tensor_desc* in,
                                         const mvr_tensor_desc* w, size_t* ndims, size_t* dims) {
  return mvr_deconv_output_shape(p, in, w, 0, 0, ndims, dims);
}

mvr_status mvr_deconv_check(const mvr_conv_param* p, const mvr_tensor_desc* in,
                            const mvr_tensor_desc* w, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || w == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->conv_kind < 0 || p->conv_kind > 2) return MVR_INVALID_ARGUMENTS;
  if (in->data_type != w->data_type) return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(w) || !is4d(out)) return MVR_INVALID_ARGUMENTS;
  if (in->dims[3] != out->dims[3] || w->dims[2] != out->dims[2]) return MVR_INVALID_ARGUMENTS;
  if (p->stride_w == 0 || p->stride_h == 0 || p->group == 0) return MVR_INVALID_ARGUMENTS;
  if (in->dims[2] != w->dims[3] * p->group) return MVR_INVALID_ARGUMENTS;
  return rule(w->dims[2] % p->group == 0);
}

}  // extern "C"
