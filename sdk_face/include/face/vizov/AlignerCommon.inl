// Format dispatch of AlignerCommon.h.
#pragma once

namespace vizov {

namespace detail {
// Bytes per pixel of a supported format, or 0. Throws for a bad record.
int checked_view_stride(const cv_image_t* image, const char* unsupported, int* bytes_per_pixel);
}  // namespace detail

template <typename F>
void with_image_view(const cv_image_t* image, const char* unsupported, F&& f) {
  int bpp = 0;
  const int stride = detail::checked_view_stride(image, unsupported, &bpp);
  const void* data = image->data;
  switch (image->pixel_format) {
    case CV_PIX_FMT_GRAY8:
      f(imgbase::CImageRef<unsigned char>(data, image->width, image->height, stride));
      break;
    case CV_PIX_FMT_BGR888:
      f(imgbase::CImageRef<imgbase::Pixel_BGR_888>(data, image->width, image->height, stride));
      break;
    case CV_PIX_FMT_BGRA8888:
      f(imgbase::CImageRef<imgbase::Pixel_BGRA_8888>(data, image->width, image->height,
                                                          stride));
      break;
    case CV_PIX_FMT_RGB888:
      f(imgbase::CImageRef<imgbase::Pixel_RGB_888>(data, image->width, image->height, stride));
      break;
    default:
      f(imgbase::CImageRef<imgbase::Pixel_RGBA_8888>(data, image->width, image->height,
                                                          stride));
      break;
  }
}

}  // namespace vizov
