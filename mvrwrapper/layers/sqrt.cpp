/*
 * Takes the square root of each float in the bottom and writes it to a top of the same shape.
 * check admits only FLOAT32 tensors, createExecutor captures the extents and data pointers, and
 * forward works from those alone, so the executor has to be refilled after a reshape or a change
 * of memory.
 */
#include "mvrwrapper/layers/sqrt.h"

#include <cmath>

#include "dz/simd.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kSqrtParamUnit = "mvrwrapper/parameters/sqrt_base_param";
constexpr const char* kSqrtLayerUnit = "mvrwrapper/layers/sqrt_base";
constexpr const char* kSqrtCpuUnit = "mvrwrapper/x86_arm/layers/sqrt_x86_arm";

}  // namespace

void SqrtParameterBase::inferShapes() { sameShapeAsBottom(kSqrtParamUnit, asTensors(bottoms), asTensors(tops)); }

void SqrtBase::reshape() { sameShapeAsBottom(kSqrtLayerUnit, bottoms, tops); }

void SqrtX86_ARM::check() {
  MVR_REQUIRE(kSqrtCpuUnit, bottoms[0]->dataType() == FLOAT32 && tops[0]->dataType() == FLOAT32, MVR_NOT_SUPPORTED);
}

// Eight values per step while the tensors do not overlap; the vector square
// root is correctly rounded like std::sqrt, so both paths agree.
void SqrtExecutorX86_ARM::forward() {
  const size_t n = d3 * d2 * d1 * d0;
  const float* x = bottomData;
  float* y = topData;
  size_t i = 0;
  // An in-place run (y equal to x) fails this test for a non-empty tensor and takes the scalar
  // loop.
  const bool apart = y + n <= x || x + n <= y;
  if (apart)
    for (; i + 8 <= n; i += 8) {
      vst1q_f32(y + i, vsqrtq_f32(vld1q_f32(x + i)));
      vst1q_f32(y + i + 4, vsqrtq_f32(vld1q_f32(x + i + 4)));
    }
  // Finishes the tail, for example 3 of 19 values after two vector steps, or handles all of them
  // when the ranges overlap.
  for (; i < n; ++i) y[i] = std::sqrt(x[i]);
}

Executor* SqrtX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<SqrtExecutorX86_ARM>(existing);
  const Tensor& b = *bottoms[0];
  e->context = param->context;
  e->d3 = b.dim(3);
  e->d2 = b.dim(2);
  e->d1 = b.dim(1);
  e->d0 = b.dim(0);
  e->bottomData = floatData(bottoms[0]);
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
