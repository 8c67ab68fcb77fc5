#include "mvr_reshape_shape.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_reshape_output_shape(int32_t axis, int32_t axis_count, size_t shape_count,
                                    const int32_t* shape, const mvr_tensor_desc* in, size_t* ndims,
                                    size_t* dims) {
  if (in == nullptr || ndims == nullptr || dims == nullptr || (shape_count > 0 && shape == nullptr))
    return MVR_INVALID_ARGUMENTS;
  const int n = 4;
  int64_t e[4];
  for (int j = 0; j < n; ++j) e[j] = static_cast<int64_t>(in->dims[n - 1 - j]);
  const int start = axis < 0 ? axis + n : axis;
  const int end = axis_count == -1 ? n : start + axis_count;
  // Positions outside the input's outer-first list cannot be kept or copied.
  if (start < 0 || start > n || end < start || end > n) return MVR_INVALID_ARGUMENTS;
  int inferred = -1;
  int64_t constant = 1;
  for (size_t i = 0; i < shape_count; ++i) {
    if (shape[i] == -1) {
      if (inferred >= 0) return MVR_INVALID_ARGUMENTS;
      inferred = static_cast<int>(i);
    } else if (shape[i] > 0) {
      constant *= shape[i];
    } else if (shape[i] < 0) {
      return MVR_INVALID_ARGUMENTS;
    }
  }
  int64_t list[4] = {1, 1, 1, 1};
  int64_t copied = 1;
  int pos = 0;
  for (int j = 0; j < start && pos < n; ++j) list[pos++] = e[j];
  for (size_t i = 0; i < shape_count; ++i) {
    int64_t v = shape[i];
    if (v == 0) {
      if (start + static_cast<int64_t>(i) >= n) return MVR_INVALID_ARGUMENTS;
      v = e[start + i];
      copied *= v;
    }
    if (pos < n) list[pos] = v;
    ++pos;
  }
  for (int j = end; j < n; ++j, ++pos)
    if (pos < n) list[pos] = e[j];
  if (inferred >= 0 && start + inferred < n) {
    int64_t outer = 1, inner = 1;
    for (int j = 0; j < start; ++j) outer *= e[j];
    for (int j = end; j < n; ++j) inner *= e[j];
    const int32_t divisor = static_cast<int32_t>(constant * outer * inner * copied);
    const int32_t total = static_cast<int32_t>(in->count);
    list[start + inferred] = divisor == 0 ? 0 : total / divisor;
  }
  *ndims = n;
  for (int j = 0; j < n; ++j) dims[n - 1 - j] = static_cast<size_t>(list[j]);
  return MVR_SUCCESS;
}

}  // extern "C"
