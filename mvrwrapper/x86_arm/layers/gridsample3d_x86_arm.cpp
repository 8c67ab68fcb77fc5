#include "mvrwrapper/x86_arm/layers/gridsample3d_x86_arm.h"

#include "mvr_op_interp.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kGridsample3dX86ArmUnit = "mvrwrapper/x86_arm/layers/gridsample3d_x86_arm";
}  // namespace

void GridSample3DExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kGridsample3dX86ArmUnit, mvr_grid_sample3d_forward(context, volume, grid, padding_mode, align_corners,
                                                    output_channel, volumeDesc, gridDesc, topData));
}

void GridSample3DX86_ARM::check() {
  const Tensor& volume = *bottoms[0];
  const Tensor& grid = *bottoms[1];
  const auto* p = static_cast<const GridSample3DParameterBase*>(param);
  if (volume.dataType() != FLOAT16 && volume.dataType() != FLOAT32)
    throwCheckError(kGridsample3dX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  // The kernel reads grid item n for volume item n and writes the planes of
  // output_channel channels.
  if (p->output_channel < 1 || grid.dim(0) != 3 || grid.dim(3) < volume.dim(3) ||
      grid.dataType() != volume.dataType())
    throwCheckError(kGridsample3dX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
}

Executor* GridSample3DX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const GridSample3DParameterBase*>(param);
  auto* e = reuseExecutor<GridSample3DExecutorX86_ARM>(existing);
  e->context = p->context;
  e->padding_mode = p->padding_mode;
  e->align_corners = p->align_corners;
  e->output_channel = p->output_channel;
  e->volumeDesc = &bottoms[0]->desc;
  e->volume = floatData(bottoms[0]);
  e->gridDesc = &bottoms[1]->desc;
  e->grid = floatData(bottoms[1]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
