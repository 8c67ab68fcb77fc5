// Pieces the CPU region executors share: FLOAT32 checks, region record
// validation, saturating rounding and bilinear reads of a clamped plane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvr_op3_region_image.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"

namespace hpc {
namespace mvrwrapper {

// Refuses (1) bottoms or tops that are not FLOAT32: the own executors read
// and write floats only.
void requireFloat32(const Layer& layer, const char* unit);

// The pooling executors' view of a layer with features, regions and a top;
// `wholeRecord` spaces regions d0 x d1 x d2 values apart, else d2.
RegionPoolingData regionPoolingData(const Layer& layer, bool wholeRecord);

// Settings and data of the two align-pooling executors.
template <class E>
void fillAlignPooling(E& e, const Layer& layer) {
  const auto& p = *static_cast<const ROIAlignPoolingParameterBase*>(layer.param);
  e.data = regionPoolingData(layer, false);
  e.pooledH = p.pooled_h;
  e.pooledW = p.pooled_w;
  e.spatialScale = p.spatial_scale;
  e.sampleNum = p.sample_num;
}

// Coordinates a region may use: finite, and within the 32-bit integer range
// once scaled. Other regions give 0.
bool usableCoordinates(const float* values, size_t n, float scale);

// Rounds halves away from zero and saturates to +-2^52 (NaN 0), a range in
// which a few sums and differences cannot overflow.
int64_t roundToInt64(double v);
// floor / ceil saturated likewise.
int64_t floorToInt64(double v);
int64_t ceilToInt64(double v);

// Where and how much a bilinear sample reads, for (y, x) already inside
// [0, H] x [0, W] after raising negatives to 0: rows and columns at or past
// the last one read the last one.
struct BilinearTap {
  size_t i00, i01, i10, i11;  // offsets of (low, low), (low, high), (high, low), (high, high)
  float w00, w01, w10, w11;
  float read(const float* plane) const {
    return w00 * plane[i00] + w01 * plane[i01] + w10 * plane[i10] + w11 * plane[i11];
  }
};
BilinearTap bilinearTap(size_t height, size_t width, float y, float x);

// Sample indices 0 .. count-1 of one axis whose position
// base + (i + 0.5) * step may fall within [lo, hi]; the others lie outside
// for certain. Keeps the sample loops of huge regions bounded.
void sampleRange(float base, float step, uint64_t count, float lo, float hi, uint64_t& first, uint64_t& last);

}  // namespace mvrwrapper
}  // namespace hpc
