#include "mvr_bilinear_sample_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_bilinear_sample_output_shape(int32_t, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (in == nullptr) return MVR_INVALID_ARGUMENTS;
  write_shape(ndims, dims, in->ndims, in->dims);
  return MVR_SUCCESS;
}

mvr_status mvr_bilinear_sample_check(const mvr_tensor_desc* grid, const mvr_tensor_desc* in,
                                     const mvr_tensor_desc* out) {
  if (grid == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!float_set(in) || grid->data_type != in->data_type || out->data_type != in->data_type)
    return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(out) || !is4d(grid) || !same_dims4(in, out)) return MVR_INVALID_ARGUMENTS;
  // The forward reads a row and a column plane per image item.
  return rule(in->dims[0] == grid->dims[0] && in->dims[1] == grid->dims[1] && grid->dims[2] == 2 &&
              grid->dims[3] == in->dims[3]);
}

}  // extern "C"
