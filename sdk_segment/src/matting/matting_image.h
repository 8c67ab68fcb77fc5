// Owned cv_image_t records and packed-row access for the matting engine.
#pragma once

#include <memory>

#include "cv_common_image_utilities.h"

namespace gen_matting {

struct ImageReleaser {
  void operator()(cv_image_t* image) const { cv_image_release(image); }
};
using OwnedImage = std::unique_ptr<cv_image_t, ImageReleaser>;

// A new zeroed image, or null.
inline OwnedImage NewImage(int w, int h, int format) {
  cv_image_t* out = nullptr;
  if (cv_image_allocate(w, h, format, &out) != 0) return nullptr;
  return OwnedImage(out);
}

inline unsigned char* Row(const cv_image_t* image, int y) {
  return image->data + cv_image_row_step(image) * y;
}

inline bool IsColourFormat(int f) {
  return f == CV_PIX_FMT_BGRA8888 || f == CV_PIX_FMT_BGR888 || f == CV_PIX_FMT_RGBA8888 ||
         f == CV_PIX_FMT_RGB888;
}

}  // namespace gen_matting
