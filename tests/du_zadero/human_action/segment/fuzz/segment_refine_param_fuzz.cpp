// Arbitrary bytes as a refine-parameter buffer: unpacking and the temporary
// image must stay inside the buffer; what they hand out is read in full.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "human_action/segment/segment_refine_param.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  std::vector<unsigned char> buffer(data, data + size);
  const int length = static_cast<int>(size);
  dovoradad::SegmentRefineParam p;
  dovoradad::ClearSegmentRefineParam(&p);
  volatile float sink = 0;
  if (dovoradad::UnserializeSegmentRefineParam(buffer.data(), length, &p) == 1) {
    const float* px = reinterpret_cast<const float*>(p.image.data);
    for (int64_t i = 0; i < static_cast<int64_t>(p.image.width) * p.image.height; ++i) sink = sink + px[i];
    sink = sink + p.threshold_high;
  }
  if (gx_image_t* img = dovoradad::getSegmentTmpImg(buffer.data(), length)) {
    const float* px = reinterpret_cast<const float*>(img->data);
    sink = sink + px[static_cast<int64_t>(img->width) * img->height - 1];
  }
  return 0;
}
