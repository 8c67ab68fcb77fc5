/*
 * Cuts one square, standardised three-plane float patch per wrist out of a colour frame. The three
 * public crops check the request, bring their input to four points and a label, and meet in
 * CutPatches. That builds an image-to-patch matrix per wrist, inverts it, samples the frame
 * through the inverse and standardises each plane by itself. A wrist whose matrix cannot be built
 * is flagged unusable and takes no room in the data, so callers must use the flags to pair patches
 * with wrists. The caller's transforms must have one entry per wrist beforehand.
 */
#include "wrist/FastCropWrist.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "AffineTransform2D.h"
#include "CImageRef.h"
#include "WarpPespective.h"
#include "dz/assert.h"
#include "imgproc/cv_common_exception.h"

namespace vizov {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Colour of patch pixels that fall outside the frame.
constexpr unsigned char kFillGrey = 127;
// A patch larger than this many floats per batch could not be wrapped as one
// network blob.
constexpr int64_t kMaxBatchFloats = INT32_MAX;

// For requests the caller got wrong. A wrist that merely cannot be placed does not throw; it is
// flagged instead.
#define WRIST_CROP_CHECK(expr) DZ_CHECK_THROW(expr, CV_Common_Exception(#expr, -1))

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Run on points, matrices and inverses, because one NaN or infinity would spread through the whole
// mapping.
bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// B, G, R bytes of one source pixel.
template <typename T>
void Bgr(const T& p, float* b, float* g, float* r) {
  *b = p.b;
  *g = p.g;
  *r = p.r;
}

// The patch's planes, standardised: B, G, R for BGR888, R, G, B for RGB888.
template <typename T>
void WritePlanes(const imgbase::CImageRef<T>& patch, bool rgb_order, float* out) {
  // The patch is taken to be square: the side also serves as its height, and out must hold 3 x
  // side x side floats.
  const int side = patch.Width();
  const size_t plane = static_cast<size_t>(side) * static_cast<size_t>(side);
  float* first = out;
  float* second = out + plane;
  float* third = out + 2 * plane;
  // Swapping the plane pointers is enough: blue is still written through first, which now points
  // at the last plane. Source byte order plays no part, as Bgr reads the channels by name.
  if (rgb_order) std::swap(first, third);
  size_t k = 0;
  for (int y = 0; y < side; ++y) {
    const T* row = patch.Row(y);
    for (int x = 0; x < side; ++x, ++k) Bgr(row[x], first + k, second + k, third + k);
  }
}

template <typename T>
T FillValue(unsigned char alpha) {
  T v{};
  v.b = v.g = v.r = kFillGrey;
  // Has to be decided at compile time, since this must also compile for three-byte pixels. The
  // alpha does not reach the patch floats, which take blue, green and red alone.
  if constexpr (sizeof(T) == 4) v.a = alpha;
  return v;
}

// Per wrist: the four points (P2, P3 unused by the detection crop) and the
// label.
struct WristInput {
  float points[4][2];
  int label;
};

// What all wrists of one call share. The zoom is read for kDynamic alone; the other kinds use 1.
struct CropRequest {
  WristCropKind kind;
  int side;
  int out_format;
  float center_y_ratio;
  float scale_ratio;
  WristZoom zoom;
};

template <typename T>
void SamplePlanes(const cv_image_t* image, const std::vector<const float*>& patch_to_image,
                  int side, bool rgb_order, unsigned char alpha, float* out) {
  // A stride of 0 means tightly packed rows: 640 pixels of 3 bytes give 1920.
  const int stride = image->stride != 0 ? image->stride
                                        : image->width * static_cast<int>(sizeof(T));
  const imgbase::CImageRef<T> source(image->data, image->width, image->height, stride);
  const T fill = FillValue<T>(alpha);
  // One scratch patch serves the whole batch, each warp overwriting the one before, so its planes
  // must be written out before the next round.
  imgbase::CImageRef<T> patch(side, side);
  WRIST_CROP_CHECK(patch.Allocate());
  // Frees the scratch pixels on every way out of the function, a throw included.
  struct Release {
    imgbase::CImageRef<T>& view;
    ~Release() { view.Free(); }
  } release{patch};
  const int64_t per_patch = 3 * int64_t{side} * side;
  for (size_t k = 0; k < patch_to_image.size(); ++k) {
    // The warp walks the patch pixels and looks up the source for each, which is why it takes the
    // patch-to-image matrix. Nearest sampling copies whole source pixels without blending.
    imgbase::warpPerspectiveNearest(source, patch, patch_to_image[k],
                                    imgbase::WARP_BORDER_CONSTANT, &fill);
    WritePlanes(patch, rgb_order, out + per_patch * static_cast<int64_t>(k));
  }
}

// Bytes per pixel of the four colour formats; other formats print the
// failed check and throw.
int SourcePixelBytes(const cv_image_t* image) {
  int bytes = 0;
  switch (image->pixel_format) {
    case CV_PIX_FMT_BGRA8888:
    case CV_PIX_FMT_RGBA8888: bytes = 4; break;
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGB888: bytes = 3; break;
    default:
      dz::assert_print(__FILE__, __LINE__, "!\"Unexpected PixelFormat\"");
      throw CV_Common_Exception("Unexpected PixelFormat", -1);
  }
  // Compared in 64 bits so that a wide image cannot overflow the product. A negative stride fails
  // too.
  WRIST_CROP_CHECK(image->stride == 0 || int64_t{image->stride} >= int64_t{bytes} * image->width);
  return bytes;
}

// Patches follow the order of the wrists, with the unusable ones left out. The transforms of those
// stay at their defaults.
WristPatches CutPatches(const cv_image_t* image, const std::vector<WristInput>& wrists,
                        const CropRequest& request, std::vector<WristTransform>& transforms) {
  const float smaller_side = static_cast<float>(std::min(image->width, image->height));
  WristPatches out;
  out.usable.assign(wrists.size(), 0);
  // Points into the elements of transforms, so that vector must not be resized before sampling is
  // done.
  std::vector<const float*> matrices;
  for (size_t i = 0; i < wrists.size(); ++i) {
    const WristInput& w = wrists[i];
    transforms[i] = WristTransform();
    float zoom = 1.0f;
    if (request.kind == WristCropKind::kDynamic) {
      // Measured against the frame's smaller side, so the zoom thresholds do not depend on
      // resolution: a wrist 240 pixels wide in a 640 x 480 frame gives 0.5.
      const float width = Length(w.points[0][0] - w.points[1][0], w.points[0][1] - w.points[1][1]);
      zoom = request.zoom.At(width / smaller_side);
    }
    float m[9];
    if (!WristPatchMatrix(request.kind, w.points, w.label, request.side, request.center_y_ratio,
                          request.scale_ratio, zoom, m))
      continue;
    float inverse[9];
    imgbase::invertMatrix3x3(m, inverse);
    // A determinant other than 0 is not enough: a tiny one can still overflow the inverse. Both
    // matrices are stored after this test, so a usable wrist has a finite pair.
    if (!AllFinite(inverse, 9)) continue;
    std::copy(m, m + 9, transforms[i].image_to_patch);
    std::copy(inverse, inverse + 9, transforms[i].patch_to_image);
    out.usable[i] = 1;
    matrices.push_back(transforms[i].patch_to_image);
  }
  out.count = static_cast<int>(matrices.size());
  // With nothing to sample, data stays null; callers must look at count or usable first.
  if (matrices.empty()) return out;

  const int64_t per_patch = 3 * int64_t{request.side} * request.side;
  // Computed in 64 bits and checked before allocating. It also keeps the int product of the plane
  // size below in range.
  WRIST_CROP_CHECK(per_patch * out.count <= kMaxBatchFloats);
  out.data.reset(new float[static_cast<size_t>(per_patch * out.count)]);
  // Grey fill; the dynamic crop makes the alpha of four-byte fills opaque.
  SamplePatchPlanes(image, matrices, request.side, request.out_format == CV_PIX_FMT_RGB888,
                    request.kind == WristCropKind::kDynamic ? 255 : 0, out.data.get());
  const int plane = request.side * request.side;
  // Each plane of each patch gets its own mean and deviation, so overall brightness and contrast
  // drop out per channel. Grey fill counts in these figures like any other pixel.
  for (int64_t c = 0; c < 3 * int64_t{out.count}; ++c)
    StandardizePlane(out.data.get() + c * plane, plane);
  return out;
}

// Runs before the test for an empty list, so a wrong format or size throws even when there are no
// wrists.
void CheckRequest(const cv_image_t* image, size_t rects, size_t labels, size_t transforms,
                  int width, int height, int out_format) {
  WRIST_CROP_CHECK(rects == labels && rects == transforms);
  WRIST_CROP_CHECK(out_format == CV_PIX_FMT_BGR888 || out_format == CV_PIX_FMT_RGB888);
  WRIST_CROP_CHECK(width == height && width > 0);
  WRIST_CROP_CHECK(image != nullptr && image->data != nullptr && image->width > 0 &&
                   image->height > 0);
}

WristPatches Dispatch(const cv_image_t* image, const std::vector<WristInput>& wrists,
                      const CropRequest& request, std::vector<WristTransform>& transforms) {
  // Done before CutPatches so that an unsupported format throws before any transform is reset, and
  // also when no wrist turns out usable.
  SourcePixelBytes(image);
  return CutPatches(image, wrists, request, transforms);
}

std::vector<WristInput> FromKeyPoints(const std::vector<const std::vector<landmark_point>*>& points,
                                      const std::vector<int>& labels) {
  std::vector<WristInput> wrists(labels.size());
  for (size_t i = 0; i < wrists.size(); ++i) {
    // Points after the fourth are ignored; fewer than four, or a null list, stops the whole batch.
    if (points[i] == nullptr || points[i]->size() < 4)
      throw std::out_of_range("a wrist needs four key points");
    for (int j = 0; j < 4; ++j) {
      wrists[i].points[j][0] = (*points[i])[static_cast<size_t>(j)].x;
      wrists[i].points[j][1] = (*points[i])[static_cast<size_t>(j)].y;
    }
    wrists[i].label = labels[i];
  }
  return wrists;
}

// The rectangles matter by their number alone; position, size and angle come from the key points.
WristPatches CropTracked(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                         const std::vector<const std::vector<landmark_point>*>& points,
                         const std::vector<int>& labels, std::vector<WristTransform>& transforms,
                         const CropRequest& request) {
  CheckRequest(image, rects.size(), labels.size(), transforms.size(), request.side, request.side,
               request.out_format);
  WRIST_CROP_CHECK(points.size() == labels.size());
  if (rects.empty()) return WristPatches();
  return Dispatch(image, FromKeyPoints(points, labels), request, transforms);
}

}  // namespace

