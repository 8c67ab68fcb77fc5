// Small helpers for engine implementations: walking the planes of 4:2:0
// images and turning a border value into bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "imat/imat.h"

namespace sdk_cv {

// One plane of one image: first byte, width, height and row step in bytes.
struct PlaneRef {
  uint8_t* data;
  int width;
  int height;
  int step;
};

// For every image of a 4:2:0 batch: once for the luma plane, then once for the
// interleaved chroma plane (NV12, NV21) or once for each chroma plane
// (YUV420P). Planes are packed: the images must be contiguous.
void ForEachYuv420Plane(const IMat& image, const std::function<void(const PlaneRef&)>& fn);
// The same over a source and a destination batch walked together.
void ForEachYuv420PlanePair(const IMat& src, const IMat& dst,
                            const std::function<void(const PlaneRef&, const PlaneRef&)>& fn);

// First three or four components truncated to integers, saturated to bytes.
void BorderValueToBytes3(const Vec4d& value, uint8_t out[3]);
void BorderValueToBytes4(const Vec4d& value, uint8_t out[4]);

}  // namespace sdk_cv
