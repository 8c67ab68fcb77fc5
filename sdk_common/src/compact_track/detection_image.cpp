/*
 * Derives the image a detector runs on from a frame: crop to the region, resize to the coded
 * longer side, then turn upright. PrepareDetectionImage validates its input and runs these steps
 * in that order, each reading d->image and, if it has work to do, swapping in a new image through
 * Replace. The result records the crop and scale needed to map detections back. If no step had
 * work to do, it still points at the caller's frame, which must then outlive it.
 */
#include "vizov/compact_track/detection_image.h"

#include "dz/saturate.h"
#include "utils/log.h"
#include "vizov/compact_track/detect_size.h"

namespace vizov {

namespace {

bool IsYuv420(int format) {
  return format == CV_PIX_FMT_YUV420P || format == CV_PIX_FMT_NV12 ||
         format == CV_PIX_FMT_NV21;
}

// A new image of the given size in the work image's format, filled by `op`;
// it replaces (and releases) the previous intermediate image.
template <typename Op>
bool Replace(DetectionImage* d, int width, int height, const char* what, Op op) {
  cv_image_t* next = nullptr;
  int rc = cv_image_allocate(width, height, d->image->pixel_format, &next);
  if (rc == CV_OK) rc = op(next);
  if (rc != CV_OK) {
    cv_image_release(next);
    DZ_LOGW("detection skipped: %s to %d x %d failed (%d)", what, width, height, rc);
    return false;
  }
  // Only now may the old image go: op may have read it as its source, and reset frees it.
  d->owned.reset(next);
  d->image = next;
  return true;
}

bool CropToRegion(const cv_image_t* frame, const cv_rect_t& region, DetectionImage* d) {
  cv_rect_t r = region;
  if (r.left < 1) r.left = 0;
  if (r.top < 1) r.top = 0;
  const bool right_clamped = r.right >= frame->width;
  const bool bottom_clamped = r.bottom >= frame->height;
  if (right_clamped) r.right = frame->width;
  if (bottom_clamped) r.bottom = frame->height;
  const bool whole = r.left == 0 && r.top == 0 && right_clamped && bottom_clamped;
  // Nothing left after clamping, as with left 2000 in a 1920-wide frame, means the full frame is
  // used and has_roi is not set.
  if (whole || r.right - r.left <= 0 || r.bottom - r.top <= 0) return true;
  if (!Replace(d, r.right - r.left, r.bottom - r.top, "region crop",
               [&](cv_image_t* dst) { return cv_common_crop(frame, &r, dst); })) {
    return false;
  }
  d->has_roi = true;
  d->roi = r;
  return true;
}

bool ResizeToCode(int code, DetectionImage* d) {
  const int target = DetectSizeLongerSide(code);
  if (target == 0) return true;
  const int w = d->image->width, h = d->image->height;
  int nw = target, nh = target;
  if (h > w) {
    nw = dz::saturate_f32_to_i32(static_cast<float>(w) * (static_cast<float>(target) / h));
  } else {
    nh = dz::saturate_f32_to_i32(static_cast<float>(h) * (static_cast<float>(target) / w));
  }
  // Set even when the size already matches (then 1). For 1920 x 1080 and code 8 the target is 640,
  // so nh is 360 and scale 1/3.
  d->scale = static_cast<float>(target) / static_cast<float>(h > w ? h : w);
  if (nw == w && nh == h) return true;
  if (nw <= 0 || nh <= 0) {
    DZ_LOGW("detection skipped: %d x %d resized to a longer side of %d has no pixels", w, h,
            target);
    return false;
  }
  if (IsYuv420(d->image->pixel_format)) {
    // 4:2:0 chroma covers 2 x 2 pixels, so odd sides grow by one; scale keeps the unrounded ratio.
    nw += nw & 1;
    nh += nh & 1;
  }
  const cv_image_t* src = d->image;
  return Replace(d, nw, nh, "resize", [&](cv_image_t* dst) {
    return cv_common_resize(src, dst, CV_IMAGE_RESIZE_BILINEAR);
  });
}

bool RotateUpright(int orientation, DetectionImage* d) {
  if (orientation == CV_ORIENTATION_0) return true;
  // A quarter turn swaps the sides: 640 x 360 becomes 360 x 640.
  const bool turned = orientation != CV_ORIENTATION_180;
  const int w = turned ? d->image->height : d->image->width;
  const int h = turned ? d->image->width : d->image->height;
  const cv_image_t* src = d->image;
  return Replace(d, w, h, "rotation", [&](cv_image_t* dst) {
    return cv_common_rotate(src, dst, 90 * orientation);
  });
}

}  // namespace

bool PrepareDetectionImage(const cv_image_t* frame, const detect_info& info, int default_code,
                           DetectionImage* out) {
  *out = DetectionImage();
  if (frame == nullptr || frame->data == nullptr || frame->width <= 0 || frame->height <= 0) {
    return false;
  }
  if (info.orientation < CV_ORIENTATION_0 || info.orientation > CV_ORIENTATION_270) {
    DZ_LOGW("detection skipped: orientation %d is not 0 to 3", info.orientation);
    return false;
  }
  out->image = frame;
  const int code = info.detect_size != 0 ? info.detect_size : default_code;
  if (CropToRegion(frame, info.roi, out) && ResizeToCode(code, out) &&
      RotateUpright(info.orientation, out)) {
    return true;
  }
  *out = DetectionImage();
  return false;
}

}  // namespace vizov
