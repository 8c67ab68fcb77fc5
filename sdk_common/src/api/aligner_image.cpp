/*
 * Passes an accepted frame through without copying pixels, or converts it into a buffer that the
 * result owns.
 */
#include "aligner_image.h"

#include <algorithm>

namespace vizov {

int prepare_aligner_image(const cv_image_t* frame, const std::vector<int>& formats,
                          AlignerImage* out) {
  if (frame == nullptr || frame->data == nullptr) return CV_E_INVALIDARG;
  if (formats.empty() ||
      std::find(formats.begin(), formats.end(), frame->pixel_format) != formats.end()) {
    // Borrowed, so the frame must outlive out.
    out->image = frame;
    return CV_OK;
  }
  cv_image_t* converted = nullptr;
  const int code = cv_image_allocate(frame->width, frame->height, formats.front(), &converted);
  if (code != CV_OK) return code;
  // Ownership moves before the conversion, so a failed one still leaves the buffer to out.
  out->owned.reset(converted);
  if (cv_common_color_convert(frame, converted) != CV_OK) return CV_E_INVALIDARG;
  out->image = converted;
  return CV_OK;
}

}  // namespace vizov
