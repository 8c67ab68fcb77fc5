/* Region-proposal parameters, output shapes and check. */
#ifndef MVR_RPN_PROPOSAL_PARAM_H
#define MVR_RPN_PROPOSAL_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_rpn_proposal_param {
  /* Limits on the number of candidate boxes before and after non-maximum suppression. The second
     also fixes the output's outermost dim: 300 gives proposals of shape (1, 1, 6, 300), however
     many boxes a run keeps. */
  int32_t rpn_pre_nms_top_n;
  int32_t rpn_post_nms_top_n;
  float rpn_min_size;
  /* By the usual meaning of non-maximum suppression, a box is dropped when its overlap with a
     better-scored one exceeds this. */
  float rpn_nms_thresh;
} mvr_rpn_proposal_param;

mvr_status mvr_rpn_proposal_param_create(mvr_rpn_proposal_param** out);
mvr_status mvr_rpn_proposal_param_destroy(mvr_rpn_proposal_param* param);
mvr_status mvr_rpn_proposal_param_init(mvr_rpn_proposal_param* param, int32_t rpn_pre_nms_top_n,
                                       int32_t rpn_post_nms_top_n, float rpn_min_size, float rpn_nms_thresh);
mvr_status mvr_rpn_proposal_param_copy(const mvr_rpn_proposal_param* src, mvr_rpn_proposal_param* dst);
/* Proposals (1, 1, 6, post_nms_top_n) and anchors (4, scales * ratios, 1, 1);
 * both lists are written only when both pointers are given. */
mvr_status mvr_rpn_proposal_output_shape(const mvr_tensor_desc* input, const mvr_rpn_proposal_param* param,
                                         size_t anchor_scale_count, size_t anchor_ratio_count, size_t* ndims,
                                         size_t* dims, size_t* anchor_dims);
/* Parameters come first here, whereas mvr_rpn_proposal_output_shape takes the input descriptor
   first. The anchors passed in correspond to that call's second list: 3 scales and 3 ratios give
   (4, 9, 1, 1). */
mvr_status mvr_rpn_proposal_check(const mvr_rpn_proposal_param* param, const mvr_tensor_desc* scores,
                                  const mvr_tensor_desc* boxes, const mvr_tensor_desc* anchors,
                                  const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
