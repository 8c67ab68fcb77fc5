// The segment refine-parameter buffer: one self-contained byte block that
// carries a probability map, the colour statistics and three settings from a
// segment kind to the GPU refinement. Layout (little-endian, as in memory):
//   0                 gx_image_t header (pixel pointer re-pointed on read)
//   32                W x H floats of the map, rows packed
//   32 + 4WH          1024 floats of colour statistics
//   4128 + 4WH        ratio, threshold low, threshold high
// Length 4WH + 4140; the allocation holds 10 bytes more.
#pragma once

#include <memory>

#include "cv_common_image_utilities.h"
#include "du_zadero_image.h"

namespace dovoradad {

constexpr int kSegmentRefineFixedBytes = 4140;

struct SegmentRefineParam {
  gx_image_t image;  // pixels point into the buffer
  float statistics[1024];
  float ratio;
  float threshold_low;
  float threshold_high;
};

// Packs a GRAYF32 map into a new buffer held by `holder` (its previous buffer
// released). 1 on success; 0, with *length 0, when the map cannot be packed
// or the allocation fails.
int SerializeSegmentRefineParam(const float* statistics, const cv_image_t* map,
                                std::shared_ptr<unsigned char>* holder, int* length, float ratio,
                                float low, float high);
// 1 when the buffer holds a consistent map; 0 otherwise (short buffers and
// size mismatches are logged).
int UnserializeSegmentRefineParam(unsigned char* buffer, int length, SegmentRefineParam* out);
// The buffer's header as an image whose pixels are the buffer's own, or null.
gx_image_t* getSegmentTmpImg(unsigned char* buffer, int length);
void ClearSegmentRefineParam(SegmentRefineParam* out);

}  // namespace dovoradad
