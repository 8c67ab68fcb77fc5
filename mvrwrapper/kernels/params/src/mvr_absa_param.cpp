/*
 * Holds one integer setting, depth_d, and validates the image and output descriptors that go with
 * it. The object is created, filled by init and then passed to the shape and check calls, which
 * test it for null but do not read depth_d.
 */
#include "mvr_absa_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_absa_param_create(mvr_absa_param** out) { return create(out); }
mvr_status mvr_absa_param_destroy(mvr_absa_param* p) { return destroy(p, true); }
mvr_status mvr_absa_param_init(mvr_absa_param* p, int32_t depth_d) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->depth_d = depth_d;
  return MVR_SUCCESS;
}
mvr_status mvr_absa_param_get(const mvr_absa_param* p, int32_t* depth_d) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(depth_d, p->depth_d);
  return MVR_SUCCESS;
}
mvr_status mvr_absa_param_copy(const mvr_absa_param* s, mvr_absa_param* d) { return copy(s, d); }
mvr_status mvr_absa_output_shape(const mvr_absa_param* p, const mvr_tensor_desc* image, size_t* ndims, size_t* dims) {
  if (p == nullptr || image == nullptr || ndims == nullptr || dims == nullptr) return MVR_INVALID_ARGUMENTS;
  // The output takes the image's own four dims, innermost first.
  write_shape(ndims, dims, 4, image->dims);
  return MVR_SUCCESS;
}
mvr_status mvr_absa_check(const mvr_absa_param* p, const mvr_tensor_desc* image, const mvr_tensor_desc* out) {
  if (p == nullptr || image == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  // The && chain tests both ranks first, so the dims are compared only for 4-D tensors.
  return rule(is4d(image) && is4d(out) && same_dims4(image, out) &&
              (image->data_type == MVR_FLOAT32 || image->data_type == MVR_FLOAT16));
}

}  // extern "C"
