#include "mvr_concat_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_concat_output_shape(size_t axis, size_t count, const mvr_tensor_desc* const* inputs,
                                   size_t* ndims, size_t* dims) {
  if (inputs == nullptr || ndims == nullptr || dims == nullptr || count == 0 || inputs[0] == nullptr)
    return MVR_INVALID_ARGUMENTS;
  const mvr_tensor_desc* first = inputs[0];
  if (axis >= MVR_MAX_DIMS) return MVR_INVALID_ARGUMENTS;
  size_t out[MVR_MAX_DIMS];
  for (size_t i = 0; i < MVR_MAX_DIMS; ++i) out[i] = first->dims[i];
  for (size_t k = 1; k < count; ++k) {
    if (inputs[k] == nullptr) return MVR_INVALID_ARGUMENTS;
    for (size_t i = 0; i < first->ndims && i < MVR_MAX_DIMS; ++i) {
      if (i == axis) continue;
      if (inputs[k]->dims[i] != first->dims[i]) return MVR_MISMATCHED_DIMENSIONS;
    }
    out[axis] += inputs[k]->dims[axis];
  }
  write_shape(ndims, dims, first->ndims, out);
  return MVR_SUCCESS;
}

mvr_status mvr_concat_check(size_t axis, size_t count, const mvr_tensor_desc* const* inputs,
                            const mvr_tensor_desc* out) {
  if (inputs == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (axis > 3) return MVR_INVALID_ARGUMENTS;
  if (!is4d(out)) return MVR_MISMATCHED_DIMENSIONS;
  for (size_t k = 0; k < count; ++k) {
    if (inputs[k] == nullptr || !is4d(inputs[k]) || !general_set(inputs[k])) return MVR_INVALID_ARGUMENTS;
  }
  return MVR_SUCCESS;
}

}  // extern "C"
