/*
 * Cuts network-sized float patches around rectangles, rotated rectangles or landmark sets. Each
 * crop first settles a 3 x 3 patch_to_image matrix and its inverse, then warps the source in its
 * own format through WarpInto, and finish_patch turns the bytes into normalised planes. The batch
 * functions check the sizes, allocate one array for all targets and call the single-crop code per
 * target. That array is handed to the caller, who must free it with delete[]. Rectangle crops
 * compute their transforms afresh, while landmark crops read and update the ones passed in.
 */
#include "FastCropFace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "AffineTransform2D.h"
#include "ImageAPI/ImageAPI.h"
#include "ImageResize.h"
#include "WarpPespective.h"
#include "cv_common_exception.h"
#include "dz/assert.h"
#include "dz/saturate.h"
#include "vizov/Common/patch_normalize.h"

namespace vizov {

namespace {

using sdk_cv::IMat;
using sdk_cv::PixelFormat;

constexpr double kPi = 3.14159265358979323846;

// The failed expression's text becomes the exception message. CROP_CHECK(!"text") fails whenever
// it is reached, since a string literal is a non-null pointer; the switches use it for unsupported
// formats.
#define CROP_CHECK(expr) DZ_CHECK_THROW(expr, CV_Common_Exception(#expr, CV_E_INVALIDARG))

// Inverse of a transform; a singular one (empty rect, zero side) gives all
// zeros instead of infinities.
void invert_or_zero(const float* m, float* inverse) {
  imgbase::invertMatrix3x3(m, inverse);
  if (!std::all_of(inverse, inverse + 9, [](float v) { return std::isfinite(v); }))
    std::fill(inverse, inverse + 9, 0.f);
}

// Also serves as the argument check: the single rectangle crops call it just to reject bad sizes
// and formats. Counting in size_t avoids int overflow; 112 x 112 in RGB888 gives 3 x 12544 = 37632
// floats.
size_t PatchFloats(int width, int height, int out_format) {
  CROP_CHECK(width > 0 && height > 0);
  return static_cast<size_t>(patch_channel_count(out_format)) * static_cast<size_t>(width) *
         static_cast<size_t>(height);
}

// T stands for one pixel, so its size must equal the format's bytes per pixel: it sets both how
// the rows are read and how many border components are used (1, 3 or 4).
template <typename T>
void WarpAs(const IMat& src, IMat& dst, const float* patch_to_image, const sdk_cv::Vec4d& border) {
  const imgbase::CImageRef<T> from(src.Data(0), src.Cols(), src.Rows(), src.Steps()[1]);
  imgbase::CImageRef<T> to(dst.Data(0), dst.Cols(), dst.Rows(), dst.Steps()[1]);
  // The border colour's bytes in the order of the format's channels.
  T value;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&value);
  for (size_t k = 0; k < sizeof(T); ++k)
    bytes[k] = static_cast<unsigned char>(border[static_cast<int>(k)]);
  imgbase::warpPerspectiveBilinear<T, T>(from, to, patch_to_image, imgbase::WARP_BORDER_CONSTANT,
                                         &value);
}

// Bilinear warp of the source into dst (its size and format). The pixel-row
// warp is called directly: the image core's fast engine warps only with a
// replicated edge.
void WarpInto(const IMat& src, IMat& dst, const float* patch_to_image,
              const sdk_cv::Vec4d& border) {
  CROP_CHECK(src.Device() == sdk_cv::DEV_CPU && dst.Format() == src.Format() && !src.Empty());
  switch (src.Format()) {
    case sdk_cv::PIX_FMT_GRAY8:
      WarpAs<unsigned char>(src, dst, patch_to_image, border);
      break;
    case sdk_cv::PIX_FMT_BGR24:
    case sdk_cv::PIX_FMT_RGB24:
      // RGB24 can share the BGR type because the border already comes in the source's byte order
      // and no channel is treated specially here.
      WarpAs<imgbase::Pixel_BGR_888>(src, dst, patch_to_image, border);
      break;
    case sdk_cv::PIX_FMT_ARGB:
    case sdk_cv::PIX_FMT_ABGR:
    case sdk_cv::PIX_FMT_RGBA:
    case sdk_cv::PIX_FMT_BGRA:
      WarpAs<imgbase::Pixel_BGRA_8888>(src, dst, patch_to_image, border);
      break;
    default:
      CROP_CHECK(!"Unexpected PixelFormat");
  }
}


}  // namespace

