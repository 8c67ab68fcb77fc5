#include "mvr_reflection_pad_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_reflection_pad_param_create(mvr_reflection_pad_param** out) { return create(out); }
mvr_status mvr_reflection_pad_param_destroy(mvr_reflection_pad_param* p) { return destroy(p, false); }
mvr_status mvr_reflection_pad_param_init(mvr_reflection_pad_param* p, int32_t pad_w, int32_t pad_h) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {pad_w, pad_h};
  return MVR_SUCCESS;
}
mvr_status mvr_reflection_pad_param_get(const mvr_reflection_pad_param* p, int32_t* pad_w, int32_t* pad_h) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(pad_w, p->pad_w);
  put(pad_h, p->pad_h);
  return MVR_SUCCESS;
}
mvr_status mvr_reflection_pad_param_copy(const mvr_reflection_pad_param* s, mvr_reflection_pad_param* d) {
  return copy(s, d);
}
mvr_status mvr_reflection_pad_output_shape(const mvr_reflection_pad_param* p, const mvr_tensor_desc* in,
                                           size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t out[4] = {static_cast<size_t>(static_cast<int64_t>(in->dims[0]) + 2 * p->pad_w),
                         static_cast<size_t>(static_cast<int64_t>(in->dims[1]) + 2 * p->pad_h), in->dims[2],
                         in->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_reflection_pad_check(const mvr_reflection_pad_param* p, const mvr_tensor_desc* in,
                                    const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (in->data_type != out->data_type || in->ndims != out->ndims || !float_set(in)) return MVR_INVALID_ARGUMENTS;
  const int64_t ow = static_cast<int64_t>(out->dims[0]), oh = static_cast<int64_t>(out->dims[1]);
  return rule(static_cast<int64_t>(in->dims[0]) == ow - 2 * p->pad_w &&
              static_cast<int64_t>(in->dims[1]) == oh - 2 * p->pad_h && in->dims[2] == out->dims[2] &&
              in->dims[3] == out->dims[3]);
}

}  // extern "C"
