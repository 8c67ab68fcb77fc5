// "AlignmentToRoi" on the CPU: a mouth box and two eye boxes per face from
// 106 landmarks, clipped to [0, max_width] x [0, max_height].
#include <algorithm>
#include <cstring>

#include "dz/saturate.h"
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kAlignmenttoroiX86ArmUnit[] = "mvrwrapper/x86_arm/layers/alignmenttoroi_x86_arm";
constexpr size_t kPoints = 106;

}  // namespace

void AlignmentToRoiX86_ARM::check() { requireFloat32(*this, kAlignmenttoroiX86ArmUnit); }

Executor* AlignmentToRoiX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<AlignmentToRoiExecutorX86_ARM<float>*>(existing)
                                : new AlignmentToRoiExecutorX86_ARM<float>();
  const auto& p = *static_cast<AlignmentToRoiParameterBase*>(param);
  const Tensor& landmarks = *bottoms[0];
  e->landmarks = static_cast<const float*>(landmarks.getDataPtr());
  e->faces = landmarks.dim(3);
  e->faceStride = landmarks.dim(0) * landmarks.dim(1) * landmarks.dim(2);
  for (size_t t = 0; t < 3; ++t) {
    e->tops[t] = static_cast<float*>(tops[t]->getDataPtr());
    e->rowStride[t] = tops[t]->dim(0) * tops[t]->dim(1) * tops[t]->dim(2);
  }
  e->mouthScale = p.mouth_scale;
  e->eyeScale = p.eye_scale;
  e->maxWidth = p.max_width;
  e->maxHeight = p.max_height;
  return e;
}

template <typename T>
void AlignmentToRoiExecutorX86_ARM<T>::forward() {
  T pt[2 * kPoints];
  auto x = [&pt](size_t k) { return pt[2 * k]; };
  auto y = [&pt](size_t k) { return pt[2 * k + 1]; };
  const T maxW = static_cast<T>(maxWidth), maxH = static_cast<T>(maxHeight);
  for (size_t i = 0; i < faces; ++i) {
    std::memset(pt, 0, sizeof pt);
    std::copy(landmarks + i * faceStride, landmarks + i * faceStride + std::min(faceStride, 2 * kPoints), pt);
    auto put = [&](size_t t, T cx, T cy, T m) {
      const T left = cx - m / 2, top = cy - m / 2;
      T* row = tops[t] + i * rowStride[t];
      row[0] = static_cast<T>(i);
      row[1] = static_cast<T>(dz::saturate_f32_to_i32(std::max(left, T(0))));
      row[2] = static_cast<T>(dz::saturate_f32_to_i32(std::max(top, T(0))));
      row[3] = static_cast<T>(dz::saturate_f32_to_i32(std::min(maxW, left + m)));
      row[4] = static_cast<T>(dz::saturate_f32_to_i32(std::min(top + m, maxH)));
    };
    put(0, (x(84) + x(90)) / 2, (y(87) + y(93)) / 2, mouthScale * T(1.5) * std::max(x(90) - x(84), y(93) - y(87)));
    const T l1 = std::min(x(52), x(33)), r1 = std::min(x(55), x(37));
    put(1, (l1 + r1) / 2, (y(35) + y(73)) / 2, eyeScale * T(1.2) * std::max(r1 - l1, y(73) - y(35)));
    const T l2 = std::min(x(58), x(38)), r2 = std::min(x(61), x(42));
    put(2, (l2 + r2) / 2, (y(40) + y(76)) / 2, eyeScale * T(1.2) * std::max(r2 - l2, y(76) - y(40)));
  }
}

template class AlignmentToRoiExecutorX86_ARM<float>;


}  // namespace mvrwrapper
}  // namespace hpc
