#include "mvr_local_conv_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_local_conv_param_create(mvr_local_conv_param** out) { return create(out); }
mvr_status mvr_local_conv_param_destroy(mvr_local_conv_param* p) { return destroy(p, false); }
mvr_status mvr_local_conv_param_init(mvr_local_conv_param* p, uint8_t bias, size_t kernel_size, size_t stride_1,
                                     size_t stride_2, size_t pad) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {bias, kernel_size, stride_1, stride_2, pad};
  return MVR_SUCCESS;
}
mvr_status mvr_local_conv_param_get(const mvr_local_conv_param* p, uint8_t* bias, size_t* kernel_size,
                                    size_t* stride_1, size_t* stride_2, size_t* pad) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(bias, p->bias);
  put(kernel_size, p->kernel_size);
  put(stride_1, p->stride_1);
  put(stride_2, p->stride_2);
  put(pad, p->pad);
  return MVR_SUCCESS;
}
mvr_status mvr_local_conv_param_copy(const mvr_local_conv_param* s, mvr_local_conv_param* d) { return copy(s, d); }
mvr_status mvr_local_conv_output_shape(const mvr_local_conv_param* p, const mvr_tensor_desc* in,
                                       const mvr_tensor_desc* w, size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr || w == nullptr || ndims == nullptr || dims == nullptr)
    return MVR_INVALID_ARGUMENTS;
  write_shape(ndims, dims, 4, in->dims);
  return MVR_SUCCESS;
}
mvr_status mvr_local_conv_check(const mvr_local_conv_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(same_shape(in, out));
}

}  // extern "C"
