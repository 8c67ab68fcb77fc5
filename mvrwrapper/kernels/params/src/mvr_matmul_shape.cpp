#include "mvr_matmul_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_matmul_output_shape(int32_t mode, const mvr_tensor_desc* a, const mvr_tensor_desc* b,
                                   size_t* ndims, size_t* dims) {
  if (a == nullptr || b == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t a_rows = a->dims[2], a_cols = a->dims[1], b_rows = b->dims[2], b_cols = b->dims[1];
  size_t out[4] = {1, 0, 0, 0};
  switch (mode) {
    case 1: out[1] = b_cols; out[2] = a_rows; break;
    case 2: out[1] = b_rows; out[2] = a_rows; break;
    case 3: out[1] = b_cols; out[2] = a_cols; break;
    case 4: out[1] = b_rows; out[2] = a_cols; break;
    default: return MVR_INVALID_ARGUMENTS;
  }
  out[3] = a->dims[3] > 1 ? a->dims[3] : (a->dims[3] == 1 && b->dims[3] > 1 ? b->dims[3] : a->dims[3]);
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}

mvr_status mvr_matmul_check(int32_t mode, const mvr_tensor_desc* a, const mvr_tensor_desc* b,
                            const mvr_tensor_desc* out) {
  if (a == nullptr || b == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (a->ndims != b->ndims || a->ndims != out->ndims) return MVR_INVALID_ARGUMENTS;
  if (a->dims[0] != 1 || b->dims[0] != 1) return MVR_INVALID_ARGUMENTS;
  const size_t an = a->dims[3], bn = b->dims[3], on = out->dims[3];
  const bool batch = (an == bn && bn == on) || (an == 1 && bn != 0 && on == bn) || (bn == 1 && an != 0 && on == an);
  if (!batch) return MVR_INVALID_ARGUMENTS;
  switch (mode) {
    case 1: return rule(a->dims[1] == b->dims[2]);
    case 2: return rule(a->dims[1] == b->dims[1]);
    case 3: return rule(a->dims[2] == b->dims[2]);
    case 4: return rule(a->dims[2] == b->dims[1]);
    default: return MVR_INVALID_ARGUMENTS;
  }
}

}  // extern "C"
