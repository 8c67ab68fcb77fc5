#include "object_tracker/colour_frame.h"

#include "color_convert/color_convert.h"
#include "du_zadero_image.h"

namespace dovoradad {

ColourFrame::ColourFrame(const unsigned char* image, int pixel_format, int width, int height, int stride)
    : image_(image), format_(pixel_format), width_(width), height_(height), stride_(stride) {
  const bool yuv = pixel_format == GX_PIX_FMT_YUV420P || pixel_format == GX_PIX_FMT_NV12 ||
                   pixel_format == GX_PIX_FMT_NV21;
  // A packed BGR copy past the frame limit is never made: such a frame reads
  // as grey (the conversion would refuse it, with a line, on every frame).
  chroma_ = yuv && image != nullptr && width >= 2 && height >= 2 && width % 2 == 0 && height % 2 == 0 &&
            (pixel_format != GX_PIX_FMT_YUV420P || stride % 2 == 0) &&
            int64_t{width} * 3 * height <= INT32_MAX;
}

void ColourFrame::convert() {
  converted_ = true;
  unsigned char* bgr = nullptr;
  if (ConvertBufferToBGR(image_, format_, width_, height_, stride_, &bgr) != 0 || bgr == nullptr) {
    chroma_ = false;
    return;
  }
  bgr_.reset(bgr);
}

const unsigned char* ColourFrame::pixels() {
  if (chroma_ && !converted_) convert();
  return chroma_ ? bgr_.get() : image_;
}

int ColourFrame::format() {
  if (chroma_ && !converted_) convert();
  return chroma_ ? static_cast<int>(GX_PIX_FMT_BGR888) : format_;
}

int ColourFrame::stride() {
  if (chroma_ && !converted_) convert();
  return chroma_ ? width_ * 3 : stride_;
}

}  // namespace dovoradad
