/*
 * Holds the scale, mode and channel order of a subpixel rearrangement, and derives or verifies the
 * shapes it produces. Mode 1 divides dims 0 and 1 by the scale and multiplies dim 2 by its square;
 * mode 0 does the reverse. The shape function rounds divisions down, whereas the check accepts
 * exact multiples only.
 */
#include "mvr_subpixel_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_subpixel_param_create(mvr_subpixel_param** out) { return create(out); }
mvr_status mvr_subpixel_param_destroy(mvr_subpixel_param* p) { return destroy(p, true); }
mvr_status mvr_subpixel_param_init_down(mvr_subpixel_param* p, int32_t mode, size_t scale) {
  // Only the scale is validated here; a mode other than 0 or 1 is stored and refused later by the
  // shape function and the check.
  if (p == nullptr || scale == 0) return MVR_INVALID_ARGUMENTS;
  *p = {scale, mode, 0};
  return MVR_SUCCESS;
}
mvr_status mvr_subpixel_param_init_up(mvr_subpixel_param* p, int32_t mode, int32_t order, size_t scale) {
  if (p == nullptr || scale == 0) return MVR_INVALID_ARGUMENTS;
  *p = {scale, mode, order};
  return MVR_SUCCESS;
}
mvr_status mvr_subpixel_param_get(const mvr_subpixel_param* p, int32_t* mode, int32_t* order, size_t* scale) {
  if (p == nullptr || mode == nullptr || scale == nullptr) return MVR_INVALID_ARGUMENTS;
  *mode = p->subpixel_mode;
  // The order takes no part in the null test above, unlike mode and scale, which are written
  // directly.
  put(order, p->channel_order);
  *scale = p->scale;
  return MVR_SUCCESS;
}
mvr_status mvr_subpixel_param_get_pair(const mvr_subpixel_param* p, int32_t* mode, size_t* scale) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(mode, p->subpixel_mode);
  put(scale, p->scale);
  return MVR_SUCCESS;
}
mvr_status mvr_subpixel_param_copy(const mvr_subpixel_param* s, mvr_subpixel_param* d) { return copy(s, d); }
mvr_status mvr_subpixel_output_shape(const mvr_subpixel_param* p, const mvr_tensor_desc* in, size_t* ndims,
                                     size_t* dims) {
  if (p == nullptr || in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t s = p->scale;
  // Create sets no scale itself, so a record may arrive here without an init; the divisions below
  // need a nonzero value.
  if (s == 0) return MVR_INVALID_ARGUMENTS;
  // Computed dims keep their low 32 bits, cut after the full-width arithmetic; dim 3 is passed on
  // whole.
  const auto t32 = [](uint64_t v) { return static_cast<size_t>(static_cast<uint32_t>(v)); };
  size_t out[4];
  if (p->subpixel_mode == 1) {
    // With scale 2, dims 8, 6, 3 become 4, 3, 12.
    out[0] = t32(in->dims[0] / s);
    out[1] = t32(in->dims[1] / s);
    out[2] = t32(in->dims[2] * s * s);
  } else if (p->subpixel_mode == 0) {
    out[0] = t32(in->dims[0] * s);
    out[1] = t32(in->dims[1] * s);
    out[2] = t32(in->dims[2] / (s * s));
  } else {
    return MVR_INVALID_ARGUMENTS;
  }
  out[3] = in->dims[3];
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_subpixel_check(const mvr_subpixel_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(out) || in->dims[0] == 0 || in->dims[1] == 0 || in->dims[3] != out->dims[3])
    return MVR_INVALID_ARGUMENTS;
  if (!byte_or_float_set(in) || out->data_type != in->data_type) return MVR_INVALID_ARGUMENTS;
  const size_t s = p->scale;
  // Multiplying back exposes remainders: width 7 at scale 2 yields 3 from the shape function, but
  // 2 * 3 is not 7, so the pair is refused.
  if (p->subpixel_mode == 1)
    return rule(in->dims[0] == s * out->dims[0] && in->dims[1] == s * out->dims[1] && out->dims[2] == s * s * in->dims[2]);
  if (p->subpixel_mode == 0)
    return rule(out->dims[0] == s * in->dims[0] && out->dims[1] == s * in->dims[1] && in->dims[2] == s * s * out->dims[2]);
  return MVR_INVALID_ARGUMENTS;
}

}  // extern "C"
