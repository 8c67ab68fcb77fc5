/*
 * Rearranges channels into space, turning each group of r x r input channels into one output
 * channel r times as wide and high, with all sizes taken from the bottom descriptor.
 */
#include "mvrwrapper/x86_arm/layers/pixelshuffle_x86_arm.h"

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kPixelshuffleX86ArmUnit = "mvrwrapper/x86_arm/layers/pixelshuffle_x86_arm";
}  // namespace

void PixelShuffleExecutorX86_ARM::forward() {
  if (bottomDesc->data_type != FLOAT32) throwCheckError(kPixelshuffleX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  const size_t r = static_cast<size_t>(upscale_factor);
  const size_t W = bottomDesc->dims[0], H = bottomDesc->dims[1], C = bottomDesc->dims[2];
  const size_t N = bottomDesc->dims[3];
  // Too few channels for a single group, or no rows, leaves the top unwritten.
  if (C < r * r || H == 0) return;
  const size_t Cout = C / (r * r), plane = W * H;
  for (size_t n = 0; n < N; ++n) {
    // The stride uses the full C, so channels left over after the last whole group are skipped
    // without shifting the next image.
    const float* x = bottomData + n * C * plane;
    float* y = topData + n * Cout * plane * r * r;
    // The loops run in output memory order, so y just advances. With r = 2, c = 1, dy = 0, dx = 1
    // reads channel 5.
    for (size_t c = 0; c < Cout; ++c)
      for (size_t yy = 0; yy < H; ++yy)
        for (size_t dy = 0; dy < r; ++dy)
          for (size_t xx = 0; xx < W; ++xx)
            for (size_t dx = 0; dx < r; ++dx) *y++ = x[(c * r * r + dy * r + dx) * plane + yy * W + xx];
  }
}

Executor* PixelShuffleX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseExecutor<PixelShuffleExecutorX86_ARM>(existing);
  e->upscale_factor = static_cast<const PixelShuffleParameterBase*>(param)->upscale_factor;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
