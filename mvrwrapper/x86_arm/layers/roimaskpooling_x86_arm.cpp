// "ROIMaskPooling" on the CPU: max pooling over a scaled region (or one half
// of it) where the pixels of an inner mask rectangle count as 0.
#include <algorithm>
#include <cmath>

#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoimaskpoolingX86ArmUnit[] = "mvrwrapper/x86_arm/layers/roimaskpooling_x86_arm";

}  // namespace

void ROIMaskPoolingX86_ARM::check() { requireFloat32(*this, kRoimaskpoolingX86ArmUnit); }

Executor* ROIMaskPoolingX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ROIMaskPoolingExecutorX86_ARM*>(existing)
                                : new ROIMaskPoolingExecutorX86_ARM();
  const auto& p = *static_cast<ROIMaskPoolingParameterBase*>(param);
  e->data = regionPoolingData(*this, true);
  e->pooledH = p.pooled_h;
  e->pooledW = p.pooled_w;
  e->halfPart = p.half_part;
  e->spatialScale = p.spatial_scale;
  e->roiScale = p.roi_scale;
  e->maskScale = p.mask_scale;
  return e;
}

void ROIMaskPoolingExecutorX86_ARM::forward() {
  const RegionPoolingData& d = data;
  const size_t ph = static_cast<size_t>(pooledH), pw = static_cast<size_t>(pooledW);
  const size_t perRegion = d.channels * ph * pw;
  const int64_t h = static_cast<int64_t>(d.height), w = static_cast<int64_t>(d.width);
  const float s = spatialScale;
  for (size_t r = 0; r < d.regionCount && (r + 1) * perRegion <= d.topCount; ++r) {
    const float* rec = d.regions + r * d.regionValues;
    float* out = d.top + r * perRegion;
    const int64_t b = mvr_region_image(rec[0], d.images);
    if (b < 0 || !usableCoordinates(rec + 1, 4, 1.0f)) {
      std::fill(out, out + perRegion, 0.0f);
      continue;
    }
    const float x1 = rec[1], y1 = rec[2], x2 = rec[3], y2 = rec[4];
    const float rw = std::max(x2 - x1 + 1.0f, 1.0f), rh = std::max(y2 - y1 + 1.0f, 1.0f);
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    float left = cx - rw * roiScale / 2.0f, right = cx + rw * roiScale / 2.0f;
    float top = cy - rh * roiScale / 2.0f, bottom = cy + rh * roiScale / 2.0f;
    switch (halfPart) {
      case 1: right = cx; break;
      case 2: left = cx; break;
      case 3: bottom = cy; break;
      case 4: top = cy; break;
      default: break;
    }
    const int64_t mx1 = roundToInt64((cx - rw * maskScale / 2.0f) * s);
    const int64_t mx2 = roundToInt64((cx + rw * maskScale / 2.0f) * s);
    const int64_t my1 = roundToInt64((cy - rh * maskScale / 2.0f) * s);
    const int64_t my2 = roundToInt64((cy + rh * maskScale / 2.0f) * s);
    const int64_t rx = roundToInt64(left * s), ry = roundToInt64(top * s);
    const int64_t rwi = roundToInt64(right * s) - rx, rhi = roundToInt64(bottom * s) - ry;
    const float bw = static_cast<float>(rwi < 0 ? 1 : rwi + 1) / static_cast<float>(pw);
    const float bh = static_cast<float>(rhi < 0 ? 1 : rhi + 1) / static_cast<float>(ph);
    const bool masked = maskScale > 0.0f;
    for (size_t c = 0; c < d.channels; ++c) {
      const float* plane = d.features + (static_cast<size_t>(b) * d.channels + c) * d.height * d.width;
      for (size_t i = 0; i < ph; ++i) {
        const int64_t hs = std::clamp<int64_t>(ry + floorToInt64(bh * static_cast<float>(i)), 0, h);
        const int64_t he = std::clamp<int64_t>(ry + ceilToInt64(bh * static_cast<float>(i + 1)), 0, h);
        for (size_t j = 0; j < pw; ++j) {
          const int64_t ws = std::clamp<int64_t>(rx + floorToInt64(bw * static_cast<float>(j)), 0, w);
          const int64_t we = std::clamp<int64_t>(rx + ceilToInt64(bw * static_cast<float>(j + 1)), 0, w);
          float best = 0.0f;
          if (hs < he && ws < we) {
            best = -3.4028235e38f;
            for (int64_t y = hs; y < he; ++y)
              for (int64_t x = ws; x < we; ++x) {
                const bool inMask = masked && my1 <= y && y <= my2 && mx1 <= x && x <= mx2;
                best = std::max(best, inMask ? 0.0f : plane[y * w + x]);
              }
          }
          out[(c * ph + i) * pw + j] = best;
        }
      }
    }
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