void SamplePatchPlanes(const cv_image_t* image, const std::vector<const float*>& patch_to_image,
                       int side, bool rgb_order, unsigned char alpha, float* out) {
  // Checked again here because this function can also be called directly, without CheckRequest.
  WRIST_CROP_CHECK(image != nullptr && image->data != nullptr && image->width > 0 &&
                   image->height > 0 && side > 0 && out != nullptr);
  SourcePixelBytes(image);
  switch (image->pixel_format) {
    case CV_PIX_FMT_BGRA8888:
      return SamplePlanes<imgbase::Pixel_BGRA_8888>(image, patch_to_image, side, rgb_order, alpha, out);
    case CV_PIX_FMT_RGBA8888:
      return SamplePlanes<imgbase::Pixel_RGBA_8888>(image, patch_to_image, side, rgb_order, alpha, out);
    case CV_PIX_FMT_BGR888:
      return SamplePlanes<imgbase::Pixel_BGR_888>(image, patch_to_image, side, rgb_order, alpha, out);
    // Just RGB888 is left at this point, since SourcePixelBytes has thrown for other formats.
    default:
      return SamplePlanes<imgbase::Pixel_RGB_888>(image, patch_to_image, side, rgb_order, alpha, out);
  }
}

float WristZoom::At(float d) const {
  // Zoom is off unless the range is real and the maximum above 1. The negated test also turns it
  // off when a setting is NaN.
  if (!(higher - lower > 0.0f && max_ratio > 1.0f)) return 1.0f;
  if (d <= lower) return 1.0f;
  if (d >= higher) return max_ratio;
  // Linear between the thresholds: with 0.4, 0.6 and a maximum of 1.5, d = 0.5 gives 1.25.
  return 1.0f + (max_ratio - 1.0f) * (d - lower) / (higher - lower);
}

