// Input frames of the image manager and the compact view or copy every
// derived image starts from.
#include "human_action/GXImage.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "human_action/GXImageBuffers.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr int kMaxSide = 100000;
constexpr int64_t kMaxFrameBytes = std::numeric_limits<int32_t>::max();

bool IsYuv(int format) { return format >= 1 && format <= 3; }

bool SideInRange(int side) { return side >= 1 && side <= kMaxSide; }

int64_t FrameBytes(int format, int64_t stride, int height) {
  const int64_t bytes = stride * height;
  return IsYuv(format) ? bytes / 2 * 3 : bytes;
}

}  // namespace

int gx_bytes_per_pixel(int pixel_format) {
  if (pixel_format == 4 || pixel_format == 6) return 4;
  if (pixel_format == 5 || pixel_format == 7) return 3;
  return 1;
}

int64_t gx_default_stride(int pixel_format, int width) {
  if (pixel_format >= 0 && pixel_format <= 7) return int64_t{width} * gx_bytes_per_pixel(pixel_format);
  return 0;
}

int gx_check_frame(const void* pixels, int pixel_format, int width, int height, int stride) {
  if (pixels == nullptr) {
    DZ_LOGE("input image pointer is null");
    return -1;
  }
  if (!SideInRange(width) || !SideInRange(height)) {
    DZ_LOGE("input image size is invalide, width: %d, height: %d", width, height);
    return -1;
  }
  if (IsYuv(pixel_format) && (width % 2 != 0 || height % 2 != 0)) {
    DZ_LOGE("do not support odd width or odd height NV21/NV12/YUV detect");
    return -1;
  }
  // Formats past 7 have no derived images: refused here rather than later.
  if (pixel_format < 0 || pixel_format > 7 || stride / width < gx_bytes_per_pixel(pixel_format)) {
    DZ_LOGE("input image format is not supported: %d, stride: %d, width: %d", pixel_format,
            stride, width);
    return -1;
  }
  if (FrameBytes(pixel_format, stride, height) > kMaxFrameBytes) {
    DZ_LOGE("input image size is invalide, width: %d, height: %d", width, height);
    return -1;
  }
  return 0;
}

GXImageManager::GXImageManager(bool image_mode)
    : detect_long_side_(image_mode ? 1000.0f : 320.0f), image_mode_(image_mode) {}

int GXImageManager::setImage(const unsigned char* pixels, int pixel_format, int width, int height,
                             int stride, int rotation) {
  input_width_ = width;
  // Stride 0 means packed rows, as for the multi-plane and record forms.
  if (stride == 0 && SideInRange(width))
    stride = static_cast<int>(gx_default_stride(pixel_format, width));
  if (gx_check_frame(pixels, pixel_format, width, height, stride) != 0) return -1;
  rotation_ = rotation;
  auto in = std::make_shared<gx_image_internal_t>();
  in->planes[0] = const_cast<unsigned char*>(pixels);
  in->pixel_format = pixel_format;
  in->width = width;
  in->height = height;
  in->strides[0] = stride;
  in->rotation = rotation;
  input_ = std::move(in);
  scale_x_ = scale_y_ = 1.0f;
  return 0;
}

int GXImageManager::setMultiPlaneImage(const gx_multiplane_image_t& image, int rotation) {
  const int w = image.width, h = image.height, format = image.pixel_format;
  input_width_ = w;
  const bool nv = format == 2 || format == 3;
  int64_t strides[3] = {image.strides[0], image.strides[1], nv ? 0 : image.strides[2]};
  if (strides[0] == 0 && SideInRange(w)) strides[0] = gx_default_stride(format, w);
  // Plane 0 is checked as the one-buffer form checks its frame, with its lines.
  if (gx_check_frame(image.planes[0], format, w, h, static_cast<int>(strides[0])) != 0) return -1;
  // Planes given apart carry their own strides: each must hold a row of its
  // plane, or the derived images would read past the caller's rows.
  const int64_t chroma_row = format == 1 ? w / 2 : w;
  if (IsYuv(format) && image.planes[1] != nullptr) {
    if (strides[1] == 0) strides[1] = chroma_row;
    if (format == 1 && strides[2] == 0) strides[2] = chroma_row;
    // All planes together within the frame limit, each at its own stride:
    // a huge chroma stride would otherwise put later rows far past the plane.
    const int64_t chroma_rows = h / 2;
    const bool chroma_fits =
        strides[1] >= chroma_row &&
        (nv || (strides[2] >= chroma_row && image.planes[2] != nullptr)) &&
        strides[0] * h + (strides[1] + strides[2]) * chroma_rows <= kMaxFrameBytes;
    if (!chroma_fits) {
      // Plane 0 is sound here: the line names the chroma planes' own strides.
      DZ_LOGE("input image chroma planes refused: format %d, chroma strides %d and %d for rows "
              "of %lld bytes, plane 2 %s, within %lld bytes with plane 0",
              format, image.strides[1], nv ? 0 : image.strides[2],
              static_cast<long long>(chroma_row),
              nv ? "unused" : image.planes[2] != nullptr ? "given" : "null",
              static_cast<long long>(kMaxFrameBytes));
      return -1;
    }
  }
  rotation_ = rotation;
  auto in = std::make_shared<gx_image_internal_t>();
  in->planes[0] = image.planes[0];
  in->planes[1] = IsYuv(format) ? image.planes[1] : nullptr;
  in->planes[2] = format == 1 && in->planes[1] != nullptr ? image.planes[2] : nullptr;
  in->pixel_format = format;
  in->width = w;
  in->height = h;
  for (int i = 0; i < 3; ++i) in->strides[i] = static_cast<int>(strides[i]);
  if (in->planes[1] == nullptr) in->strides[1] = in->strides[2] = 0;
  in->rotation = rotation;
  input_ = std::move(in);
  scale_x_ = scale_y_ = 1.0f;
  return 0;
}

