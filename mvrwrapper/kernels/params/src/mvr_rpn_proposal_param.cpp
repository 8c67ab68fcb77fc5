#include "mvr_rpn_proposal_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_rpn_proposal_param_create(mvr_rpn_proposal_param** out) { return create(out); }
mvr_status mvr_rpn_proposal_param_destroy(mvr_rpn_proposal_param* p) { return destroy(p, false); }
mvr_status mvr_rpn_proposal_param_init(mvr_rpn_proposal_param* p, int32_t pre, int32_t post, float min_size,
                                       float nms) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  *p = {pre, post, min_size, nms};
  return MVR_SUCCESS;
}
mvr_status mvr_rpn_proposal_param_copy(const mvr_rpn_proposal_param* s, mvr_rpn_proposal_param* d) { return copy(s, d); }
mvr_status mvr_rpn_proposal_output_shape(const mvr_tensor_desc* in, const mvr_rpn_proposal_param* p, size_t scales,
                                         size_t ratios, size_t* ndims, size_t* dims, size_t* anchor_dims) {
  if (in == nullptr || p == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!is4d(in)) return MVR_INVALID_ARGUMENTS;
  if (ndims != nullptr) *ndims = 4;
  if (dims != nullptr && anchor_dims != nullptr) {
    const size_t proposals[4] = {1, 1, 6, static_cast<size_t>(static_cast<int64_t>(p->rpn_post_nms_top_n))};
    const size_t anchors[4] = {4, scales * ratios, 1, 1};
    write_shape(nullptr, dims, 4, proposals);
    write_shape(nullptr, anchor_dims, 4, anchors);
  }
  return MVR_SUCCESS;
}
mvr_status mvr_rpn_proposal_check(const mvr_rpn_proposal_param* p, const mvr_tensor_desc* scores,
                                  const mvr_tensor_desc* boxes, const mvr_tensor_desc* anchors,
                                  const mvr_tensor_desc* out) {
  if (p == nullptr || scores == nullptr || boxes == nullptr || anchors == nullptr || out == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!f32_or_111(scores) || !f32_or_111(boxes) || !f32_or_111(anchors)) return MVR_INVALID_ARGUMENTS;
  if (scores->data_type != out->data_type || boxes->data_type != out->data_type) return MVR_INVALID_ARGUMENTS;
  return rule(is4d(scores) && is4d(boxes) && is4d(out));
}

}  // extern "C"
