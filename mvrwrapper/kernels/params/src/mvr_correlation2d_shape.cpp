#include "mvr_correlation2d_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_correlation2d_output_shape(const mvr_tensor_desc* f, const mvr_tensor_desc* k, size_t* ndims,
                                          size_t* dims, size_t groups) {
  if (f == nullptr || k == nullptr || ndims == nullptr) return MVR_INVALID_ARGUMENTS;
  *ndims = 4;
  if (dims == nullptr) return MVR_INVALID_ARGUMENTS;
  if (k->dims[3] == 0 || f->dims[2] == 0 || f->dims[3] % k->dims[3] != 0 || k->dims[2] % f->dims[2] != 0)
    return MVR_INVALID_ARGUMENTS;
  const int32_t w = static_cast<int32_t>(f->dims[0]) - static_cast<int32_t>(k->dims[0]) + 1;
  const int32_t h = static_cast<int32_t>(f->dims[1]) - static_cast<int32_t>(k->dims[1]) + 1;
  const size_t out[4] = {static_cast<size_t>(static_cast<int64_t>(w)), static_cast<size_t>(static_cast<int64_t>(h)),
                         groups * (k->dims[2] / f->dims[2]), f->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

mvr_status mvr_correlation2d_check(const mvr_tensor_desc* f, const mvr_tensor_desc* k, const mvr_tensor_desc* out,
                                   size_t groups) {
  if (f == nullptr || k == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (f->data_type != out->data_type || f->ndims != out->ndims || f->dims[3] != out->dims[3])
    return MVR_INVALID_ARGUMENTS;
  const size_t expected_c = groups == 0 ? 0 : f->dims[2] * out->dims[2] / groups;
  if (k->dims[2] != expected_c) return MVR_INVALID_ARGUMENTS;
  return rule(out->dims[1] == f->dims[1] - k->dims[1] + 1 && out->dims[0] == f->dims[0] - k->dims[0] + 1);
}

}  // extern "C"
