#include "mvr_bgemm_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

namespace {
mvr_status two_inputs(size_t count, const mvr_tensor_desc* const* inputs) {
  if (count != 2) return MVR_INVALID_ARGUMENTS;
  for (size_t k = 0; k < 2; ++k)
    if (inputs[k] == nullptr || !is4d(inputs[k]) || !general_set(inputs[k])) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}
}  // namespace

mvr_status mvr_bgemm_output_shape(size_t count, const mvr_tensor_desc* const* inputs, size_t* ndims,
                                  size_t* dims) {
  if (inputs == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const mvr_status s = two_inputs(count, inputs);
  if (s != MVR_SUCCESS) return s;
  const mvr_tensor_desc* p = inputs[0];
  const mvr_tensor_desc* q = inputs[1];
  if (p->dims[0] != q->dims[0] || p->dims[1] != q->dims[2] || p->dims[3] != q->dims[3])
    return MVR_MISMATCHED_DIMENSIONS;
  const size_t out[4] = {p->dims[0], q->dims[1], p->dims[2], p->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

mvr_status mvr_bgemm_check(size_t count, const mvr_tensor_desc* const* inputs, const mvr_tensor_desc* out) {
  if (inputs == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (count != 2) return MVR_INVALID_ARGUMENTS;
  if (!is4d(out)) return MVR_MISMATCHED_DIMENSIONS;
  return two_inputs(count, inputs);
}

}  // extern "C"
