#include "mvr_interp_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_interp_param_create(mvr_interp_param** out) { return create(out); }
mvr_status mvr_interp_param_destroy(mvr_interp_param* p) { return destroy(p, true); }
mvr_status mvr_interp_param_init(mvr_interp_param* p, int32_t type, size_t zoom, size_t shrink, size_t width,
                                 size_t height, size_t pad_beg, size_t pad_end, uint8_t align_corners) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  if (pad_beg != 0 || pad_end != 0 || type < 0 || type > 2) return MVR_INVALID_ARGUMENTS;
  if ((type == 2 && shrink == 0) || (type == 1 && zoom == 0) || (type == 0 && (width == 0 || height == 0)))
    return MVR_INVALID_ARGUMENTS;
  *p = {zoom, shrink, width, height, pad_beg, pad_end, align_corners, type};
  return MVR_SUCCESS;
}
mvr_status mvr_interp_param_get(const mvr_interp_param* p, int32_t* type, size_t* zoom, size_t* shrink, size_t* width,
                                size_t* height, size_t* pad_beg, size_t* pad_end, uint8_t* align_corners) {
  if (p == nullptr || type == nullptr || zoom == nullptr || shrink == nullptr || width == nullptr ||
      height == nullptr || pad_beg == nullptr || pad_end == nullptr || align_corners == nullptr)
    return MVR_INVALID_ARGUMENTS;
  *type = p->interp_type;
  *zoom = p->zoom_factor;
  *shrink = p->shrink_factor;
  *width = p->width;
  *height = p->height;
  *pad_beg = p->pad_beg;
  *pad_end = p->pad_end;
  *align_corners = p->align_corners;
  return MVR_SUCCESS;
}
mvr_status mvr_interp_param_copy(const mvr_interp_param* s, mvr_interp_param* d) { return copy(s, d); }
mvr_status mvr_interp_output_shape(const mvr_interp_param* p, const mvr_tensor_desc* in, size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  const size_t pad = p->pad_beg + p->pad_end;
  const size_t h = in->dims[1] + pad, w = in->dims[0] + pad;
  size_t out[4] = {0, 0, in->dims[2], in->dims[3]};
  switch (p->interp_type) {
    case 2:
      if (p->shrink_factor == 0) return MVR_INVALID_ARGUMENTS;
      out[0] = (w - 1) / p->shrink_factor + 1;
      out[1] = (h - 1) / p->shrink_factor + 1;
      break;
    case 1: {
      const size_t z = p->zoom_factor;
      out[0] = w + (z - 1) * (w - 1);
      out[1] = h + (h - 1) * (z - 1);
      break;
    }
    case 0:
      out[0] = p->width;
      out[1] = p->height;
      break;
    default:
      return MVR_INVALID_ARGUMENTS;
  }
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_interp_check(const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!is4d(in) || !is4d(out) || in->dims[0] == 0 || in->dims[1] == 0) return MVR_INVALID_ARGUMENTS;
  if (in->dims[2] != out->dims[2] || in->dims[3] != out->dims[3]) return MVR_INVALID_ARGUMENTS;
  return rule(byte_or_float_set(in) && out->data_type == in->data_type);
}

}  // extern "C"
