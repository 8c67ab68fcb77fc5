/*
 * Computes the dims of each slice when a tensor is cut along one axis, either at given points or
 * into equal parts; all other dims are copied unchanged.
 */
#include "mvr_slice_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_slice_output_shape(size_t axis, size_t count, size_t point_count, const size_t* points,
                                  const mvr_tensor_desc* in, size_t* ndims, size_t (*out_dims)[4]) {
  if (in == nullptr || ndims == nullptr || out_dims == nullptr || (point_count > 0 && points == nullptr))
    return MVR_INVALID_ARGUMENTS;
  if (axis >= in->ndims || in->ndims - 1 - axis >= 4) return MVR_INVALID_ARGUMENTS;
  // The axis counts from the outermost dim while dims are stored innermost first: axis 1 of a 4-D
  // tensor gives d = 2.
  const size_t d = in->ndims - 1 - axis;
  const size_t extent = in->dims[d];
  if (point_count > 0) {
    if (count != point_count + 1) return MVR_INVALID_ARGUMENTS;
  } else if (count == 0 || extent % count != 0) {
    return MVR_MISMATCHED_DIMENSIONS;
  }
  for (size_t j = 0; j < count; ++j) {
    for (int i = 0; i < 4; ++i) out_dims[j][i] = in->dims[i];
    if (point_count == 0) {
      out_dims[j][d] = extent / count;
    } else {
      const size_t begin = j == 0 ? 0 : points[j - 1];
      // Extent 10 with points 3 and 7 gives 3, 4, 3.
      const size_t end = j == point_count ? extent : points[j];
      out_dims[j][d] = end - begin;
    }
  }
  *ndims = in->ndims;
  return MVR_SUCCESS;
}

}  // extern "C"
