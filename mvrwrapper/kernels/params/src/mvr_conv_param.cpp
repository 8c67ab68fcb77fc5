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

// Output extent of one spatial axis: the numerator is formed in 32-bit signed
// arithmetic, widened with its sign and divided as unsigned 64-bit.
uint64_t conv_extent(uint64_t in, uint64_t pad, uint64_t k, uint64_t dilation, uint64_t stride, uint64_t step) {
  const uint64_t effective = k + (dilation - 1) * (k - 1);
  const int32_t numerator = static_cast<int32_t>(static_cast<uint32_t>(in + 2 * pad - effective));
  const uint64_t widened = static_cast<uint64_t>(static_cast<int64_t>(numerator));
  return step * (widened / stride) + 1;
}

mvr_status conv_shape(const mvr_conv_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* w,
                      size_t* ndims, size_t* dims, uint64_t group_factor) {
  if (p == nullptr || in == nullptr || w == nullptr) return MVR_INVALID_ARGUMENTS;
  // A zero stride would divide by zero; the check refuses it later anyway.
  if (p->stride_w == 0 || p->stride_h == 0) return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {
      conv_extent(in->dims[0], p->pad_w, w->dims[0], p->dilation_w, p->stride_w, p->output_step_w),
      conv_extent(in->dims[1], p->pad_h, w->dims[1], p->dilation_h, p->stride_h, p->output_step_h),
      w->dims[3] * group_factor, in->dims[3]};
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
  const auto extent = [](uint64_t in_size, uint64_t adj, uint64_t k, uint64_t dilation, uint64_t stride,
                         uint64_t pad) {
    const uint64_t v = adj + (k - 1) * dilation + stride * (in_size - 1) - 2 * pad + 1;
    return static_cast<size_t>(static_cast<uint32_t>(v));  // truncated to 32 bits
  };
  const size_t out[4] = {extent(in->dims[0], adj_w, w->dims[0], p->dilation_w, p->stride_w, p->pad_w),
                         extent(in->dims[1], adj_h, w->dims[1], p->dilation_h, p->stride_h, p->pad_h),
                         w->dims[2], in->dims[3]};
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
