// The input frame of a human-action handle or tracker and the working images
// derived from it once per frame: a compact view or copy, a full-size grey
// image, a colour image reduced to the detection size and turned upright, and
// a full-size colour image. Buffers are kept between frames of equal size.
#pragma once

#include <cstdint>
#include <memory>

#include "cv_common_image_utilities.h"
#include "du_zadero_human_action.h"

namespace dovoradad {

// One frame or derived image. Formats are the exported ones (0 grey, 1 I420,
// 2 NV12, 3 NV21, 4 BGRA, 5 BGR, 6 RGBA, 7 RGB). Planes 1 and 2 are null for
// an image held in one buffer.
struct gx_image_internal_t {
  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  int pixel_format = 0;
  int width = 0;
  int height = 0;
  int strides[3] = {0, 0, 0};
  // Called on plane 0 when the last owner lets go; null for borrowed pixels.
  void (*release)(void*) = nullptr;
  int rotation = 0;

  gx_image_internal_t() = default;
  gx_image_internal_t(const gx_image_internal_t&) = delete;
  gx_image_internal_t& operator=(const gx_image_internal_t&) = delete;
  ~gx_image_internal_t() {
    if (release != nullptr && planes[0] != nullptr) release(planes[0]);
  }
};
using GXImagePtr = std::shared_ptr<gx_image_internal_t>;

// Bytes per pixel of a packed format (4 for 4 and 6, 3 for 5 and 7), else 1.
int gx_bytes_per_pixel(int pixel_format);
// Row bytes of a packed frame: width for 0-3, 4 x width for 4 and 6,
// 3 x width for 5 and 7, 0 otherwise.
int64_t gx_default_stride(int pixel_format, int width);
// The frame checks shared by every way a frame comes in: format 0-7, sides
// 1-100000, even sides for 4:2:0, stride / width holding the bytes of a
// pixel, stride x rows within 2^31 - 1 bytes. 0, or -1 after a log line.
int gx_check_frame(const void* pixels, int pixel_format, int width, int height, int stride);

class GXImageManager {
 public:
  // Detection long side 1000 in image mode, 320 in video mode.
  explicit GXImageManager(bool image_mode);
  ~GXImageManager() = default;
  GXImageManager(const GXImageManager&) = delete;
  GXImageManager& operator=(const GXImageManager&) = delete;

  // A frame in one buffer; the pixels stay the caller's. 0 or -1.
  int setImage(const unsigned char* pixels, int pixel_format, int width, int height, int stride,
               int rotation);
  // A frame given plane by plane. 0 or -1.
  int setMultiPlaneImage(const gx_multiplane_image_t& image, int rotation);
  // A frame a tracker was given, already checked by it. A record without
  // pixels gets a buffer of its packed size. 0, or -3 when that fails.
  int setImageRecord(const cv_image_t& image, int rotation);

  // Derives the requested images; each out record that is not null receives
  // its image, or zeros when it was not made. 0 or the first failing code.
  int prepare(bool grey, bool colour, bool full_colour, cv_image_t* grey_out,
              cv_image_t* colour_out, cv_image_t* full_colour_out);
  // Kind 0: the full-size grey image; kind 5: the upright colour image at
  // detection size; other kinds: -4.
  int prepareFor(int kind, cv_image_t* out);
  // Drops the derived images; the input stays.
  void reset();

  void setDetectLongSide(float side) { detect_long_side_ = side; }
  float detectLongSide() const { return detect_long_side_; }
  void setSegmentationWanted(bool wanted) { segmentation_wanted_ = wanted; }
  bool imageMode() const { return image_mode_; }
  int rotation() const { return rotation_; }
  int inputWidth() const { return input_width_; }
  float scaleX() const { return scale_x_; }
  float scaleY() const { return scale_y_; }
  float fullScaleX() const { return full_scale_x_; }
  float fullScaleY() const { return full_scale_y_; }
  const GXImagePtr& input() const { return input_; }
  const GXImagePtr& compact() const { return compact_; }

 private:
  int makeContinuous();
  int copyPacked(const gx_image_internal_t& in);
  int copyYuv(const gx_image_internal_t& in);
  int resizeForDetection();
  int rotateUpright();
  int toGray();
  int toBGR(const GXImagePtr& source, GXImagePtr& out);
  int prepareColor();

  int rotation_ = 0;
  GXImagePtr input_;
  float detect_long_side_ = 320.0f;
  GXImagePtr compact_, reduced_, upright_, grey_, colour_, full_colour_;
  bool colour_wanted_ = false;
  bool segmentation_wanted_ = false;
  int input_width_ = 0;
  bool image_mode_ = false;
  float scale_x_ = 1.0f, scale_y_ = 1.0f;
  float full_scale_x_ = 1.0f, full_scale_y_ = 1.0f;
};

// The reduction factor for an image of w x h towards a longer side of
// long_side: 1 when no reduction, else the exact ratio or the power of two it
// snaps to.
double gx_detection_scale(float long_side, int w, int h);

}  // namespace dovoradad
