// The derived images of a frame: reduction towards the detection size,
// upright turn, grey and colour conversions, and the per-frame preparation.
#include <cmath>

#include "color_convert/color_convert.h"
#include "cv_common_image_ops.h"
#include "du_zadero_color_convert.h"
#include "human_action/GXImage.h"
#include "human_action/GXImageBuffers.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"
#include "velrix_resize.h"

namespace dovoradad {

namespace {

// Formats 1 to 3 are the 4:2:0 layouts: 1 keeps U and V in planes of their own, 2 and 3 interleave
// them in one chroma plane.
bool IsYuv(int format) { return format >= 1 && format <= 3; }

// Carries only the first plane's pointer and stride. Whoever receives the record of a 4:2:0 image
// must therefore find the chroma directly behind the luma rows. The record borrows the pixels and
// does not keep the image alive.
cv_image_t ToRecord(const gx_image_internal_t& image) {
  cv_image_t record{};
  record.data = image.planes[0];
  record.pixel_format = image.pixel_format;
  record.width = image.width;
  record.height = image.height;
  record.stride = image.strides[0];
  return record;
}

void Publish(const GXImagePtr& image, cv_image_t* out) {
  if (out != nullptr && image) *out = ToRecord(*image);
}

// A 4:2:0 record whose chroma does not sit right after its luma rows.
bool PlanesApart(const gx_image_internal_t& image) {
  // A null second plane pointer means the image is one packed buffer that plane 0 describes
  // completely.
  if (!IsYuv(image.pixel_format) || image.planes[1] == nullptr) return false;
  // I420 with a chroma pointer counts as apart wherever that pointer leads. For the interleaved
  // formats the address decides: with stride 640 and height 480, chroma at offset 307200 is still
  // packed.
  return image.pixel_format == 1 ||
         image.planes[1] != image.planes[0] + int64_t{image.strides[0]} * image.height;
}

FastImageMat Plane(unsigned char* data, int cols, int rows, int64_t step, int channels) {
  return velrix_mat_u8(channels, cols, rows, static_cast<uint64_t>(step), data);
}

// Plane-by-plane bilinear reduction of a 4:2:0 image held in separate planes
// into a packed buffer.
int ResizeYuvPlanes(const gx_image_internal_t& src, gx_image_internal_t& dst) {
  const int sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
  unsigned char* d = dst.planes[0];
  const FastImageMat sy = Plane(src.planes[0], sw, sh, src.strides[0], 1);
  const FastImageMat dy = Plane(d, dw, dh, dw, 1);
  // The destination is tightly packed, so chroma starts after dw * dh luma bytes. For a 320x240
  // I420 result U starts at 76800 and V at 96000. Halving the sides loses nothing because EvenSide
  // made them even.
  unsigned char* dc = d + int64_t{dw} * dh;
  mvr_status rc;
  if (src.pixel_format == 1) {
    const FastImageMat su = Plane(src.planes[1], sw / 2, sh / 2, src.strides[1], 1);
    const FastImageMat sv = Plane(src.planes[2], sw / 2, sh / 2, src.strides[2], 1);
    const FastImageMat du = Plane(dc, dw / 2, dh / 2, dw / 2, 1);
    const FastImageMat dv = Plane(dc + int64_t{dw / 2} * (dh / 2), dw / 2, dh / 2, dw / 2, 1);
    rc = velrix_resize_bilinear_i420_planes(&sy, &su, &sv, &dy, &du, &dv);
  } else {
    // Interleaved chroma is treated as two-channel pixels: half as many columns as the luma, but
    // the same dw bytes in a packed row.
    const FastImageMat suv = Plane(src.planes[1], sw / 2, sh / 2, src.strides[1], 2);
    const FastImageMat duv = Plane(dc, dw / 2, dh / 2, dw, 2);
    rc = src.pixel_format == 2 ? velrix_resize_bilinear_nv12_planes(&sy, &suv, &dy, &duv)
                               : velrix_resize_bilinear_nv21_planes(&sy, &suv, &dy, &duv);
  }
  if (rc != 0) DZ_LOGE("yuv resize error code %d", static_cast<int>(rc));
  return static_cast<int>(rc);
}

// Rounds the scaled side to an even number, which 4:2:0 chroma needs: 1080 at scale 0.25 gives 135
// pairs, so 270.
int EvenSide(int side, double scale) {
  // Halves away from zero; a very elongated frame keeps at least 2 pixels.
  const double half = std::round(static_cast<double>(side) * scale / 2.0);
  return half < 1.0 ? 2 : static_cast<int>(half) * 2;
}

int GreyCode(int format) {
  switch (format) {
    case 4: return GX_BGRA_GRAY;
    case 5: return GX_BGR_GRAY;
    case 6: return GX_RGBA_GRAY;
    case 7: return GX_RGB_GRAY;
    default: return -1;
  }
}

int BgrCode(int format) {
  switch (format) {
    case 0: return GX_GRAY_BGR;
    case 1: return GX_YUV420P_BGR;
    case 2: return GX_NV12_BGR;
    default: return GX_NV21_BGR;
  }
}

}  // namespace

// Picks the reduction factor, preferring 1, 1/2, 1/4 and so on when the exact ratio d lies a
// little below one of them. With long_side 640, a 1440-wide frame has d = 0.444, within 20% of
// 0.5, and gets 0.5; a 1920-wide one has d = 0.333, near neither 0.5 nor 0.25, and keeps 0.333.
// Snapping only goes upwards, so the reduced image can be longer than long_side.
double gx_detection_scale(float long_side, int w, int h) {
  const float d = long_side / static_cast<float>(w > h ? w : h);
  if (d >= 1.0f) return 1.0;
  float f = 1.0f;
  float scale = d;
  for (int i = 1; i <= 8; ++i) {
    // The full size has the wider tolerance: a ratio from 0.6 up means no reduction at all.
    const float t = i == 1 ? 0.4f : 0.2f;
    if (std::fabs(d - f) <= f * t) {
      scale = f;
      break;
    }
    f /= 2.0f;
    // Once d is at least the next smaller power it sits between two powers without being close to
    // the upper one, so the exact ratio stands.
    if (d >= f) break;
  }
  // Near-1 results become exactly 1.0, which lets the caller test with == and skip the resize.
  return 1.0 - static_cast<double>(scale) <= 0.0001 ? 1.0 : static_cast<double>(scale);
}

// Fills reduced_ from compact_, so makeContinuous has to run first, as both prepare and prepareFor
// do.
int GXImageManager::resizeForDetection() {
  const gx_image_internal_t& c = *compact_;
  const double scale = gx_detection_scale(detect_long_side_, c.width, c.height);
  if (scale == 1.0) {
    // Shares the image instead of copying it. reduced_ and compact_ are then the same object, and
    // writing into one would change the other.
    reduced_ = compact_;
    return 0;
  }
  const int w = EvenSide(c.width, scale), h = EvenSide(c.height, scale);
  if (ReuseOrAllocate(reduced_, compact_, c.pixel_format, w, h) != 0) return -3;
  // A cv_image_t made by ToRecord has no chroma pointers, so separate planes must be resized one
  // by one.
  if (PlanesApart(c)) return ResizeYuvPlanes(c, *reduced_);
  const cv_image_t src = ToRecord(c);
  cv_image_t dst = ToRecord(*reduced_);
  return cv_common_resize(&src, &dst, CV_IMAGE_RESIZE_BILINEAR);
}

int GXImageManager::rotateUpright() {
  const int r = rotation_;
  if (r == 0) {
    upright_ = reduced_;
    return 0;
  }
  const gx_image_internal_t& src = *reduced_;
  // Separate planes can still arrive here when no reduction took place, since reduced_ is then
  // compact_ itself.
  if (PlanesApart(src)) {
    DZ_LOGE("The function of Rotate not support the multi plane image: %s, %d\n", __FILE__,
            __LINE__);
    return -6;
  }
  // Rotations 1 and 3 are quarter turns and exchange the sides: 640x360 becomes 360x640. The other
  // value keeps the size.
  const bool swap = r == 1 || r == 3;
  if (ReuseOrAllocate(upright_, reduced_, src.pixel_format, swap ? src.height : src.width,
                      swap ? src.width : src.height) != 0) {
    return -3;
  }
  const cv_image_t in = ToRecord(src);
  cv_image_t out = ToRecord(*upright_);
  return utils_rotate(&in, &out, r);
}

int GXImageManager::toGray() {
  const gx_image_internal_t& c = *compact_;
  if (c.pixel_format == 1) {
    // Read as it is, I420's limited-range luma showed the face networks a
    // paler picture than NV12, NV21 or colour frames of it: a dim face found
    // in those was missed in I420.
    if (ReuseOrAllocate(grey_, compact_, 0, c.width, c.height) != 0) return -3;
    StretchLimitedLuma(c.planes[0], c.strides[0], grey_->planes[0], grey_->strides[0], c.width,
                       c.height);
    grey_->rotation = c.rotation;
    return 0;
  }
  // The first plane already is the grey picture, so grey_ becomes a view of it without a copy. The
  // view holds a bare pointer and no reference to compact_, whose pixels must outlive it.
  if (IsYuv(c.pixel_format) || c.pixel_format == 0) {
    auto view = std::make_shared<gx_image_internal_t>();
    view->planes[0] = c.planes[0];
    view->width = c.width;
    view->height = c.height;
    view->strides[0] = c.width;
    view->rotation = c.rotation;
    grey_ = std::move(view);
    return 0;
  }
  const int code = GreyCode(c.pixel_format);
  if (code < 0) {
    DZ_LOGE("invalidate format toGray!");
    return -4;
  }
  if (ReuseOrAllocate(grey_, compact_, 0, c.width, c.height) != 0) return -3;
  // The converter is given no strides, so rows in both buffers have to follow each other without
  // padding.
  return du_zadero_color_convert(c.planes[0], grey_->planes[0], c.width, c.height, code);
}

// Formats from 4 up pass through unchanged, so the result may be BGRA, RGBA or RGB as well as BGR;
// readers have to look at its pixel_format.
int GXImageManager::toBGR(const GXImagePtr& source, GXImagePtr& out) {
  const gx_image_internal_t& s = *source;
  if (s.pixel_format >= 4) {
    out = source;
    return 0;
  }
  // The converter takes a single source pointer and could not reach chroma held in another plane.
  if (s.planes[1] != nullptr) {
    DZ_LOGE("the function of toBGR not support the multi plane image: %s, %d\n", __FILE__,
            __LINE__);
    return -6;
  }
  // A grey or 4:2:0 image within the frame limit can have a BGR copy past
  // it: refused before the copy is allocated.
  if (CheckColourCopy(s.pixel_format, s.width, s.height, 3) != 0) return -1;
  if (ReuseOrAllocate(out, source, 5, s.width, s.height) != 0) return -3;
  return du_zadero_color_convert(s.planes[0], out->planes[0], s.width, s.height,
                                 BgrCode(s.pixel_format));
}

int GXImageManager::prepareColor() {
  // Reduction and turn come before the conversion, so they handle fewer bytes: 1.5 per pixel in
  // 4:2:0 against 3 in BGR. An unrotated colour frame skips both and is used at full size.
  if (rotation_ != 0 || input_->pixel_format <= 3) {
    int rc = resizeForDetection();
    if (rc != 0) return rc;
    // Measured before the turn, so the factors belong to the axes of compact_. They can differ
    // because each side is rounded by itself: 1920x1078 reduced to 640x360 gives 3.0 and about
    // 2.994.
    scale_x_ = static_cast<float>(compact_->width) / static_cast<float>(reduced_->width);
    scale_y_ = static_cast<float>(compact_->height) / static_cast<float>(reduced_->height);
    rc = rotateUpright();
    if (rc != 0) return rc;
    return toBGR(upright_, colour_);
  }
  scale_x_ = scale_y_ = 1.0f;
  return toBGR(compact_, colour_);
}

int GXImageManager::prepare(bool grey, bool colour, bool full_colour, cv_image_t* grey_out,
                            cv_image_t* colour_out, cv_image_t* full_colour_out) {
  // Clearing the outputs first means that after a failure the records not yet reached are empty,
  // while those already published stay filled.
  for (cv_image_t* out : {grey_out, colour_out, full_colour_out}) {
    if (out != nullptr) *out = cv_image_t{};
  }
  colour_wanted_ = colour || full_colour;
  int rc = makeContinuous();
  if (rc != 0) return rc;
  if (grey) {
    rc = toGray();
    if (rc != 0) return rc;
    Publish(grey_, grey_out);
  }
  if (colour) {
    rc = prepareColor();
    if (rc != 0) return rc;
    Publish(colour_, colour_out);
  }
  if (full_colour) {
    // Converts compact_ directly, with neither reduction nor turn, so this image keeps the frame's
    // own size and orientation.
    rc = toBGR(compact_, full_colour_);
    if (rc != 0) return rc;
    full_scale_x_ = static_cast<float>(compact_->width) / static_cast<float>(full_colour_->width);
    full_scale_y_ =
        static_cast<float>(compact_->height) / static_cast<float>(full_colour_->height);
    Publish(full_colour_, full_colour_out);
  }
  return 0;
}

// Prepares one image; kind uses the pixel format codes, 0 for grey and 5 for BGR. The record is
// filled only on success, and an unknown kind is refused with -4 after makeContinuous has run.
int GXImageManager::prepareFor(int kind, cv_image_t* out) {
  if (out != nullptr) *out = cv_image_t{};
  int rc = makeContinuous();
  if (rc != 0) return rc;
  if (kind == 0) {
    rc = toGray();
    if (rc == 0) Publish(grey_, out);
    return rc;
  }
  if (kind == 5) {
    rc = prepareColor();
    if (rc == 0) Publish(colour_, out);
    return rc;
  }
  DZ_LOGE("Invalid Image Manager");
  return -4;
}

}  // namespace dovoradad
