/*
 * Shared groundwork for the layers that pool regions of a feature map. requireFloat32 serves their
 * checks, and regionPoolingData collects the pointers and sizes their forwards loop over. The
 * forwards screen each record with usableCoordinates, then turn coordinates into cell indices with
 * the saturating rounding helpers or into weighted reads with bilinearTap. sampleRange bounds
 * which samples of a regular grid can fall within an interval.
 */
#include "x86_arm/layers/region_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// 2^31, compared strictly, so an accepted value truncates to a valid int32.
constexpr double kInt32Limit = 2147483648.0;

// Whole numbers beyond 2^52 mean nothing as pixel indices; saturating there
// lets callers add and subtract a few of them without overflow.
constexpr double kIndexLimit = 4503599627370496.0;

int64_t saturateToInt64(double v) {
  // NaN passes through clamp unchanged, and casting it to an integer is undefined, so it is mapped
  // to 0 first.
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -kIndexLimit, kIndexLimit));
}

}  // namespace

void requireFloat32(const Layer& layer, const char* unit) {
  for (const auto* list : {&layer.bottoms, &layer.tops})
    for (const Tensor* t : *list)
      if (t->dataType() != FLOAT32) {
        MVR_LOG(unit, "This layer runs on FLOAT32 data only, but a tensor has type %d.\n", t->dataType());
        throwCheckError(unit, __LINE__, MVR_NOT_SUPPORTED);
      }
}

// Collects raw pointers without taking ownership, so the result is valid only while the tensors
// keep their storage. Dimensions run width, height, channels, images.
RegionPoolingData regionPoolingData(const Layer& layer, bool wholeRecord) {
  RegionPoolingData d;
  const Tensor& features = *layer.bottoms[0];
  const Tensor& regions = *layer.bottoms[1];
  const Tensor& top = *layer.tops[0];
  d.features = static_cast<const float*>(features.getDataPtr());
  d.width = features.dim(0);
  d.height = features.dim(1);
  d.channels = features.dim(2);
  d.images = features.dim(3);
  d.regions = static_cast<const float*>(regions.getDataPtr());
  d.regionCount = regions.dim(3);
  d.regionValues = regionValues(regions, wholeRecord);
  d.top = static_cast<float*>(top.getDataPtr());
  d.topCount = top.elementCount();
  return d;
}

bool usableCoordinates(const float* values, size_t n, float scale) {
  for (size_t i = 0; i < n; ++i) {
    const double v = values[i];
    const double scaled = v * static_cast<double>(scale);
    // Both the raw and the scaled value must fit: 3e9 at scale 0.1 is refused although 3e8 would
    // pass. The negated comparisons also refuse a NaN product.
    if (!std::isfinite(v) || !(std::fabs(v) < kInt32Limit) || !(std::fabs(scaled) < kInt32Limit)) return false;
  }
  return true;
}

int64_t roundToInt64(double v) { return saturateToInt64(std::round(v)); }
int64_t floorToInt64(double v) { return saturateToInt64(std::floor(v)); }
int64_t ceilToInt64(double v) { return saturateToInt64(std::ceil(v)); }

// Needs a map of at least one cell and coordinates that are not negative, as height - 1 and the
// casts are unsigned. On a map 4 wide and 4 high, y = 1.25 and x = 2.5 give cells 6, 7, 10, 11
// with weights 0.375, 0.375, 0.125, 0.125.
BilinearTap bilinearTap(size_t height, size_t width, float y, float x) {
  size_t yl = static_cast<size_t>(y), xl = static_cast<size_t>(x), yh, xh;
  if (yl >= height - 1) {
    // At or past the last row both rows coincide and y is pulled back onto it, so the lower weight
    // becomes 0 and nothing beyond the map is read.
    yl = yh = height - 1;
    y = static_cast<float>(yl);
  } else {
    yh = yl + 1;
  }
  if (xl >= width - 1) {
    xl = xh = width - 1;
    x = static_cast<float>(xl);
  } else {
    xh = xl + 1;
  }
  const float ly = y - static_cast<float>(yl), lx = x - static_cast<float>(xl);
  const float hy = 1.0f - ly, hx = 1.0f - lx;
  return BilinearTap{yl * width + xl, yl * width + xh, yh * width + xl, yh * width + xh,
                     hy * hx,         hy * lx,         ly * hx,         ly * lx};
}

// Finds the indices i whose position base + (i + 0.5) * step may lie in [lo, hi]. The range is
// inclusive and deliberately wide, so callers still have to test each position.
void sampleRange(float base, float step, uint64_t count, float lo, float hi, uint64_t& first, uint64_t& last) {
  // first > last stands for an empty range, and the early returns rely on it.
  first = 1;
  last = 0;
  if (count == 0 || !(step > 0.0f)) {
    if (count != 0) {
      // Without a positive step the division below is meaningless, so every index stays a
      // candidate.
      first = 0;
      last = count - 1;
    }
    return;
  }
  const double b = base, s = step;
  const double far = std::max({std::fabs(b), std::fabs(b + s * static_cast<double>(count)),
                               std::fabs(static_cast<double>(lo)), std::fabs(static_cast<double>(hi))});
  // Float evaluation of a position may be off by a few units in the last
  // place of the largest magnitude involved.
  const double slack = 8.0 * far * std::numeric_limits<float>::epsilon() / s + 2.0;
  // With base 0, step 1, count 100 and [10, 20], slack is just over 2 and the range is 7 to 22;
  // the exact one is 10 to 19.
  const double from = std::floor((lo - b) / s - 0.5 - slack);
  const double to = std::ceil((hi - b) / s - 0.5 + slack);
  const double maxIndex = static_cast<double>(count - 1);
  if (to < 0.0 || from > maxIndex) return;
  // Compares as doubles before casting, because converting a negative or too large double to
  // uint64_t is undefined.
  first = from <= 0.0 ? 0 : static_cast<uint64_t>(from);
  last = to >= maxIndex ? count - 1 : static_cast<uint64_t>(to);
}

}  // namespace mvrwrapper
}  // namespace hpc