// Builds the image-to-patch matrix in steps: find the angle, turn and scale about the patch
// centre, put the wrist's midpoint there, then mirror. False means the wrist has no usable patch;
// m may be partly written by then.
bool WristPatchMatrix(WristCropKind kind, const float p[4][2], int label, int side,
                      float center_y_ratio, float scale_ratio, float zoom, float m[9]) {
  // The detection crop fills P2 and P3 with zeros, so they are neither checked nor used for it.
  const int used = kind == WristCropKind::kDetection ? 2 : 4;
  if (!AllFinite(&p[0][0], 2 * used) || !(scale_ratio > 0.0f) || !std::isfinite(zoom))
    return false;
  const float width = Length(p[0][0] - p[1][0], p[0][1] - p[1][1]);
  // Coinciding points give no width to scale by and no direction.
  if (!(width > 0.0f)) return false;
  const float W = static_cast<float>(side);
  float theta = 0.0f;
  float centre[2] = {W * 0.5f, W * center_y_ratio};
  bool mirror = label == 1;
  if (kind == WristCropKind::kDetection) {
    // Turns the line from P0 to P1 level: for (100, 200) and (200, 200) atan2 gives -pi/2 and the
    // angle is 0; with the points exchanged it is pi, a half turn.
    theta = std::atan2(p[0][0] - p[1][0], p[1][1] - p[0][1]) + kPi / 2;
    // Integer division: a side of 225 centres at 112 here, but at 112.5 for the key-point crops.
    centre[0] = static_cast<float>(side / 2);
    mirror = label != 0;
  } else {
    const float l0 = Length(p[2][0] - p[0][0], p[2][1] - p[0][1]);
    const float l1 = Length(p[3][0] - p[1][0], p[3][1] - p[1][1]);
    if (!(l0 > 0.0f) || !(l1 > 0.0f)) return false;
    // Adds the unit directions P0 to P2 and P1 to P3, so the longer of the two does not outweigh
    // the other. If both point straight down the image, the sum is (0, 2) and the angle 2 pi, no
    // turn; if both point up, it is pi.
    const float ux = (p[2][0] - p[0][0]) / l0 + (p[3][0] - p[1][0]) / l1;
    const float uy = (p[2][1] - p[0][1]) / l0 + (p[3][1] - p[1][1]) / l1;
    theta = std::atan2(ux, -uy) + kPi;
  }
  // Makes the wrist width cover scale_ratio of the patch: a width of 50, a side of 128 and a ratio
  // of 0.5 give 1.28, so the wrist spans 64 patch pixels, times the zoom.
  const float scale = zoom * W * scale_ratio / width;
  float unused[9];
  imgbase::getRotationMatrixPair(centre, m, unused, theta, scale);
  // Move the wrist's midpoint to the patch centre before turning.
  const float tx = centre[0] - (p[0][0] + p[1][0]) * 0.5f;
  const float ty = centre[1] - (p[0][1] + p[1][1]) * 0.5f;
  // Adds the shift on the input side of the matrix, so it acts in image pixels before the turn;
  // the first two columns do not change.
  m[2] += m[0] * tx + m[1] * ty;
  m[5] += m[3] * tx + m[4] * ty;
  // Replaces x by W - 1 - x, so column 0 of a 128-wide patch becomes column 127. Being part of the
  // matrix, it is undone by the inverse without extra work.
  if (mirror) {
    m[0] = -m[0];
    m[1] = -m[1];
    m[2] = (W - 1.0f) - m[2];
  }
  if (!AllFinite(m, 9)) return false;
  // A scale so small that the determinant rounds to 0 would leave nothing to invert, so the wrist
  // is given up here.
  const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                    m[2] * (m[3] * m[7] - m[4] * m[6]);
  return det != 0.0f && std::isfinite(det);
}

