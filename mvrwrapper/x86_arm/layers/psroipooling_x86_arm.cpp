// "PSROIPooling" on the CPU: position-sensitive average pooling. Output
// channel ctop of bin (ph, pw) averages input channel (ctop x G + ph) x G + pw
// over the bin; that channel is recorded per output value in the workspace.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mvrwrapper/frame.h"
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kPsroipoolingX86ArmUnit[] = "mvrwrapper/x86_arm/layers/psroipooling_x86_arm";

// One bin of the current region, 24 bytes.
struct BinRecord {
  // Half-open cell ranges, already clamped to the feature map.
  int32_t hstart, hend, wstart, wend;
  // Set when the range holds no cells, and for every bin of an unusable region.
  uint8_t empty;
  float area;
};
// The flag is followed by three bytes of padding: 16 + 1 + 3 + 4.
static_assert(sizeof(BinRecord) == 24, "bin records are 24 bytes");

}  // namespace

void PSROIPoolingX86_ARM::check() {
  requireFloat32(*this, kPsroipoolingX86ArmUnit);
  size_t outputDim = 0, groupW = 0, groupH = 0;
  float scale = 0.0f, roiScale = 0.0f;
  MVR_CHECK_STATUS(kPsroipoolingX86ArmUnit, mvr_psroi_pooling_param_get(static_cast<PSROIPoolingParameterBase*>(param)->kernelParam,
                                                      &outputDim, &groupW, &groupH, &scale, &roiScale));
  // Room for one region's bins, reused from region to region, plus one int32 per top value. With 7
  // x 7 bins, 21 output channels and 300 regions that is 1176 + 1234800 bytes.
  workspaceSize = sizeof(BinRecord) * groupH * groupW + sizeof(int32_t) * tops[0]->elementCount();
}

Executor* PSROIPoolingX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<PSROIPoolingExecutorX86_ARM*>(existing)
                                : new PSROIPoolingExecutorX86_ARM();
  e->kernelParam = static_cast<PSROIPoolingParameterBase*>(param)->kernelParam;
  e->data = regionPoolingData(*this, false);
  e->workspace = workspace;
  return e;
}

// Works region by region in two passes: the first computes the bin bounds, which do not depend on
// the channel, and the second averages each output channel over them.
void PSROIPoolingExecutorX86_ARM::forward() {
  size_t outputDim = 0, gw = 0, gh = 0;
  float s = 0.0f, roiScale = 0.0f;
  if (mvr_psroi_pooling_param_get(kernelParam, &outputDim, &gw, &gh, &s, &roiScale) != 0) return;
  const RegionPoolingData& d = data;
  const size_t perRegion = gw * gh * outputDim;
  // The zero test avoids a division by zero when a group size or the output dimension is 0.
  const size_t regions = perRegion == 0 ? 0 : d.topCount / perRegion;
  if (regions < 1) return;
  int32_t* channelOf = static_cast<int32_t*>(workspace);
  // The channel map comes first and the bins follow it; this offset must match the sum in check.
  BinRecord* bins = reinterpret_cast<BinRecord*>(static_cast<char*>(workspace) + sizeof(int32_t) * d.topCount);
  const int64_t h = static_cast<int64_t>(d.height), w = static_cast<int64_t>(d.width);
  for (size_t r = 0; r < regions; ++r) {
    const float* rec = d.regions + r * d.regionValues;
    float* out = d.top + r * perRegion;
    int32_t* map = channelOf + r * perRegion;
    const int64_t b = mvr_region_image(rec[0], d.images);
    // Unusable regions are not skipped: they flow through the bin pass, which marks them empty, so
    // their outputs become zero.
    const bool usable = b >= 0 && usableCoordinates(rec + 1, 4, s);
    const float x1 = rec[1], y1 = rec[2], x2 = rec[3], y2 = rec[4];
    // Resizes the region about its centre by roiScale. Corners 10 and 30 with roiScale 1.5 give
    // centre 20 and half width 15, hence 5 to 35.
    const float cy = (y1 + y2) / 2.0f, hh = (y2 - y1) * roiScale / 2.0f;
    const float cx = (x1 + x2) / 2.0f, hw = (x2 - x1) * roiScale / 2.0f;
    // Rounding happens in image coordinates, before the spatial scale. The example spans 36 - 5 =
    // 31 pixels, which is 1.9375 cells at scale 0.0625.
    const float ystart = s * std::round(cy - hh), xstart = s * std::round(cx - hw);
    const float height = s * (std::round(cy + hh) + 1.0f) - ystart;
    const float width = s * (std::round(cx + hw) + 1.0f) - xstart;
    const float bh = std::max(height, 0.1f) / static_cast<float>(gh);
    const float bw = std::max(width, 0.1f) / static_cast<float>(gw);
    for (size_t ph = 0; ph < gh; ++ph)
      for (size_t pw = 0; pw < gw; ++pw) {
        BinRecord& bin = bins[ph * gw + pw];
        // Starts round down and ends round up, so neighbouring bins may share cells: with a start
        // of 0 and bw = 0.8, the first two bins cover [0, 1) and [0, 2). Clamping in 64 bits
        // before the narrowing keeps far-off values in range.
        bin.hstart = static_cast<int32_t>(std::clamp<int64_t>(floorToInt64(ystart + bh * ph), 0, h));
        bin.hend = static_cast<int32_t>(std::clamp<int64_t>(ceilToInt64(ystart + bh * (ph + 1)), 0, h));
        bin.wstart = static_cast<int32_t>(std::clamp<int64_t>(floorToInt64(xstart + bw * pw), 0, w));
        bin.wend = static_cast<int32_t>(std::clamp<int64_t>(ceilToInt64(xstart + bw * (pw + 1)), 0, w));
        bin.empty = !usable || bin.hstart >= bin.hend || bin.wstart >= bin.wend;
        bin.area = static_cast<float>(bin.hend - bin.hstart) * static_cast<float>(bin.wend - bin.wstart);
      }
    for (size_t ctop = 0; ctop < outputDim; ++ctop)
      for (size_t ph = 0; ph < gh; ++ph)
        for (size_t pw = 0; pw < gw; ++pw) {
          // Position within the region's output and input channel share one formula, because both
          // are ordered by ctop, ph, pw.
          const size_t o = (ctop * gh + ph) * gw + pw;
          const size_t c = (ctop * gh + ph) * gw + pw;
          map[o] = static_cast<int32_t>(c);
          const BinRecord& bin = bins[ph * gw + pw];
          // Must come before the plane address, since b may be negative here, and before the
          // division, since area may be 0.
          if (bin.empty) {
            out[o] = 0.0f;
            continue;
          }
          const float* plane = d.features + (static_cast<size_t>(b) * d.channels + c) * d.height * d.width;
          float sum = 0.0f;
          for (int32_t y = bin.hstart; y < bin.hend; ++y)
            for (int32_t x = bin.wstart; x < bin.wend; ++x) sum += plane[y * w + x];
          out[o] = sum / bin.area;
        }
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
