#include "mvr_bt_cost_volume_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_bt_cost_volume_param_create(mvr_bt_cost_volume_param** out) {
  mvr_bt_cost_volume_param* p;
  const mvr_status s = create(out, &p);
  if (s == MVR_SUCCESS) *p = {0, 0, 1, 1, 0, 1.0f, 0.0f, 0};
  return s;
}
mvr_status mvr_bt_cost_volume_param_destroy(mvr_bt_cost_volume_param* p) { return destroy(p, false); }
mvr_status mvr_bt_cost_volume_param_init(mvr_bt_cost_volume_param* p, int32_t min_disparity, int32_t disparity_num,
                                         int32_t step_w, int32_t step_h, int32_t bt_reserved, int32_t type) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->min_disparity = min_disparity;
  p->disparity_num = disparity_num;
  p->step_w = step_w;
  p->step_h = step_h;
  p->bt_reserved = bt_reserved;
  p->cost_domain_type = type;
  static const float kWeights[3][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.25f}};
  if (type < 0 || type > 2) return MVR_INVALID_ARGUMENTS;
  p->sobel_weight = kWeights[type][0];
  p->image_weight = kWeights[type][1];
  return MVR_SUCCESS;
}
mvr_status mvr_bt_cost_volume_param_get(const mvr_bt_cost_volume_param* p, int32_t* min_disparity,
                                        int32_t* disparity_num, int32_t* step_w, int32_t* step_h,
                                        int32_t* bt_reserved, int32_t* type) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(min_disparity, p->min_disparity);
  put(disparity_num, p->disparity_num);
  put(step_w, p->step_w);
  put(step_h, p->step_h);
  put(bt_reserved, p->bt_reserved);
  put(type, p->cost_domain_type);
  return MVR_SUCCESS;
}
mvr_status mvr_bt_cost_volume_param_copy(const mvr_bt_cost_volume_param* s, mvr_bt_cost_volume_param* d) {
  return copy(s, d);
}
mvr_status mvr_bt_cost_volume_output_shape(const mvr_bt_cost_volume_param* p, const mvr_tensor_desc* in,
                                           size_t* ndims, size_t* dims) {
  if (p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  const auto up = [](uint64_t v, int32_t step) -> size_t {
    return step == 0 ? 0 : static_cast<size_t>((v + static_cast<uint64_t>(step) - 1) / static_cast<uint64_t>(step));
  };
  const size_t out[4] = {up(in->dims[0], p->step_w), up(in->dims[1], p->step_h),
                         static_cast<size_t>(p->disparity_num), in->dims[3]};
  write_shape(ndims, dims, 4, out);
  return MVR_SUCCESS;
}
mvr_status mvr_bt_cost_volume_check(const mvr_bt_cost_volume_param* p, const mvr_tensor_desc* in,
                                    const mvr_tensor_desc* out) {
  if (p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return rule(float_set(in) && is4d(in) && is4d(out) && in->dims[3] == out->dims[3] &&
              (in->dims[2] == 1 || in->dims[2] == 3));
}

}  // extern "C"