// Shifts the plane to mean 0 and divides by its standard deviation, in place, and returns the
// divisor. For {1, 3} the mean is 2 and the divisor about 1, giving about -1 and 1.
float StandardizePlane(float* x, int count) {
  constexpr float kEpsilon = 1e-6f;
  if (count <= 0) return kEpsilon;
  // Eight fixed lanes, summed pairwise at the end: the same result on every
  // vector width.
  float lanes[8] = {};
  int i = 0;
  for (; i + 8 <= count; i += 8)
    for (int k = 0; k < 8; ++k) lanes[k] += x[i + k];
  // Also clears the lanes, because the second pass reuses them for the squares.
  auto fold = [&]() {
    const float s = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
                    ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    std::fill(lanes, lanes + 8, 0.0f);
    return s;
  };
  float sum = fold();
  // Adds what does not fill a group of eight: for a count of 10, elements 8 and 9.
  for (; i < count; ++i) sum += x[i];
  const float mean = sum / static_cast<float>(count);
  for (i = 0; i + 8 <= count; i += 8)
    for (int k = 0; k < 8; ++k) {
      x[i + k] -= mean;
      lanes[k] += x[i + k] * x[i + k];
    }
  float squares = fold();
  for (; i < count; ++i) {
    x[i] -= mean;
    squares += x[i] * x[i];
  }
  // The small addend keeps a flat plane, whose deviation is 0, from dividing by zero.
  const float sigma = std::sqrt(squares / static_cast<float>(count)) + kEpsilon;
  for (i = 0; i < count; ++i) x[i] /= sigma;
  return sigma;
}

