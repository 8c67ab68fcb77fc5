// "PSROIAlignPooling" on the CPU: position-sensitive average of bilinear
// samples at the interior points of an (n + 1) x (n + 1) division of each bin.
#include <algorithm>
#include <cmath>

#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
#include "x86_arm/layers/region_sampling.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kPsroialignpoolingX86ArmUnit[] = "mvrwrapper/x86_arm/layers/psroialignpooling_x86_arm";

}  // namespace

void PSROIAlignPoolingX86_ARM::check() { requireFloat32(*this, kPsroialignpoolingX86ArmUnit); }

Executor* PSROIAlignPoolingX86_ARM::createExecutor(Executor* existing) {
  // The cast is unchecked, so an executor passed in must already be of this type.
  auto* e = existing != nullptr ? static_cast<PSROIAlignPoolingExecutorX86_ARM*>(existing)
                                : new PSROIAlignPoolingExecutorX86_ARM();
  const auto& p = *static_cast<PSROIAlignPoolingParameterBase*>(param);
  e->data = regionPoolingData(*this, false);
  e->outputDim = p.output_dim;
  e->groupSize = p.group_size;
  e->sampleNum = p.sample_num;
  e->spatialScale = p.spatial_scale;
  return e;
}

void PSROIAlignPoolingExecutorX86_ARM::forward() {
  const RegionPoolingData& d = data;
  const size_t g = static_cast<size_t>(groupSize), od = static_cast<size_t>(outputDim);
  const size_t h = d.height, w = d.width;
  const float fh = static_cast<float>(h), fw = static_cast<float>(w);
  const float s = spatialScale;
  const int32_t n = sampleNum;
  for (size_t i = 0; i < d.topCount; ++i) {
    // Splits the flat output index, with bin column fastest, then bin row, output channel and
    // region. With g = 3 and od = 2, i = 32 gives pw = 2, ph = 1, ctop = 1, r = 1.
    const size_t pw = i % g, ph = (i / g) % g, ctop = (i / (g * g)) % od, r = i / (g * g * od);
    // Written first, so each early exit below leaves a zero instead of stale data.
    d.top[i] = 0.0f;
    if (r >= d.regionCount || h == 0 || w == 0) continue;
    const float* rec = d.regions + r * d.regionValues;
    const int64_t b = mvr_region_image(rec[0], d.images);
    // A record with no matching image or with unusable corners yields zeros. This test must
    // precede the arithmetic and the use of b as an index.
    if (b < 0 || !usableCoordinates(rec + 1, 4, s)) continue;
    const float xs = rec[1] * s, ys = rec[2] * s;
    // The far corner is inclusive, hence the + 1. The floor of 0.1 keeps the bin width positive
    // even for an inverted region.
    const float bw = std::max((rec[3] + 1.0f) * s - xs, 0.1f) / static_cast<float>(g);
    const float bh = std::max((rec[4] + 1.0f) * s - ys, 0.1f) / static_cast<float>(g);
    // The bin's ends are clamped to the map, but the step below comes from the unclamped width, so
    // a bin cut by the border takes fewer samples.
    const float wstart = std::min(std::max(xs + bw * pw, 0.0f), fw - 1.0f);
    const float wend = std::min(std::max(xs + bw * (pw + 1), 0.0f), fw - 1.0f);
    const float hstart = std::min(std::max(ys + bh * ph, 0.0f), fh - 1.0f);
    const float hend = std::min(std::max(ys + bh * (ph + 1), 0.0f), fh - 1.0f);
    // n interior points need n + 1 intervals: a bin 3 wide with n = 2 samples at start + 1 and
    // start + 2.
    const float sy = bh / static_cast<float>(n + 1), sx = bw / static_cast<float>(n + 1);
    // Each bin reads its own input channel; the example above (ctop = 1, ph = 1, pw = 2) reads
    // channel 14.
    const size_t c = (ctop * g + ph) * g + pw;
    const float* plane = d.features + (static_cast<size_t>(b) * d.channels + c) * h * w;
    float sum = 0.0f;
    int count = 0;
    for (int32_t j = 1; j <= n; ++j) {
      float y = hstart + sy * static_cast<float>(j);
      // Positions only grow with j, so the first one at or past the end finishes the bin.
      if (!(y < hend)) break;
      for (int32_t k = 1; k <= n; ++k) {
        float x = wstart + sx * static_cast<float>(k);
        if (!(x < wend)) break;
        if (y < -0.5f || y > fh - 0.5f || x < -0.5f || x > fw - 0.5f) continue;
        sum += bilinearTap(h, w, std::max(y, 0.0f), std::max(x, 0.0f)).read(plane);
        ++count;
      }
    }
    // Divides by the samples really taken, not n x n; a bin with none keeps its zero.
    if (count > 0) d.top[i] = sum / static_cast<float>(count);
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