IMat warp_crop_patch(const IMat& image, const float* patch_to_image, int width, int height) {
  CROP_CHECK(width > 0 && height > 0);
  const sdk_cv::Vec4d border = crop_border_value(image.Format());
  IMat patch(sdk_cv::DEV_CPU, 1, height, width, image.Format());
  WarpInto(image, patch, patch_to_image, border);
  return patch;
}

sdk_cv::Vec4d crop_border_value(PixelFormat format) {
  sdk_cv::Vec4d v;
  switch (format) {
    case sdk_cv::PIX_FMT_GRAY8: v.val[0] = 127; break;
    case sdk_cv::PIX_FMT_BGR24:
    case sdk_cv::PIX_FMT_RGB24: v = {{127, 127, 127, 0}}; break;
    case sdk_cv::PIX_FMT_ARGB:
    case sdk_cv::PIX_FMT_ABGR: v = {{255, 127, 127, 127}}; break;
    case sdk_cv::PIX_FMT_RGBA:
    case sdk_cv::PIX_FMT_BGRA: v = {{127, 127, 127, 255}}; break;
    default: CROP_CHECK(!"Unexpected PixelFormat");
  }
  return v;
}

PixelFormat to_image_core_format(int cv_format) {
  switch (cv_format) {
    case CV_PIX_FMT_GRAY8: return sdk_cv::PIX_FMT_GRAY8;
    case CV_PIX_FMT_BGRA8888: return sdk_cv::PIX_FMT_BGRA;
    case CV_PIX_FMT_BGR888: return sdk_cv::PIX_FMT_BGR24;
    case CV_PIX_FMT_RGBA8888: return sdk_cv::PIX_FMT_RGBA;
    case CV_PIX_FMT_RGB888: return sdk_cv::PIX_FMT_RGB24;
    case CV_PIX_FMT_ABGR8888: return sdk_cv::PIX_FMT_ABGR;
    default: CROP_CHECK(!"Unexpected PixelFormat");
  }
  return sdk_cv::PIX_FMT_NONE;
}

// Narrower than to_image_core_format: four-channel formats map to an image-core format there but
// fail here, so they cannot be used as a patch output.
int patch_channel_count(int cv_format) {
  switch (cv_format) {
    case CV_PIX_FMT_GRAY8: return 1;
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGB888: return 3;
    default: CROP_CHECK(!"Unexpected PixelFormat");
  }
  return 0;
}

void write_planar_patch(const IMat& patch, float* patch_data) {
  CROP_CHECK(patch_data != nullptr);
  const size_t w = static_cast<size_t>(patch.Cols()), h = static_cast<size_t>(patch.Rows());
  // Rows are step bytes apart, which padding can make larger than w times the pixel size, while
  // the output planes are packed.
  const size_t step = static_cast<size_t>(patch.Steps()[1]), plane = w * h;
  // Bytes per pixel, planes, and the byte of each plane within a pixel: B,
  // G, R order for every colour layout.
  struct Layout {
    size_t bytes;
    int planes, b, g, r;
  } l{};
  switch (patch.Format()) {
    case sdk_cv::PIX_FMT_GRAY8: l = {1, 1, 0, 0, 0}; break;
    case sdk_cv::PIX_FMT_BGR24: l = {3, 3, 0, 1, 2}; break;
    case sdk_cv::PIX_FMT_RGB24: l = {3, 3, 2, 1, 0}; break;
    case sdk_cv::PIX_FMT_BGRA: l = {4, 3, 0, 1, 2}; break;
    case sdk_cv::PIX_FMT_RGBA: l = {4, 3, 2, 1, 0}; break;
    // Bytes 255, 30, 20, 10 of an ARGB pixel give B from byte 3 (10), G 20 and R 30; alpha is not
    // written.
    case sdk_cv::PIX_FMT_ARGB: l = {4, 3, 3, 2, 1}; break;
    case sdk_cv::PIX_FMT_ABGR: l = {4, 3, 1, 2, 3}; break;
    default: CROP_CHECK(!"Unexpected PixelFormat");
  }
  const int offsets[3] = {l.b, l.g, l.r};
  const uint8_t* base = patch.Data(0);
  for (int c = 0; c < l.planes; ++c) {
    float* out = patch_data + static_cast<size_t>(c) * plane;
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* row = base + y * step + offsets[c];
      for (size_t x = 0; x < w; ++x) out[y * w + x] = row[x * l.bytes];
    }
  }
}