WristPatches FastCropWristDetection(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                    const std::vector<int>& labels, int width, int height,
                                    int out_format, std::vector<WristTransform>& transforms,
                                    float center_y_ratio, float scale_ratio) {
  CheckRequest(image, rects.size(), labels.size(), transforms.size(), width, height, out_format);
  if (rects.empty()) return WristPatches();
  std::vector<WristInput> wrists(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    const cv_rect_t& r = rects[i];
    // Opposite corners serve as the two wrist points, so the width is the diagonal: a 30 x 40
    // rectangle counts as 50 wide.
    wrists[i] = WristInput{{{static_cast<float>(r.left), static_cast<float>(r.top)},
                            {static_cast<float>(r.right), static_cast<float>(r.bottom)},
                            {0.0f, 0.0f},
                            {0.0f, 0.0f}},
                           labels[i]};
  }
  const CropRequest request{WristCropKind::kDetection, width, out_format, center_y_ratio,
                            scale_ratio, WristZoom()};
  return Dispatch(image, wrists, request, transforms);
}

WristPatches FastCropWristTracking(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                   const std::vector<const std::vector<landmark_point>*>& points,
                                   const std::vector<int>& labels, int width, int height,
                                   int out_format, std::vector<WristTransform>& transforms,
                                   float center_y_ratio, float scale_ratio) {
  // Checked here because only one side is passed on from this point.
  WRIST_CROP_CHECK(width == height);
  const CropRequest request{WristCropKind::kTracking, width, out_format, center_y_ratio,
                            scale_ratio, WristZoom()};
  return CropTracked(image, rects, points, labels, transforms, request);
}

WristPatches FastCropWristDynamic(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                  const std::vector<const std::vector<landmark_point>*>& points,
                                  const std::vector<int>& labels, int width, int height,
                                  int out_format, std::vector<WristTransform>& transforms,
                                  float center_y_ratio, float scale_ratio, float max_ratio,
                                  float lower_thres, float higher_thres) {
  WRIST_CROP_CHECK(width == height);
  // The zoom takes the maximum first, then the lower and the higher threshold, the order of the
  // last three parameters.
  const CropRequest request{WristCropKind::kDynamic, width, out_format, center_y_ratio,
                            scale_ratio, WristZoom{max_ratio, lower_thres, higher_thres}};
  return CropTracked(image, rects, points, labels, transforms, request);
}

}  // namespace vizov