int GXImageManager::setImageRecord(const cv_image_t& image, int rotation) {
  input_width_ = image.width;
  rotation_ = rotation;
  auto in = std::make_shared<gx_image_internal_t>();
  in->pixel_format = image.pixel_format;
  in->width = image.width;
  in->height = image.height;
  in->strides[0] = image.stride != 0 ? image.stride
                                     : static_cast<int>(gx_default_stride(image.pixel_format, image.width));
  in->rotation = rotation;
  if (image.data != nullptr) {
    in->planes[0] = image.data;
  } else if (AllocateImage(*in) != 0) {
    return -3;
  }
  input_ = std::move(in);
  scale_x_ = scale_y_ = 1.0f;
  return 0;
}

void GXImageManager::reset() {
  compact_.reset();
  reduced_.reset();
  upright_.reset();
  grey_.reset();
  colour_.reset();
  full_colour_.reset();
}

// Compact image: one buffer of packed rows where the frame allows it, a view
// wherever the frame already is one, a copy otherwise.
int GXImageManager::makeContinuous() {
  if (!input_) return -1;
  const gx_image_internal_t& in = *input_;
  const int format = in.pixel_format;
  const int64_t s = in.strides[0];
  if (format >= 4 && format <= 7) {
    if (s == gx_default_stride(format, in.width)) {
      compact_ = input_;
      return 0;
    }
    return copyPacked(in);
  }
  // Padded rows are copied to the frame's width: a view as wide as the
  // stride would show the trackers the padding as part of the picture.
  if (s > in.width) return copyYuv(in);
  if (format == 0 || in.planes[1] == nullptr ||
      (format != 1 && in.planes[1] == in.planes[0] + s * in.height)) {
    compact_ = MakeView(in, in.planes[0], nullptr, nullptr);
    return 0;
  }
  // A view as wide as the luma stride needs chroma rows as wide; planes with
  // narrower chroma rows are copied instead of read past their ends.
  const int64_t chroma_row = format == 1 ? s / 2 : s;
  const bool chroma_fits =
      in.strides[1] >= chroma_row && (format != 1 || in.strides[2] >= chroma_row);
  if (colour_wanted_ || !chroma_fits) return copyYuv(in);
  compact_ = MakeView(in, in.planes[0], in.planes[1], in.planes[2]);
  return 0;
}

int GXImageManager::copyPacked(const gx_image_internal_t& in) {
  const int64_t row = gx_default_stride(in.pixel_format, in.width);
  if (ReuseOrAllocate(compact_, input_, in.pixel_format, in.width, in.height) != 0) return -3;
  for (int y = 0; y < in.height; ++y) {
    std::memcpy(compact_->planes[0] + row * y, in.planes[0] + int64_t{in.strides[0]} * y, row);
  }
  return 0;
}

int GXImageManager::copyYuv(const gx_image_internal_t& in) {
  const int w = in.width, h = in.height, format = in.pixel_format;
  const int64_t s = in.strides[0];
  if (ReuseOrAllocate(compact_, input_, format, w, h) != 0) return -3;
  unsigned char* dst = compact_->planes[0];
  for (int y = 0; y < h; ++y) std::memcpy(dst + int64_t{w} * y, in.planes[0] + s * y, w);
  if (format == 0) return 0;
  unsigned char* chroma = dst + int64_t{w} * h;
  const bool apart = in.planes[1] != nullptr;
  if (format == 1) {
    const unsigned char* u = apart ? in.planes[1] : in.planes[0] + s * h;
    const unsigned char* v = apart ? in.planes[2] : in.planes[0] + s * h * 5 / 4;
    const int64_t su = apart ? in.strides[1] : s / 2, sv = apart ? in.strides[2] : s / 2;
    const int64_t half = w / 2, plane = half * (h / 2);
    for (int y = 0; y < h / 2; ++y) {
      std::memcpy(chroma + half * y, u + su * y, half);
      std::memcpy(chroma + plane + half * y, v + sv * y, half);
    }
    return 0;
  }
  const unsigned char* uv = apart ? in.planes[1] : in.planes[0] + s * h;
  const int64_t suv = apart ? in.strides[1] : s;
  for (int y = 0; y < h / 2; ++y) std::memcpy(chroma + int64_t{w} * y, uv + suv * y, w);
  return 0;
}

}  // namespace dovoradad
