// The pixels of a segment mask a caller hands in (a result's entry), read by
// its format wherever a mask is read: masks are grey (one byte a pixel,
// 0..255) or float (one float a pixel, 0..1). A float mask's bytes are not
// grey levels: it is converted, never uploaded or sampled as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_image.h"

namespace dovoradad {

// One byte a pixel, rows `stride` bytes apart.
struct GreyMaskView {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The mask as grey levels: a grey mask as it is (stride 0: rows packed), a
// float mask converted into `scratch` (clamped to 0..1, NaN as 0, times 255,
// rounded). False, logged, for a mask without pixels, a side below 1, a
// stride shorter than a row of its format, more than the frame limit or
// another format.
bool GreyMaskOf(const gx_image_t* image, std::vector<uint8_t>& scratch, GreyMaskView* out);

// The bytes of one mask pixel: 4 for a float mask, 1 for a grey one (and for
// any other format, which the readers refuse).
int64_t MaskPixelBytes(int pixel_format);

// The bytes from one row of a grey or float mask to the next: its stride, or
// a packed row (width times 1 or 4 bytes) for a stride of 0. Every reader of
// a mask's rows (the uploads, the mirror and the turn of a result) steps by
// it. Other formats keep their stride.
int64_t MaskRowStride(const gx_image_t& image);

}  // namespace dovoradad
