// "ROIAlign" on the CPU: the exact maximum of the bilinear interpolant of the
// (edge-clamped) feature plane over each bin. A piecewise bilinear surface
// takes its maximum over a rectangle at a grid point inside, where a grid
// line crosses the rectangle's border, or at a corner, so those are the only
// candidates.
#include <algorithm>
#include <cmath>

#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoialignX86ArmUnit[] = "mvrwrapper/x86_arm/layers/roialign_x86_arm";
constexpr float kLowest = -3.4028235e38f;

// One clamped plane; indices outside the map read its edge.
struct Plane {
  const float* data;
  int64_t h, w;
  float at(int64_t y, int64_t x) const {
    y = std::clamp<int64_t>(y, 0, h - 1);
    x = std::clamp<int64_t>(x, 0, w - 1);
    return data[y * w + x];
  }
};

// Indices lo .. hi that read distinct clamped values: the same set as
// clamping every index of the range, without walking a huge range.
bool clampedRange(int64_t lo, int64_t hi, int64_t size, int64_t& from, int64_t& to) {
  if (lo > hi) return false;
  from = std::clamp<int64_t>(lo, 0, size - 1);
  to = std::clamp<int64_t>(hi, 0, size - 1);
  return true;
}

// Value on the line between index `low` (weight wLow) and low + 1.
float lerpRows(const Plane& p, int64_t low, float wLow, int64_t x) {
  return wLow * p.at(low, x) + (1.0f - wLow) * p.at(low + 1, x);
}
float lerpCols(const Plane& p, int64_t y, int64_t low, float wLow) {
  return wLow * p.at(y, low) + (1.0f - wLow) * p.at(y, low + 1);
}

// Bilinear value at (y, x); a whole-number coordinate reads its own row or
// column only.
float bilinearAt(const Plane& p, float y, float x) {
  const float fy = std::floor(y), fx = std::floor(x);
  const int64_t y0 = static_cast<int64_t>(fy), x0 = static_cast<int64_t>(fx);
  const float wy = 1.0f - (y - fy), wx = 1.0f - (x - fx);
  auto row = [&](int64_t yy) { return x == fx ? p.at(yy, x0) : lerpCols(p, yy, x0, wx); };
  if (y == fy) return row(y0);
  return wy * row(y0) + (1.0f - wy) * row(y0 + 1);
}

float binMaximum(const Plane& p, float ya, float yb, float xa, float xb) {
  float best = kLowest;
  auto take = [&best](float v) { best = std::max(best, v); };
  const float cya = std::ceil(ya), fyb = std::floor(yb), cxa = std::ceil(xa), fxb = std::floor(xb);
  int64_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
  const bool rows = clampedRange(static_cast<int64_t>(cya), static_cast<int64_t>(fyb), p.h, i0, i1);
  const bool cols = clampedRange(static_cast<int64_t>(cxa), static_cast<int64_t>(fxb), p.w, j0, j1);
  if (rows && cols)
    for (int64_t i = i0; i <= i1; ++i)
      for (int64_t j = j0; j <= j1; ++j) take(p.at(i, j));
  if (cols) {
    if (ya < cya)
      for (int64_t j = j0; j <= j1; ++j) take(lerpRows(p, static_cast<int64_t>(cya) - 1, cya - ya, j));
    if (yb > fyb)
      for (int64_t j = j0; j <= j1; ++j) take(lerpRows(p, static_cast<int64_t>(fyb), fyb + 1.0f - yb, j));
  }
  if (rows) {
    if (xa < cxa)
      for (int64_t i = i0; i <= i1; ++i) take(lerpCols(p, i, static_cast<int64_t>(cxa) - 1, cxa - xa));
    if (xb > fxb)
      for (int64_t i = i0; i <= i1; ++i) take(lerpCols(p, i, static_cast<int64_t>(fxb), fxb + 1.0f - xb));
  }
  take(bilinearAt(p, ya, xa));
  take(bilinearAt(p, ya, xb));
  take(bilinearAt(p, yb, xa));
  take(bilinearAt(p, yb, xb));
  return best <= kLowest ? 0.0f : best;
}

}  // namespace

void ROIAlignX86_ARM::check() { requireFloat32(*this, kRoialignX86ArmUnit); }

Executor* ROIAlignX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ROIAlignExecutorX86_ARM<float>*>(existing)
                                : new ROIAlignExecutorX86_ARM<float>();
  const auto& p = *static_cast<ROIAlignParameterBase*>(param);
  e->data = regionPoolingData(*this, true);
  e->pooledH = p.pooled_h;
  e->pooledW = p.pooled_w;
  e->spatialScale = p.spatial_scale;
  return e;
}

template <typename T>
void ROIAlignExecutorX86_ARM<T>::forward() {
  const RegionPoolingData& d = data;
  std::fill(d.top, d.top + d.topCount, kLowest);
  const size_t ph = static_cast<size_t>(pooledH), pw = static_cast<size_t>(pooledW);
  const size_t perRegion = d.channels * ph * pw;
  const float s = spatialScale;
  for (size_t r = 0; r < d.regionCount && (r + 1) * perRegion <= d.topCount; ++r) {
    const float* rec = d.regions + r * d.regionValues;
    float* out = d.top + r * perRegion;
    const int64_t b = mvr_region_image(rec[0], d.images);
    if (b < 0 || d.height == 0 || d.width == 0 || !usableCoordinates(rec + 1, 4, s)) {
      std::fill(out, out + perRegion, 0.0f);
      continue;
    }
    const float ya0 = rec[2] * s, xa0 = rec[1] * s;
    const float bh = std::max(rec[4] * s - ya0, 0.0f) / static_cast<float>(ph);
    const float bw = std::max(rec[3] * s - xa0, 0.0f) / static_cast<float>(pw);
    for (size_t c = 0; c < d.channels; ++c) {
      const Plane plane{d.features + (static_cast<size_t>(b) * d.channels + c) * d.height * d.width,
                        static_cast<int64_t>(d.height), static_cast<int64_t>(d.width)};
      for (size_t i = 0; i < ph; ++i)
        for (size_t j = 0; j < pw; ++j)
          out[(c * ph + i) * pw + j] =
              binMaximum(plane, ya0 + static_cast<float>(i) * bh, ya0 + static_cast<float>(i + 1) * bh,
                         xa0 + static_cast<float>(j) * bw, xa0 + static_cast<float>(j + 1) * bw);
    }
  }
}

template class ROIAlignExecutorX86_ARM<float>;


}  // namespace mvrwrapper
}  // namespace hpc
