#include "mvr_permute_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_permute_output_shape(size_t count, const size_t* order, const mvr_tensor_desc* in,
                                    size_t* ndims, size_t* dims) {
  if (order == nullptr || in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  if (count != in->ndims || count > MVR_MAX_DIMS) return MVR_INVALID_ARGUMENTS;
  size_t out[MVR_MAX_DIMS];
  for (size_t i = 0; i < count; ++i) {
    if (order[i] >= count) return MVR_INVALID_ARGUMENTS;
    out[i] = in->dims[order[i]];
  }
  write_shape(ndims, dims, count, out);
  return MVR_SUCCESS;
}

mvr_status mvr_permute_check(size_t count, const size_t* order, const mvr_tensor_desc* in,
                             const mvr_tensor_desc* out) {
  if (order == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!float_set(in) || out->data_type != in->data_type) return MVR_INVALID_ARGUMENTS;
  if (in->ndims != out->ndims || in->ndims != count || in->count != out->count || count > MVR_MAX_DIMS)
    return MVR_INVALID_ARGUMENTS;
  bool seen[MVR_MAX_DIMS] = {false, false, false, false, false, false};
  for (size_t i = 0; i < count; ++i) {
    if (order[i] >= count || seen[order[i]]) return MVR_INVALID_ARGUMENTS;
    seen[order[i]] = true;
    if (out->dims[i] != in->dims[order[i]]) return MVR_INVALID_ARGUMENTS;
  }
  return MVR_SUCCESS;
}

}  // extern "C"