void finish_patch(const IMat& warped, int out_format, float* patch_data) {
  CROP_CHECK(patch_data != nullptr);
  const PixelFormat wanted = to_image_core_format(out_format);
  const int planes = patch_channel_count(out_format);
  // Both colour formats come out as B, G, R planes: a colour patch of any
  // layout is read in place (the planes equal those of the converted patch;
  // the image core converts alpha-first layouts to nothing).
  const bool colour_in_place = planes == 3 && warped.Format() != sdk_cv::PIX_FMT_GRAY8;
  // Conversion is left for colour to grey and grey to colour. Either way the patch ends up with as
  // many planes as out_format has, which the loop below and the caller's buffer size rely on.
  const IMat patch = warped.Format() == wanted || colour_in_place
                         ? warped
                         : sdk_cv::CvtColor(warped, wanted);
  write_planar_patch(patch, patch_data);
  const size_t plane = static_cast<size_t>(patch.Cols()) * static_cast<size_t>(patch.Rows());
  for (int c = 0; c < planes; ++c) {
    zscore_normalize_patch(patch_data + static_cast<size_t>(c) * plane,
                           static_cast<int>(std::min<size_t>(plane, INT32_MAX)));
  }
}

void crop_patch_by_rect(const IMat& image, const cv_rect_t& rect, int patch_width,
                        int patch_height, int out_format, float* patch_data, CropTransform& out,
                        float expand_ratio, int rotation) {
  CROP_CHECK(patch_data != nullptr);
  PatchFloats(patch_width, patch_height, out_format);
  CROP_CHECK(rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270);
  // The growth is applied on both sides: left 100, right 200 and ratio 0.25 give gx 25, so the
  // span becomes 75 to 225, width 150.
  const float gx = static_cast<float>(int64_t{rect.right} - rect.left) * expand_ratio;
  const float gy = static_cast<float>(int64_t{rect.bottom} - rect.top) * expand_ratio;
  const int left = dz::saturate_f32_to_i32(static_cast<float>(rect.left) - gx);
  const int top = dz::saturate_f32_to_i32(static_cast<float>(rect.top) - gy);
  // Saturated edges can still be almost 2^32 apart, so width and height are formed in 64 bits and
  // clamped to int for Rect.
  const int64_t width = int64_t{dz::saturate_f32_to_i32(static_cast<float>(rect.right) + gx)} - left;
  const int64_t height = int64_t{dz::saturate_f32_to_i32(static_cast<float>(rect.bottom) + gy)} - top;
  const imgbase::Rect expanded{left, top, static_cast<int>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)),
                               static_cast<int>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX))};
  imgbase::get_rect_crop_affine(patch_width, patch_height, expanded, rotation, out.patch_to_image);
  invert_or_zero(out.patch_to_image, out.image_to_patch);
  finish_patch(warp_crop_patch(image, out.patch_to_image, patch_width, patch_height), out_format,
               patch_data);
}

float* crop_patches_by_rects(const IMat& image, const std::vector<cv_rect_t>& rects,
                             int patch_width, int patch_height, int out_format,
                             CropTransform* transforms, int rotation, float expand_ratio) {
  const size_t each = PatchFloats(patch_width, patch_height, out_format);
  // The unique_ptr frees the batch if a crop throws midway; release hands it over only on success.
  // Room for at least one patch is allocated, so an empty rects still yields an array. transforms
  // needs an entry per rect.
  std::unique_ptr<float[]> patches(new float[each * std::max<size_t>(rects.size(), 1)]);
  for (size_t i = 0; i < rects.size(); ++i) {
    crop_patch_by_rect(image, rects[i], patch_width, patch_height, out_format,
                       patches.get() + i * each, transforms[i], expand_ratio, rotation);
  }
  return patches.release();
}

