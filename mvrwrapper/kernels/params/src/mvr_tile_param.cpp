/*
 * Keeps an axis and a repeat count, and derives or verifies the shape of a tensor repeated along
 * that axis. The axis indexes the stored dims directly, so 0 is the innermost.
 */
#include "mvr_tile_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_tile_param_create(mvr_tile_param** out) {
  mvr_tile_param* p;
  const mvr_status s = create(out, &p);
  // Defaults to doubling dim 2; written only on success, since p has no value of its own before
  // create fills it.
  if (s == MVR_SUCCESS) *p = {2, 2};
  return s;
}
mvr_status mvr_tile_param_destroy(mvr_tile_param* p) { return destroy(p, false); }
mvr_status mvr_tile_param_init(mvr_tile_param* p, size_t axis, size_t tiles) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {axis, tiles};
  return MVR_SUCCESS;
}
mvr_status mvr_tile_param_copy(const mvr_tile_param* s, mvr_tile_param* d) { return copy(s, d); }
mvr_status mvr_tile_output_shape(const mvr_tile_param* p, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->axis >= MVR_MAX_DIMS) return MVR_INVALID_ARGUMENTS;
  size_t out[MVR_MAX_DIMS];
  for (size_t i = 0; i < MVR_MAX_DIMS; ++i) out[i] = in->dims[i];
  out[p->axis] *= p->tiles;
  write_shape(ndims, dims, in->ndims, out);
  return MVR_SUCCESS;
}
mvr_status mvr_tile_check(const mvr_tile_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  // Stricter than the shape function, which takes axes up to 5 and a zero repeat count.
  if (!byte_or_float_set(in) || out->data_type != in->data_type || p->axis > 3 || p->tiles == 0)
    return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(out)) return MVR_INVALID_ARGUMENTS;
  for (size_t i = 0; i < 4; ++i) {
    // Axis 2 with 2 tiles turns 8, 8, 3, 1 into 8, 8, 6, 1; other dims must match exactly.
    const size_t want = i == p->axis ? p->tiles * in->dims[i] : in->dims[i];
    if (out->dims[i] != want) return MVR_INVALID_ARGUMENTS;
  }
  return MVR_SUCCESS;
}

}  // extern "C"
