// "ROIAlignPoolingPod" on the CPU: per bin the average of a grid of bilinear
// samples; samples off the map add 0. Regions of four values pool region r
// from image r.
#include <algorithm>
#include <cmath>

#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoialignpoolingpodX86ArmUnit[] = "mvrwrapper/x86_arm/layers/roialignpoolingpod_x86_arm";
constexpr size_t kBlock = 4;  // channels per pass

}  // namespace

void ROIAlignPoolingPodX86_ARM::check() { requireFloat32(*this, kRoialignpoolingpodX86ArmUnit); }

Executor* ROIAlignPoolingPodX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ROIAlignPoolingPodExecutorX86_ARM*>(existing)
                                : new ROIAlignPoolingPodExecutorX86_ARM();
  fillAlignPooling(*e, *this);
  return e;
}

void ROIAlignPoolingPodExecutorX86_ARM::forward() {
  const RegionPoolingData& d = data;
  const size_t c = d.channels, h = d.height, w = d.width;
  const size_t perRegion = c * pooledH * pooledW;
  // Records of any other length cannot be read; their bins are 0.
  if (perRegion == 0 || (d.regionValues != 4 && d.regionValues != 5) || h == 0 || w == 0) {
    std::fill(d.top, d.top + d.topCount, 0.0f);
    return;
  }
  const size_t regions = d.topCount / perRegion;
  const float s = spatialScale;
  const float fh = static_cast<float>(h), fw = static_cast<float>(w);
  for (size_t r = 0; r < regions; ++r) {
    const float* rec = d.regions + r * d.regionValues;
    float* out = d.top + r * perRegion;
    const bool withIndex = d.regionValues == 5;
    const int64_t b = withIndex ? mvr_region_image(rec[0], d.images) : (r < d.images ? static_cast<int64_t>(r) : -1);
    const float* box = withIndex ? rec + 1 : rec;
    if (b < 0 || !usableCoordinates(box, 4, s)) {
      std::fill(out, out + perRegion, 0.0f);
      continue;
    }
    const float xa0 = s * box[0], ya0 = s * box[1];
    const float bw = std::max(s * box[2] - s * box[0], 1.0f) / static_cast<float>(pooledW);
    const float bh = std::max(s * box[3] - s * box[1], 1.0f) / static_cast<float>(pooledH);
    const uint64_t gh = sampleNum >= 1 ? static_cast<uint64_t>(sampleNum) : static_cast<uint64_t>(std::ceil(bh));
    const uint64_t gw = sampleNum >= 1 ? static_cast<uint64_t>(sampleNum) : static_cast<uint64_t>(std::ceil(bw));
    const float count = static_cast<float>(static_cast<double>(gh) * static_cast<double>(gw));
    const float* image = d.features + static_cast<size_t>(b) * c * h * w;
    for (size_t c0 = 0; c0 < c; c0 += kBlock) {
      const size_t n = std::min(kBlock, c - c0);
      for (uint64_t ph = 0; ph < pooledH; ++ph) {
        const float yBase = ya0 + static_cast<float>(ph) * bh;
        uint64_t iy0, iy1;
        sampleRange(yBase, bh / static_cast<float>(gh), gh, -1.0f, fh, iy0, iy1);
        for (uint64_t pw = 0; pw < pooledW; ++pw) {
          const float xBase = xa0 + static_cast<float>(pw) * bw;
          uint64_t ix0, ix1;
          sampleRange(xBase, bw / static_cast<float>(gw), gw, -1.0f, fw, ix0, ix1);
          float sum[kBlock] = {0.0f, 0.0f, 0.0f, 0.0f};
          for (uint64_t iy = iy0; iy <= iy1 && iy0 <= iy1; ++iy) {
            float y = yBase + (static_cast<float>(iy) + 0.5f) * bh / static_cast<float>(gh);
            if (y < -1.0f || y > fh) continue;
            y = std::max(y, 0.0f);
            for (uint64_t ix = ix0; ix <= ix1 && ix0 <= ix1; ++ix) {
              float x = xBase + (static_cast<float>(ix) + 0.5f) * bw / static_cast<float>(gw);
              if (x < -1.0f || x > fw) continue;
              x = std::max(x, 0.0f);
              const BilinearTap tap = bilinearTap(h, w, y, x);
              for (size_t k = 0; k < n; ++k) sum[k] += tap.read(image + (c0 + k) * h * w);
            }
          }
          for (size_t k = 0; k < n; ++k) out[((c0 + k) * pooledH + ph) * pooledW + pw] = sum[k] / count;
        }
      }
    }
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
