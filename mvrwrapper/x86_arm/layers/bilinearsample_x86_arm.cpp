/*
 * Samples an image at the positions given by a grid, through the mvr_bilinear_sample kernel. The
 * kernel takes no workspace, so check() just has it validate the shapes, and createExecutor()
 * stores the descriptors and data pointers for forward().
 */
#include "mvrwrapper/x86_arm/layers/bilinearsample_x86_arm.h"

#include "mvr_op_interp.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kBilinearsampleX86ArmUnit = "mvrwrapper/x86_arm/layers/bilinearsample_x86_arm";
}  // namespace

void BilinearSampleExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kBilinearsampleX86ArmUnit, mvr_bilinear_sample_forward(context, gridDesc, grid, imageDesc, image, topDesc, topData));
}

void BilinearSampleX86_ARM::check() {
  MVR_CHECK_STATUS(kBilinearsampleX86ArmUnit, mvr_bilinear_sample_forward_check(param->context, &bottoms[0]->desc, &bottoms[1]->desc,
                                                            &tops[0]->desc));
}

Executor* BilinearSampleX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<BilinearSampleExecutorX86_ARM>(existing);
  e->context = param->context;
  // The grid is input 0 and the image input 1; check() and forward() pass them to the kernel in
  // this order too.
  e->gridDesc = &bottoms[0]->desc;
  e->grid = floatData(bottoms[0]);
  e->imageDesc = &bottoms[1]->desc;
  e->image = floatData(bottoms[1]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
