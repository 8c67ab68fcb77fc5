/*
 * Pads each plane by mirroring it about its border cells, which are not repeated themselves.
 * createExecutor binds the pad sizes and buffers; forward picks the element width from the
 * bottom's type and hands all channels and images to padPlanes as one run of planes. Both pads
 * must be smaller than the dimension they extend, or the mirrored index leaves the plane.
 */
#include "mvrwrapper/x86_arm/layers/reflectionpad_x86_arm.h"

#include <cstdint>
#include <cstring>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kReflectionpadX86ArmUnit = "mvrwrapper/x86_arm/layers/reflectionpad_x86_arm";

// Source index of output index o along a dim of n values padded by p.
inline size_t mirror(size_t o, size_t n, size_t p) {
  // With n = 5 and p = 2, outputs 0 to 8 read 2 1 0 1 2 3 4 3 2.
  if (o < p) return p - o;
  if (o < n + p) return o - p;
  return 2 * n + p - o - 2;
}

template <class T>
void padPlanes(const T* x, T* y, size_t W, size_t H, size_t planes, size_t pw, size_t ph) {
  const size_t Wo = W + 2 * pw, Ho = H + 2 * ph;
  for (size_t p = 0; p < planes; ++p) {
    const T* src = x + p * W * H;
    T* dst = y + p * Wo * Ho;
    for (size_t yo = 0; yo < Ho; ++yo) {
      // Picking the mirrored row first and then padding it sideways also fills the corners,
      // reflected in both directions.
      const T* row = src + mirror(yo, H, ph) * W;
      T* out = dst + yo * Wo;
      for (size_t i = 0; i < pw; ++i) out[i] = row[pw - i];
      std::memcpy(out + pw, row, W * sizeof(T));
      // Starts at W - 2 because the last cell, W - 1, was already copied as part of the row.
      for (size_t i = 0; i < pw; ++i) out[pw + W + i] = row[W - 2 - i];
    }
  }
}

}  // namespace

void ReflectionPadExecutorX86_ARM::forward() {
  const size_t W = bottom->dim(0), H = bottom->dim(1), planes = bottom->dim(2) * bottom->dim(3);
  const size_t pw = static_cast<size_t>(pad_w), ph = static_cast<size_t>(pad_h);
  switch (bottom->dataType()) {
    case FLOAT32:
      padPlanes(static_cast<const float*>(bottomData), static_cast<float*>(topData), W, H, planes, pw, ph);
      return;
    case FLOAT16:
      // Half floats move as plain 16-bit values; nothing is computed on them, so no conversion is
      // needed.
      padPlanes(static_cast<const uint16_t*>(bottomData), static_cast<uint16_t*>(topData), W, H, planes, pw, ph);
      return;
    default:
      // Other types are only logged: forward returns normally and the top stays unwritten.
      MVR_LOG(kReflectionpadX86ArmUnit, "RefectionPad only supports FLOAT16 && FLOAT32 now.\n\n");
  }
}

Executor* ReflectionPadX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const ReflectionPadParameterBase*>(param);
  auto* e = reuseExecutor<ReflectionPadExecutorX86_ARM>(existing);
  e->pad_w = p->pad_w;
  e->pad_h = p->pad_h;
  e->bottom = bottoms[0];
  e->bottomData = bottoms[0]->getDataPtr();
  for (int i = 0; i < 4; ++i) e->topDims[i] = tops[0]->dim(i);
  e->topData = tops[0]->getDataPtr();
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
