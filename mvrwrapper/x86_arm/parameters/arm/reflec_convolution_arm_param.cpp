// The reflection-padded convolution: the algorithm choice, conversion and
// executor of the plain one, over the reflection-padding kernel entries.
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// PENDING: the reflection-padding kernels (mvr_conv2d_reflect_check_algorithm
// and mvr_conv2d_reflect_forward) are not in the kernel library yet. Until
// they are, these stand-ins refuse every algorithm, so such a layer loads
// and shapes but its forward fails with check_error instead of running a
// zero-padded convolution. Replace both with the kernel library's entries.
mvr_status reflectCheckPending(const mvr_kernel_context*, const mvr_tensor_desc*,
                               const mvr_tensor_desc*, const mvr_tensor_desc*,
                               const mvr_conv_param*, const int32_t*, int64_t*) {
  return MVR_NOT_SUPPORTED;
}

mvr_status reflectForwardPending(const mvr_kernel_context*, const mvr_tensor_desc*, const float*,
                                 const mvr_tensor_desc*, const float*, const mvr_tensor_desc*,
                                 const float*, const mvr_conv_param*, int32_t, void*, const float*,
                                 const mvr_tensor_desc*, float*) {
  return MVR_NOT_IMPLEMENTED;
}

}  // namespace

const ConvKernels& reflectConvKernels() {
  static const ConvKernels k{&reflectCheckPending, &reflectForwardPending,
                             "mvrwrapper/x86_arm/parameters/arm/reflec_convolution_arm_param",
                             "mvrwrapper/x86_arm/layers/arm/reflec_convolution_arm"};
  return k;
}

}  // namespace mvrwrapper
}  // namespace hpc
