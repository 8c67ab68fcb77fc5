/*
 * Builds, compares and frees records of an array's shape, strides and sizes, with dimension 0
 * innermost and strides counted in elements. The 2-D to 4-D forms go through the packed form,
 * which derives the strides and hands them to the general init; the 1-D form fills the record
 * directly. Each init form does its checks before its first write, so a failed call leaves the
 * record as it was.
 */
#include "mvr_tensor_desc.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

mvr_status mvr_tensor_desc_create(mvr_tensor_desc** out) {
  if (out == NULL) return MVR_NULL_POINTER;
  /* Zeroed because the init functions never write the order field. */
  mvr_tensor_desc* desc = (mvr_tensor_desc*)calloc(1, sizeof(mvr_tensor_desc));
  if (desc == NULL) return MVR_FAILED_ALLOCATION;
  *out = desc;
  return MVR_SUCCESS;
}

mvr_status mvr_tensor_desc_destroy(mvr_tensor_desc* desc) {
  if (desc == NULL) return MVR_NULL_POINTER;
  free(desc);
  return MVR_SUCCESS;
}

/* Every product a description holds is checked: a wrapped count or byte size
 * would let a kernel walk far past a buffer sized from it. */
static int mul_overflows(uint64_t a, uint64_t b, uint64_t* out) {
  /* The factors are passed by value, so out may point at one of them, as the running products
     below do. */
  return __builtin_mul_overflow(a, b, out);
}

mvr_status mvr_tensor_desc_init(uint32_t data_type, uint64_t ndims, const uint64_t* dims,
                                const uint64_t* strides, mvr_tensor_desc* desc) {
  if (dims == NULL || strides == NULL || desc == NULL) return MVR_NULL_POINTER;
  if (ndims < 1 || ndims > MVR_MAX_DIMS) return MVR_MISMATCHED_DIMENSIONS;
  /* Each stride must reach past the whole dimension inside it; gaps are allowed, overlap is not.
     With dims {5, 3}, strides {1, 8} pass and {1, 4} fail, since 4 < 5. */
  for (uint64_t i = 0; i + 1 < ndims; ++i) {
    uint64_t span = 0;
    if (mul_overflows(strides[i], dims[i], &span) || strides[i + 1] < span)
      return MVR_INVALID_ARGUMENTS;
  }
  uint64_t count = 1;
  uint64_t padded = 1;
  for (uint64_t i = 0; i < ndims; ++i) {
    /* Keeps the + 3 of the rounding below from wrapping. */
    if (i == 2 && dims[i] > UINT64_MAX - 3) return MVR_INVALID_ARGUMENTS;
    /* Only dimension 2 is rounded up to a multiple of 4: dims {5, 3, 6} give count 90 and padded 5
       * 3 * 8 = 120. */
    if (mul_overflows(count, dims[i], &count) ||
        mul_overflows(padded, (i == 2) ? (dims[i] + 3) / 4 * 4 : dims[i], &padded))
      return MVR_INVALID_ARGUMENTS;
  }
  const uint64_t size = mvr_data_type_size(data_type);
  uint64_t bytes = 0, padded_bytes = 0;
  /* The outermost extent times its stride spans everything inside it, gaps included: dims {5, 3}
     with strides {1, 8} and 4-byte elements take 3 * 8 * 4 = 96 bytes. The padded size comes from
     element counts and leaves stride gaps out, here 60. */
  if (mul_overflows(dims[ndims - 1], strides[ndims - 1], &bytes) ||
      mul_overflows(bytes, size, &bytes) || mul_overflows(padded, size, &padded_bytes))
    return MVR_INVALID_ARGUMENTS;
  desc->data_type = data_type;
  desc->format = 2;
  desc->ndims = ndims;
  desc->count = count;
  desc->padded_count = padded;
  desc->bytes = bytes;
  desc->padded_bytes = padded_bytes;
  for (uint64_t i = 0; i < MVR_MAX_DIMS; ++i) {
    desc->dims[i] = i < ndims ? dims[i] : 1;
    desc->strides[i] = i < ndims ? strides[i] : strides[ndims - 1];
  }
  return MVR_SUCCESS;
}

