#include "mvrwrapper/x86_arm/layers/unpooling_x86_arm.h"

#include <algorithm>
#include <cstring>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kUnpoolingX86ArmUnit = "mvrwrapper/x86_arm/layers/unpooling_x86_arm";
}  // namespace

void UnpoolingExecutorX86_ARM::forward() {
  const int64_t W = static_cast<int64_t>(bottomDesc->dims[0]), H = static_cast<int64_t>(bottomDesc->dims[1]);
  const int64_t planes = static_cast<int64_t>(bottomDesc->dims[2] * bottomDesc->dims[3]);
  const int64_t inPlane = W * H, outPlane = int64_t{outW} * outH;
  std::fill(topData, topData + topCount, 0.0f);
  for (int64_t p = 0; p < planes; ++p) {
    const float* x = bottomData + p * inPlane;
    float* y = topData + p * outPlane;
    if (method == 0) {
      if (hasMask) {
        const int32_t* mask = maskData + p * inPlane;
        // A position outside the plane cannot come from a pooling of it.
        for (int64_t i = 0; i < inPlane; ++i)
          if (mask[i] >= 0 && mask[i] < outPlane) y[mask[i]] = x[i];
        continue;
      }
      for (int64_t yy = 0; yy < H; ++yy)
        for (int64_t xx = 0; xx < W; ++xx) {
          const int64_t r = std::max<int64_t>(std::min<int64_t>(yy * stride_h - pad_h, outH - 1), 0);
          const int64_t c = std::max<int64_t>(std::min<int64_t>(xx * stride_w - pad_w, outW - 1), 0);
          if (outH > 0 && outW > 0) y[r * outW + c] = x[yy * W + xx];
        }
      continue;
    }
    for (int64_t yy = 0; yy < H; ++yy)
      for (int64_t xx = 0; xx < W; ++xx) {
        int64_t hs = yy * stride_h - pad_h, ws = xx * stride_w - pad_w;
        int64_t he = std::min<int64_t>(hs + kernel_h, int64_t{outH} + pad_h);
        int64_t we = std::min<int64_t>(ws + kernel_w, int64_t{outW} + pad_w);
        const int64_t poolSize = (he - hs) * (we - ws);
        hs = std::max<int64_t>(hs, 0);
        ws = std::max<int64_t>(ws, 0);
        he = std::min<int64_t>(he, outH);
        we = std::min<int64_t>(we, outW);
        if (hs >= he || ws >= we) continue;
        const float v = x[yy * W + xx];
        const float add = method == 1 ? v / static_cast<float>(poolSize) : v;
        for (int64_t h = hs; h < he; ++h)
          for (int64_t w = ws; w < we; ++w) y[h * outW + w] += add;
      }
  }
}

void UnpoolingX86_ARM::check() {
  if (bottoms[0]->dataType() != FLOAT32 || tops[0]->dataType() != FLOAT32)
    throwCheckError(kUnpoolingX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  if (bottoms.size() >= 2 && bottoms[1]->byteSize() < 4 * bottoms[0]->elementCount())
    throwCheckError(kUnpoolingX86ArmUnit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
}

Executor* UnpoolingX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const UnpoolingParameterBase*>(param);
  auto* e = reuseExecutor<UnpoolingExecutorX86_ARM>(existing);
  e->bottomData = floatData(bottoms[0]);
  e->bottomDesc = &bottoms[0]->desc;
  e->topData = floatData(tops[0]);
  e->topCount = tops[0]->elementCount();
  e->outH = static_cast<int32_t>(tops[0]->dim(1));
  e->outW = static_cast<int32_t>(tops[0]->dim(0));
  e->hasMask = bottoms.size() >= 2;
  e->maskData = e->hasMask ? static_cast<const int32_t*>(bottoms[1]->getDataPtr()) : nullptr;
  e->method = p->method;
  e->stride_h = p->stride_h;
  e->stride_w = p->stride_w;
  e->pad_h = p->pad_h;
  e->pad_w = p->pad_w;
  e->kernel_h = p->kernel_h;
  e->kernel_w = p->kernel_w;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
