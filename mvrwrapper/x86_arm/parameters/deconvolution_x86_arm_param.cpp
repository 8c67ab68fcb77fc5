#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"

namespace hpc {
namespace mvrwrapper {

void DeconvolutionParameterX86_ARM::inferShapes() {
  bias.reshape(static_cast<size_t>(num_output));
  bias.allocMemory();
  DeconvolutionParameterBase::inferShapes();
}

void DeconvolutionParameterX86_ARM::prepare() {
  if (group != 1)
    MVR_LOG("mvrwrapper/x86_arm/parameters/deconvolution_x86_arm_param",
            "group is not supported for x86 & arm.\n");
}

}  // namespace mvrwrapper
}  // namespace hpc