void crop_patch_by_rotated_rect(const IMat& image, const cv_rect_t& rect, int input_width,
                                int input_height, int out_format, float* patch_data,
                                CropTransform& out, float degrees, float expand_ratio) {
  CROP_CHECK(patch_data != nullptr);
  // A single scale and a single half serve both axes, which only works for a square.
  CROP_CHECK(input_width == input_height);
  PatchFloats(input_width, input_height, out_format);
  // Whole-pixel centre: halving drops the fraction, so 100 and 201 give 150.
  const int64_t cx = (int64_t{rect.left} + rect.right) / 2;
  const int64_t cy = (int64_t{rect.top} + rect.bottom) / 2;
  const int64_t side = std::max(int64_t{rect.right} - rect.left, int64_t{rect.bottom} - rect.top);
  const float half = static_cast<float>(input_width) / 2.f;
  // Patch pixels per image pixel: input_width 112, ratio 0.25 and side 100 give 112 / 150, about
  // 0.747.
  const double scale = static_cast<double>(input_width) /
                       ((2.0 * static_cast<double>(expand_ratio) + 1.0) * static_cast<double>(side));
  // Catches empty or inverted rects and also a ratio of -0.5, which makes the denominator zero.
  if (side <= 0 || !std::isfinite(scale)) {
    // Nothing to scale up: every patch pixel samples the centre.
    const float centre[9] = {0, 0, static_cast<float>(cx), 0, 0, static_cast<float>(cy), 0, 0, 1};
    std::copy(centre, centre + 9, out.patch_to_image);
    std::fill(out.image_to_patch, out.image_to_patch + 9, 0.f);
  } else {
    const float c[2] = {static_cast<float>(cx), static_cast<float>(cy)};
    float unused[9];
    // Unlike the quarter-turn crop, this one builds image_to_patch first. What the call writes to
    // unused lacks the shift added below, so patch_to_image is taken by inverting the finished
    // matrix.
    imgbase::getRotationMatrixPair(c, out.image_to_patch, unused,
                                   static_cast<double>(degrees) * kPi / 180.0, scale);
    // Moves the rect's centre, which the rotation leaves in place, to the patch's middle: with
    // centre x 150 and width 112 the shift is 56 - 150 = -94.
    out.image_to_patch[2] += half - c[0];
    out.image_to_patch[5] += half - c[1];
    invert_or_zero(out.image_to_patch, out.patch_to_image);
  }
  finish_patch(warp_crop_patch(image, out.patch_to_image, input_width, input_height), out_format,
               patch_data);
}

float* crop_patches_by_rotated_rects(const IMat& image, const std::vector<cv_rect_t>& rects,
                                     const std::vector<float>& degrees, int input_width,
                                     int input_height, int out_format, CropTransform* transforms,
                                     float expand_ratio) {
  // Angles pair with rects by index, so a mismatch is rejected before degrees[i] is read.
  CROP_CHECK(rects.size() == degrees.size());
  const size_t each = PatchFloats(input_width, input_height, out_format);
  std::unique_ptr<float[]> patches(new float[each * std::max<size_t>(rects.size(), 1)]);
  for (size_t i = 0; i < rects.size(); ++i) {
    crop_patch_by_rotated_rect(image, rects[i], input_width, input_height, out_format,
                               patches.get() + i * each, transforms[i], degrees[i], expand_ratio);
  }
  return patches.release();
}

void warp_patch_by_landmarks(const std::vector<imgbase::Point3f>& landmarks,
                             const std::vector<imgbase::Point2f>& references, const IMat& src,
                             IMat& dst, CropTransform& stored, bool similarity,
                             const sdk_cv::Vec4d& border_value, float change_threshold) {
  const CropTransform candidate =
      imgbase::estimatePointPairTransform(landmarks, references, similarity);
  // The warp uses the stored pair, not the candidate, so small landmark jitter does not shake the
  // patch. dst's size takes part in the threshold, and WarpInto requires its format to match the
  // source's.
  imgbase::updateStableTransform(stored, candidate, dst.Cols(), dst.Rows(), change_threshold);
  WarpInto(src, dst, stored.patch_to_image, border_value);
}

float* crop_patches_by_landmarks(const IMat& image,
                                 const std::vector<std::vector<imgbase::Point3f>>& landmarks,
                                 const std::vector<imgbase::Point2f>& references, int patch_width,
                                 int patch_height, int out_format, CropTransform* transforms,
                                 bool similarity, float change_threshold) {
  const size_t each = PatchFloats(patch_width, patch_height, out_format);
  // Looked up once for the batch; an unsupported source format throws here, before the array is
  // allocated.
  const sdk_cv::Vec4d border = crop_border_value(image.Format());
  std::unique_ptr<float[]> patches(new float[each * std::max<size_t>(landmarks.size(), 1)]);
  for (size_t i = 0; i < landmarks.size(); ++i) {
    IMat warped(sdk_cv::DEV_CPU, 1, patch_height, patch_width, image.Format());
    // transforms[i] carries over from call to call, so the threshold is meaningful only while
    // index i stays with the same target; a new target needs its entry set back to identity.
    warp_patch_by_landmarks(landmarks[i], references, image, warped, transforms[i], similarity,
                            border, change_threshold);
    finish_patch(warped, out_format, patches.get() + i * each);
  }
  return patches.release();
}

}  // namespace vizov