mvr_status mvr_tensor_desc_init_packed(uint32_t data_type, uint64_t ndims, const uint64_t* dims,
                                       mvr_tensor_desc* desc) {
  if (dims == NULL || desc == NULL) return MVR_NULL_POINTER;
  if (ndims < 1 || ndims > MVR_MAX_DIMS) return MVR_MISMATCHED_DIMENSIONS;
  uint64_t strides[MVR_MAX_DIMS];
  strides[0] = 1;
  /* Running product of the inner extents: dims {2, 3, 4} give strides {1, 2, 6}. */
  for (uint64_t i = 1; i < ndims; ++i)
    if (mul_overflows(strides[i - 1], dims[i - 1], &strides[i])) return MVR_INVALID_ARGUMENTS;
  return mvr_tensor_desc_init(data_type, ndims, dims, strides, desc);
}

/* Gives what the packed form would for one dimension; without a dimension 2 the padded figures
   equal the plain ones. */
mvr_status mvr_tensor_desc_init_1d(uint32_t data_type, uint64_t n, mvr_tensor_desc* desc) {
  if (desc == NULL) return MVR_NULL_POINTER;
  const uint64_t size = mvr_data_type_size(data_type);
  uint64_t bytes = 0;
  if (mul_overflows(n, size, &bytes)) return MVR_INVALID_ARGUMENTS;
  desc->data_type = data_type;
  desc->format = 2;
  desc->count = n;
  desc->ndims = 1;
  desc->padded_count = n;
  desc->bytes = bytes;
  desc->padded_bytes = bytes;
  for (int i = 0; i < MVR_MAX_DIMS; ++i) {
    desc->dims[i] = i == 0 ? n : 1;
    desc->strides[i] = 1;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_tensor_desc_init_2d(uint32_t data_type, uint64_t d0, uint64_t d1,
                                   mvr_tensor_desc* desc) {
  if (desc == NULL) return MVR_NULL_POINTER;
  const uint64_t dims[2] = {d0, d1};
  return mvr_tensor_desc_init_packed(data_type, 2, dims, desc);
}

mvr_status mvr_tensor_desc_init_3d(uint32_t data_type, uint64_t d0, uint64_t d1, uint64_t d2,
                                   mvr_tensor_desc* desc) {
  if (desc == NULL) return MVR_NULL_POINTER;
  const uint64_t dims[3] = {d0, d1, d2};
  return mvr_tensor_desc_init_packed(data_type, 3, dims, desc);
}

mvr_status mvr_tensor_desc_init_4d(uint32_t data_type, uint64_t d0, uint64_t d1, uint64_t d2,
                                   uint64_t d3, mvr_tensor_desc* desc) {
  if (desc == NULL) return MVR_NULL_POINTER;
  const uint64_t dims[4] = {d0, d1, d2, d3};
  return mvr_tensor_desc_init_packed(data_type, 4, dims, desc);
}

/* Layout counts as well as shape, so equal dims with different strides differ. The order field is
   not compared, and two NULLs are not equal. */
int mvr_tensor_desc_equal(const mvr_tensor_desc* a, const mvr_tensor_desc* b) {
  if (a == NULL || b == NULL) return 0;
  if (a->format != b->format || a->data_type != b->data_type || a->ndims != b->ndims ||
      a->count != b->count || a->padded_count != b->padded_count)
    return 0;
  for (uint64_t i = 0; i < a->ndims && i < MVR_MAX_DIMS; ++i) {
    if (a->dims[i] != b->dims[i] || a->strides[i] != b->strides[i]) return 0;
  }
  return 1;
}

mvr_status mvr_tensor_desc_set_order(mvr_tensor_desc* desc, int order) {
  if (desc == NULL) return MVR_NULL_POINTER;
  /* Stored unchecked, and kept when the record is initialised again. */
  desc->order = (uint32_t)order;
  return MVR_SUCCESS;
}
