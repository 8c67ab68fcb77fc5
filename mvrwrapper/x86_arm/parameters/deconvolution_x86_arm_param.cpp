#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"

namespace hpc {
namespace mvrwrapper {

void DeconvolutionParameterX86_ARM::inferShapes() {
  bias.reshape(static_cast<size_t>(num_output));
  // Reserved once the shapes are accepted: a refused description reserves
  // nothing for its bias.
  DeconvolutionParameterBase::inferShapes();
  bias.allocMemory();
}

void DeconvolutionParameterX86_ARM::prepare() {
  if (group != 1)
    MVR_LOG("mvrwrapper/x86_arm/parameters/deconvolution_x86_arm_param",
            "group is not supported for x86 & arm.\n");
}

}  // namespace mvrwrapper
}  // namespace hpc
