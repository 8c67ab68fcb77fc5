#include "mvr_conv_ext_param.h"

#include <cstring>

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_conv_ext_param_create(mvr_conv_ext_param** out) { return create(out); }
mvr_status mvr_conv_ext_param_destroy(mvr_conv_ext_param* p) { return destroy(p, false); }

mvr_status mvr_conv_ext_param_set_main(mvr_conv_ext_param* p, uintptr_t handle, const size_t* sizes) {
  if (p == nullptr || sizes == nullptr) return MVR_INVALID_ARGUMENTS;
  p->main_handle = handle;
  std::memcpy(p->main_sizes, sizes, sizeof(p->main_sizes));
  return MVR_SUCCESS;
}

mvr_status mvr_conv_ext_param_set_block2(mvr_conv_ext_param* p, const size_t* sizes) {
  if (p == nullptr || sizes == nullptr) return MVR_INVALID_ARGUMENTS;
  std::memcpy(p->block2, sizes, sizeof(p->block2));
  return MVR_SUCCESS;
}

mvr_status mvr_conv_ext_param_set_scale(mvr_conv_ext_param* p, int32_t value, float scale) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->scale_int = value;
  p->scale_value = scale;
  return MVR_SUCCESS;
}

mvr_status mvr_conv_ext_param_set_block4(mvr_conv_ext_param* p, size_t size) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->block4 = size;
  return MVR_SUCCESS;
}

mvr_status mvr_conv_ext_param_set_block5(mvr_conv_ext_param* p, const size_t* sizes) {
  if (p == nullptr || sizes == nullptr) return MVR_INVALID_ARGUMENTS;
  std::memcpy(p->block5, sizes, sizeof(p->block5));
  return MVR_SUCCESS;
}

mvr_status mvr_conv_ext_param_set_block6(mvr_conv_ext_param* p, uint8_t flag_a, int32_t value, uint8_t flag_b,
                                         float scale, size_t size_a, size_t size_b) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->block6_flag_a = flag_a;
  p->block6_int = value;
  p->block6_flag_b = flag_b;
  p->block6_value = scale;
  p->block6_sizes[0] = size_a;
  p->block6_sizes[1] = size_b;
  return MVR_SUCCESS;
}

}  // extern "C"
