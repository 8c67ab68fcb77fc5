/* The kernel library as the inference engine sees it: runtime, then for each
 * operator its parameter object, shape query and check, and its kernels. */
#ifndef MVR_KERNELS_H
#define MVR_KERNELS_H

/* Runtime: status codes, data types, memory, pools, context, descriptors,
 * conversions and vector math. */
#include "mvr_convert.h"
#include "mvr_data_type.h"
#include "mvr_exp.h"
#include "mvr_kernel_context.h"
#include "mvr_memory.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_thread_pool.h"
#include "mvr_timer.h"
#include "mvr_vec_math.h"

/* Element-wise arithmetic. */
#include "mvr_op_eltwise.h"
#include "mvr_power_param.h"
#include "mvr_op_power.h"
#include "mvr_op_scale.h"
#include "mvr_op_axpy.h"
#include "mvr_op_get_sum.h"
#include "mvr_exp_param.h"
#include "mvr_op_exp.h"
#include "mvr_log_param.h"
#include "mvr_op_log.h"
#include "mvr_abs_shape.h"
#include "mvr_op_abs.h"
#include "mvr_op_pad_planes.h"

/* Activations. */
#include "mvr_prelu_shape.h"
#include "mvr_op_relu.h"
#include "mvr_op_relu6.h"
#include "mvr_op_hswish.h"
#include "mvr_op_sigmoid.h"
#include "mvr_op_tanh.h"
#include "mvr_clip_shape.h"
#include "mvr_op_clip.h"

/* Pooling, normalisation and tensor rearrangement. */
#include "mvr_op_pooling.h"
#include "mvr_op_lrn.h"
#include "mvr_op_softmax.h"
#include "mvr_op_rearrange.h"

/* Resampling, warps and bilateral grids. */
#include "mvr_op_interp.h"
#include "mvr_op_absa.h"
#include "mvr_op_warp.h"
#include "mvr_op_local_conv.h"

/* Matrix helpers, products and layers built on the matrix product. */
#include "mvr_op3_matrix.h"
#include "mvr_op3_im2col.h"
#include "mvr_op3_fc.h"
#include "mvr_op3_batchnorm.h"
#include "mvr_op3_deconv.h"
#include "mvr_op3_recurrent.h"

/* Detection, sequence decoding and region operators. */
#include "mvr_op3_detection.h"
#include "mvr_op3_ctc.h"
#include "mvr_op3_roi.h"

/* Convolution. */
#include "mvr_conv2d.h"

/* Correlation and stereo cost. */
#include "mvr_op3_correlation.h"
#include "mvr_op3_bt_cost_volume.h"

/* Operators whose kernels live beside these (parameter objects, shape queries
 * and checks). */
#include "mvr_params.h"

#endif
