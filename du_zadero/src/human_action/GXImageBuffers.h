// Buffers and views of the image manager's records.
#pragma once

#include <cstdlib>

#include "human_action/GXImage.h"

namespace dovoradad {

// Gives the record a buffer of stride x height bytes (x 3/2 for 4:2:0) and
// 20 spare bytes, released with free. 0, or -3 when it cannot be had.
inline int AllocateImage(gx_image_internal_t& image) {
  int64_t bytes = int64_t{image.strides[0]} * image.height;
  if (image.pixel_format >= 1 && image.pixel_format <= 3) bytes = bytes / 2 * 3;
  if (bytes < 0) return -3;
  void* p = std::malloc(static_cast<size_t>(bytes) + 20);
  if (p == nullptr) return -3;
  image.planes[0] = static_cast<unsigned char*>(p);
  image.release = &std::free;
  return 0;
}

// Makes `slot` a packed single-buffer image of that format and size, to be
// written from `source`. It keeps its buffer when that is the manager's own,
// of the same format and size, and not the source's (derived images may share
// one record when a step has nothing to do).
inline int ReuseOrAllocate(GXImagePtr& slot, const GXImagePtr& source, int pixel_format,
                           int width, int height) {
  if (slot && slot != source && slot->release == &std::free &&
      slot->pixel_format == pixel_format && slot->width == width && slot->height == height &&
      slot->planes[1] == nullptr) {
    return 0;
  }
  auto image = std::make_shared<gx_image_internal_t>();
  image->pixel_format = pixel_format;
  image->width = width;
  image->height = height;
  image->strides[0] = static_cast<int>(gx_default_stride(pixel_format, width));
  if (AllocateImage(*image) != 0) return -3;
  slot = std::move(image);
  return 0;
}

// A view over the planes of `in`, as wide as its first stride (padded rows
// are copied instead, so that is the frame's width); the pixels stay with
// their owner.
inline GXImagePtr MakeView(const gx_image_internal_t& in, unsigned char* p0, unsigned char* p1,
                           unsigned char* p2) {
  auto view = std::make_shared<gx_image_internal_t>();
  view->planes[0] = p0;
  view->planes[1] = p1;
  view->planes[2] = p2;
  view->pixel_format = in.pixel_format;
  view->width = in.strides[0];
  view->height = in.height;
  view->strides[0] = in.strides[0];
  view->strides[1] = p1 != nullptr ? in.strides[1] : 0;
  view->strides[2] = p2 != nullptr ? in.strides[2] : 0;
  view->rotation = in.rotation;
  return view;
}

}  // namespace dovoradad
