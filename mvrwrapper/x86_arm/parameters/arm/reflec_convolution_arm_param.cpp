// The reflection-padded convolution: the algorithm choice, conversion and
// executor of the plain one, over the reflection-padding kernel entries.
#include "mvr_conv2d_reflect.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"

namespace hpc {
namespace mvrwrapper {

const ConvKernels& reflectConvKernels() {
  static const ConvKernels k{&mvr_conv2d_reflect_check_algorithm, &mvr_conv2d_reflect_forward,
                             "mvrwrapper/x86_arm/parameters/arm/reflec_convolution_arm_param",
                             "mvrwrapper/x86_arm/layers/arm/reflec_convolution_arm"};
  return k;
}

}  // namespace mvrwrapper
}  // namespace hpc
