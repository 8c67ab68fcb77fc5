/*
 * Cuts face patches out of an image and turns them into float planes for a network. Each entry
 * obtains a 3 x 3 matrix from patch to image coordinates, from a rectangle, a rotated rectangle,
 * landmarks or a caller's matrix, and warps the source through it. The warped pixels are then
 * widened to one grey plane or to B, G and R planes and normalised. Batch entries place the
 * patches one after another in a single array, and the landmark entry can also split a patch into
 * bands of rows. Unfit arguments are reported by throwing, with code -1.
 */
#include "face/vizov/AlignerCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include "AffineTransform2D.h"
#include "ImageResize.h"
#include "WarpPespective.h"
#include "dz/assert.h"
#include "dz/saturate.h"
#include "face_model_common.h"
#include "imgproc/cv_common_exception.h"
#include "vizov/Common/patch_normalize.h"

namespace vizov {

using imgbase::CImageRef;
using imgbase::Pixel_BGR_888;
using imgbase::Pixel_BGRA_8888;
using imgbase::Pixel_RGB_888;
using imgbase::Pixel_RGBA_8888;

// A caller's argument that does not fit: the check's text, then code -1.
#define ALIGN_CHECK(expr) DZ_CHECK_THROW(expr, CV_Common_Exception(#expr, -1))

namespace detail {

// Gives the bytes from one row to the next, as a positive number. A stride of 0 means packed rows,
// and a negative one counts by its magnitude. For a BGR image 100 wide, stride 0 gives 300, -320
// gives 320, and 256 throws because a row does not fit in it. `bytes_per_pixel` is written only
// when every check has passed.
int checked_view_stride(const cv_image_t* image, const char* unsupported, int* bytes_per_pixel) {
  ALIGN_CHECK(image != nullptr && image->data != nullptr);
  int bpp = 0;
  switch (image->pixel_format) {
    case CV_PIX_FMT_GRAY8: bpp = 1; break;
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGB888: bpp = 3; break;
    case CV_PIX_FMT_BGRA8888:
    case CV_PIX_FMT_RGBA8888: bpp = 4; break;
    default:
      dz::assert_print(__FILE__, __LINE__, unsupported);
      throw CV_Common_Exception(unsupported, -1);
  }
  ALIGN_CHECK(image->width >= 0 && image->height >= 0);
  // Computed in 64 bits because the product can leave the int range: 600,000,000 pixels of 4 bytes
  // make 2,400,000,000.
  const int64_t row = static_cast<int64_t>(bpp) * image->width;
  ALIGN_CHECK(row <= INT32_MAX);
  // Widening before taking the magnitude matters for the smallest int, whose magnitude,
  // 2147483648, has no int value. In 64 bits it is well defined, and the upper bound below refuses
  // it.
  const int64_t t = image->stride == 0 ? row : std::llabs(static_cast<int64_t>(image->stride));
  ALIGN_CHECK(t >= row && t <= INT32_MAX);
  *bytes_per_pixel = bpp;
  return static_cast<int>(t);
}

}  // namespace detail

namespace {

// Links a view's pixel type to the format code of an image record. The general template has no
// body, so using a pixel type that is not listed here fails to compile.
template <typename T>
struct PixelTraits;
template <>
struct PixelTraits<unsigned char> { static constexpr int format = CV_PIX_FMT_GRAY8; };
template <>
struct PixelTraits<Pixel_BGR_888> { static constexpr int format = CV_PIX_FMT_BGR888; };
template <>
struct PixelTraits<Pixel_BGRA_8888> { static constexpr int format = CV_PIX_FMT_BGRA8888; };
template <>
struct PixelTraits<Pixel_RGB_888> { static constexpr int format = CV_PIX_FMT_RGB888; };
template <>
struct PixelTraits<Pixel_RGBA_8888> { static constexpr int format = CV_PIX_FMT_RGBA8888; };

}  // namespace

// A temporary patch that frees its 16-byte-aligned rows on every way out.
// Outside the unnamed namespace: the exported templates' lambdas capture it.
template <typename T>
class ScratchView : public CImageRef<T> {
 public:
  // An empty size allocates nothing and is no error. With a positive size, the object exists only
  // if its rows do, so users need not test for them.
  ScratchView(int w, int h) : CImageRef<T>(w, h) {
    if (w > 0 && h > 0 && !this->Allocate()) throw std::bad_alloc();
  }
  ~ScratchView() override { this->Free(); }
  // Copying is barred because the destructor frees the rows, and a second object holding the same
  // rows would free them again.
  ScratchView(const ScratchView&) = delete;
  ScratchView& operator=(const ScratchView&) = delete;
};

namespace {

// The record points at the view's own pixels and copies none, so it must not outlive the view.
// Writing through the record changes the view, which convert_view relies on for its destination.
template <typename T>
cv_image_t record_of(const CImageRef<T>& view) {
  cv_image_t r{};
  r.data = view.RawData();
  r.pixel_format = PixelTraits<T>::format;
  r.width = view.Width();
  r.height = view.Height();
  r.stride = view.Stride();
  r.number = 1;
  return r;
}

// The target format follows from the pixel type D. `dst` must already have its rows, since the
// conversion writes into them through the local record.
template <typename S, typename D>
void convert_view(const CImageRef<S>& src, CImageRef<D>& dst) {
  const cv_image_t s = record_of(src);
  cv_image_t d = record_of(dst);
  // The views are the patch's own, so a failure here is memory that ran out
  // inside the conversion: the patch throws, as for a caller's error, and
  // the aligner's entry answers it; it is no broken invariant to abort on.
  const int code = cv_common_color_convert(&s, &d);
  if (code != 0) throw CV_Common_Exception("face patch colour conversion failed", code);
}

void check_channels(int C, const char* unsupported) {
  if (C == 1 || C == 3) return;
  dz::assert_print(__FILE__, __LINE__, unsupported);
  throw CV_Common_Exception(unsupported, -1);
}

// Has to run before the patch is built: the positive size guarantees that the scratch patch gets
// rows, and the length checks allow normalize_plane to index the means and deviations by channel
// without testing.
void check_patch_args(int W, int H, int C, int normalization, const std::vector<float>& norm_mean,
                      const std::vector<float>& norm_std, const char* unsupported_channels) {
  check_channels(C, unsupported_channels);
  ALIGN_CHECK(W > 0 && H > 0);
  // Every normalisation is named: an unknown code is not taken for one of
  // them (z-score's whole-plane statistics and the others' per-value rule
  // differ in how a patch may be split into bands).
  ALIGN_CHECK(normalization == kNormZscore || normalization == kNormStandard ||
              normalization == kNormStatic);
  if (normalization == kNormStatic) {
    ALIGN_CHECK(!norm_mean.empty() && !norm_std.empty());
    ALIGN_CHECK(static_cast<size_t>(C) == norm_mean.size() &&
                static_cast<size_t>(C) == norm_std.size());
  } else if (normalization == kNormZscore) {
    // zscore divides by n - 1.
    ALIGN_CHECK(static_cast<int64_t>(W) * H >= 2);
  }
}

// Works in place on one channel. The standard form maps 0 to -0.5 and 255 to 0.5; the static form
// with mean 100 and deviation 50 maps 200 to 2. These two treat each value alone and may be
// applied to part of a plane, whereas the z-score takes its statistics from the n values given and
// so needs the whole plane.
void normalize_plane(float* v, size_t n, int c, int normalization,
                     const std::vector<float>& norm_mean, const std::vector<float>& norm_std) {
  if (normalization == kNormStandard) {
    for (size_t i = 0; i < n; ++i) v[i] = v[i] / 255.f - 0.5f;
  } else if (normalization == kNormStatic) {
    const float m = norm_mean[static_cast<size_t>(c)], s = norm_std[static_cast<size_t>(c)];
    for (size_t i = 0; i < n; ++i) v[i] = (v[i] - m) / s;
  } else if (normalization == kNormZscore) {
    zscore_normalize_patch(v, static_cast<int>(n));
  }
}

// `count` values from the start of each of C planes `stride` values apart.
void normalize_planes(float* out, size_t stride, size_t count, int C, int normalization,
                      const std::vector<float>& norm_mean, const std::vector<float>& norm_std) {
  for (int c = 0; c < C; ++c)
    normalize_plane(out + static_cast<size_t>(c) * stride, count, c, normalization, norm_mean,
                    norm_std);
}

// The source rows may be padded, so they are fetched by Row; the output rows follow one another
// exactly w floats apart.
void widen_grey(const CImageRef<unsigned char>& grey, float* out) {
  const int w = grey.Width();
  for (int r = 0; r < grey.Height(); ++r)
    copy_u8_to_float(grey.Row(r), out + static_cast<size_t>(r) * static_cast<size_t>(w), w, 1);
}

// `plane`: values between the starts of two planes of `out` (the view may be
// a band of the patch's rows, `out` then at the band's first row).
void widen_bgr_planes(const CImageRef<Pixel_BGR_888>& bgr, float* out, size_t plane) {
  const size_t w = static_cast<size_t>(bgr.Width());
  for (int r = 0; r < bgr.Height(); ++r) {
    const Pixel_BGR_888* p = bgr.Row(r);
    // The three planes are reached from the blue one by adding `plane` once and twice. In a 4 x 4
    // patch, where `plane` is 16, the pixel at row 1, column 2 goes to 6, 22 and 38. The same
    // offsets hold for a band, because they are counted from the whole patch's planes.
    float* b = out + static_cast<size_t>(r) * w;
    float* g = b + plane;
    float* rr = g + plane;
    for (size_t x = 0; x < w; ++x) {
      b[x] = p[x].b;
      g[x] = p[x].g;
      rr[x] = p[x].r;
    }
  }
}

// Rows of the warped patch (source layout) into the C float planes of the
// whole patch, not normalised; `plane` values apart, `out` at the first row.
template <typename T>
void widen_patch(const CImageRef<T>& patch, int C, float* out, size_t plane) {
  const int W = patch.Width(), H = patch.Height();
  // The layout tests here are made at compile time because the widening helpers accept one pixel
  // type each; with an ordinary `if`, the branch for the other types would not compile. A patch
  // already in the wanted layout is widened directly, and any other goes through a temporary one.
  if (C == 1) {
    if constexpr (std::is_same_v<T, unsigned char>) {
      widen_grey(patch, out);
    } else {
      ScratchView<unsigned char> grey(W, H);
      convert_view(patch, grey);
      widen_grey(grey, out);
    }
  } else {
    if constexpr (std::is_same_v<T, Pixel_BGR_888>) {
      widen_bgr_planes(patch, out, plane);
    } else {
      ScratchView<Pixel_BGR_888> bgr(W, H);
      // RGB and RGBA sources differ from BGR only in channel order and an alpha byte, so a
      // swapping copy is enough. Grey and BGRA take the general conversion.
      if constexpr (std::is_same_v<T, Pixel_RGB_888> || std::is_same_v<T, Pixel_RGBA_8888>)
        imgbase::copySwapRB(patch, bgr);
      else
        convert_view(patch, bgr);
      widen_bgr_planes(bgr, out, plane);
    }
  }
}

// The warped patch (source layout) into C normalised float planes.
template <typename T>
void finish_patch(const CImageRef<T>& patch, int C, float* out, int normalization,
                  const std::vector<float>& norm_mean, const std::vector<float>& norm_std) {
  // For a complete patch the distance between planes and the number of values in each are the same
  // figure, so it is passed for both.
  const size_t plane = static_cast<size_t>(patch.Width()) * static_cast<size_t>(patch.Height());
  widen_patch(patch, C, out, plane);
  normalize_planes(out, plane, plane, C, normalization, norm_mean, norm_std);
}

// `patch_to_image` leads from a patch pixel to the place in the source where it is sampled, so
// callers that build the opposite matrix must invert it first. Callers that warp the complete
// patch leave `rows` at its default.
template <typename T>
void warp_patch(const CImageRef<T>& src, CImageRef<T>& patch, const float* patch_to_image,
                int interpolation, imgbase::WarpRows rows = {}) {
  // Only kInterpNearest is tested for; every other code means bilinear.
  if (interpolation == kInterpNearest)
    imgbase::warpPerspectiveNearestRows(src, patch, patch_to_image,
                                        imgbase::WARP_BORDER_CONSTANT,
                                        static_cast<const T*>(nullptr), rows);
  else
    imgbase::warpPerspectiveBilinearRows(src, patch, patch_to_image,
                                         imgbase::WARP_BORDER_CONSTANT,
                                         static_cast<const T*>(nullptr), rows);
}

// Rows [first, end) of the patch, warped, widened and normalised into its
// planes in `out`: every value as the whole-patch steps give it. The
// z-score's statistics cover the whole plane, so that normalisation waits
// for all rows (normalize_rows false).
template <typename T>
void patch_rows(const CImageRef<T>& src, CImageRef<T>& patch, const float* patch_to_image,
                int interpolation, int C, float* out, int normalization,
                const std::vector<float>& norm_mean, const std::vector<float>& norm_std,
                bool normalize_rows, int first, int end) {
  // The warp must come first, since the band below is a view of the rows it has just written.
  // Calls with separate row ranges write separate parts of `patch` and `out`.
  warp_patch(src, patch, patch_to_image, interpolation, imgbase::WarpRows{first, end});
  const size_t W = static_cast<size_t>(patch.Width());
  const size_t plane = W * static_cast<size_t>(patch.Height());
  // The band borrows the patch's rows and owns nothing. For first = 8, end = 16 and W = 112 it is
  // 8 rows high, and its output begins 896 floats into each plane.
  const CImageRef<T> band(patch.RawData() + static_cast<size_t>(first) * patch.Stride(),
                          patch.Width(), end - first, patch.Stride());
  float* at = out + static_cast<size_t>(first) * W;
  widen_patch(band, C, at, plane);
  if (normalize_rows)
    normalize_planes(at, plane, static_cast<size_t>(end - first) * W, C, normalization, norm_mean,
                     norm_std);
}

// count * C * W * H floats, sized in 64 bits.
size_t batch_floats(size_t count, int W, int H, int C) {
  // With positive int sizes and at most 3 channels this product stays below 2^64, so it cannot
  // wrap.
  const uint64_t per = static_cast<uint64_t>(W) * static_cast<uint64_t>(H) * static_cast<uint64_t>(C);
  // Dividing the limit by `count` tests the total without forming a product that might overflow.
  // The limit is in bytes, so the array's allocation size fits as well. Two patches of 112 x 112 x
  // 3 need 2 * 37632 = 75264 floats; a count of 0 gives 0.
  if (count != 0 && per > (SIZE_MAX / sizeof(float)) / count) throw std::bad_alloc();
  return static_cast<size_t>(per * count);
}

// Lets callers do corner arithmetic in 64 bits and come back to int only at the end, stopping at
// the nearest limit instead of wrapping.
int32_t clamp_i64(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v)));
}

}  // namespace

// Appends one rectangle per input and keeps what `out` already holds. The longer side stays and
// the shorter one grows on both sides.
void make_square_rects(const std::vector<cv_rect_t>& in, std::vector<cv_rect_t>& out) {
  out.reserve(out.size() + in.size());
  for (const cv_rect_t& r : in) {
    // In 64 bits: the corners may be anywhere in the int range.
    const int64_t w = std::llabs(static_cast<int64_t>(r.right) - r.left);
    const int64_t h = std::llabs(static_cast<int64_t>(r.top) - r.bottom);
    cv_rect_t s = r;
    // When the difference is odd, the extra pixel goes to the top here, and to the left in the
    // other case. Left 10, top 20, right 50, bottom 45 is 40 x 25, so d = 15 and half = 7: top
    // becomes 12, bottom 52, and the height 40.
    if (w > h) {
      const int64_t d = w - h, half = d / 2;
      s.top = clamp_i64(r.top - half - (d % 2));
      s.bottom = clamp_i64(r.bottom + half);
    } else if (h > w) {
      const int64_t d = h - w, half = d / 2;
      s.left = clamp_i64(r.left - half - (d % 2));
      s.right = clamp_i64(r.right + half);
    }
    out.push_back(s);
  }
}

// Resamples `rect`, turned by a multiple of 90 degrees, to fill the patch. The patch must already
// have its rows, and its size sets the scale.
template <typename T>
void crop_resize_rect(const CImageRef<T>& src, CImageRef<T>& patch, const imgbase::Rect& rect,
                      bool bilinear, AlignTransform* record, int degree) {
  DZ_ASSERT(patch.RawData() != 0);
  ALIGN_CHECK(src.RawData() != 0);
  ALIGN_CHECK(degree == 0 || degree == 90 || degree == 180 || degree == 270);
  float M[9];
  imgbase::get_rect_crop_affine(patch.Width(), patch.Height(), rect, degree, M);
  // The 0 selects the bilinear branch of warp_patch, which holds as long as kInterpNearest has a
  // different value.
  warp_patch(src, patch, M, bilinear ? 0 : kInterpNearest);
  // The warp needs only the patch-to-image matrix. Its inverse is worked out just for callers who
  // ask for a record, so that points can be carried in both directions.
  if (record != nullptr) {
    std::copy(M, M + 9, record->patch_to_image);
    imgbase::invertMatrix3x3(M, record->image_to_patch);
  }
}

// Widens the rectangle by `crop_ratio` of its size on every side, so the crop measures 1 + 2 *
// crop_ratio times the original, and stretches that to W x H. Despite the name, the normalisation
// is whichever one the caller selects.
template <typename T>
void fast_align_getZscore_deep(const CImageRef<T>& src, const cv_rect_t& rect, int W, int H,
                               int C, float* patch_data, AlignTransform* record, float crop_ratio,
                               int degree, int normalization, const std::vector<float>& norm_mean,
                               const std::vector<float>& norm_std, int interpolation) {
  ALIGN_CHECK(patch_data != nullptr);
  check_patch_args(W, H, C, normalization, norm_mean, norm_std,
                   "!\"fast_align_getZscore_deep only can process 1 or 3 channels model input!\"");
  // The subtraction is done in 64 bits as the corners may lie far apart. For left 100, right 200
  // and a ratio of 0.25, dx is 25 and the crop runs from 75 to 225.
  const float dx = static_cast<float>(static_cast<int64_t>(rect.right) - rect.left) * crop_ratio;
  const float dy = static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top) * crop_ratio;
  const int64_t x0 = dz::saturate_f32_to_i32(static_cast<float>(rect.left) - dx);
  const int64_t x1 = dz::saturate_f32_to_i32(static_cast<float>(rect.right) + dx);
  const int64_t y0 = dz::saturate_f32_to_i32(static_cast<float>(rect.top) - dy);
  const int64_t y1 = dz::saturate_f32_to_i32(static_cast<float>(rect.bottom) + dy);
  // This rectangle is given as position and size, not as two corners. The corners were kept in 64
  // bits so that their difference cannot overflow before it is clamped.
  const imgbase::Rect crop{static_cast<int>(x0), static_cast<int>(y0), clamp_i64(x1 - x0),
                           clamp_i64(y1 - y0)};
  ScratchView<T> patch(W, H);
  crop_resize_rect(src, patch, crop, interpolation != kInterpNearest, record, degree);
  finish_patch(patch, C, patch_data, normalization, norm_mean, norm_std);
}

// `transforms` must already have an entry for each rectangle; entry i is overwritten with the
// matrices of patch i, and entries beyond the last rectangle are left alone.
template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_batch_deep(
    const CImageRef<T>& src, const std::vector<cv_rect_t>& rects, int W, int H, int C,
    std::vector<AlignTransform>& transforms, int degree, int normalization, float crop_ratio,
    const std::vector<float>& norm_mean, const std::vector<float>& norm_std, int interpolation) {
  ALIGN_CHECK(transforms.size() >= rects.size());
  check_patch_args(W, H, C, normalization, norm_mean, norm_std,
                   "!\"fast_align_getZscore_deep only can process 1 or 3 channels model input!\"");
  // A failed allocation gives null here and becomes the exception below, while a size that cannot
  // be represented has already thrown bad_alloc in batch_floats.
  std::unique_ptr<float[]> out(new (std::nothrow) float[batch_floats(rects.size(), W, H, C)]);
  if (!out) throw CV_Common_DEV_Exception("fast_align_getZscore_batch_deep new error", -1);
  const size_t per = batch_floats(1, W, H, C);
  for (size_t i = 0; i < rects.size(); ++i)
    fast_align_getZscore_deep(src, rects[i], W, H, C, out.get() + i * per, &transforms[i],
                              crop_ratio, degree, normalization, norm_mean, norm_std,
                              interpolation);
  return out;
}

// Cuts a square around the rectangle's centre, turned by any angle in degrees. Here the
// image-to-patch matrix is built first and the warp's matrix is its inverse, the reverse of what
// crop_resize_rect does.
template <typename T>
void fast_align_getZscore_rarc_deep(const CImageRef<T>& src, const cv_rect_t& rect, int W, int H,
                                    int C, float* patch_data, AlignTransform* record,
                                    float degree, float crop_ratio, int normalization,
                                    const std::vector<float>& norm_mean,
                                    const std::vector<float>& norm_std, int interpolation) {
  ALIGN_CHECK(patch_data != nullptr);
  // One scale and one half-width serve both axes below, which is only right for a square patch.
  ALIGN_CHECK(W == H);
  check_patch_args(W, H, C, normalization, norm_mean, norm_std,
                   "!\"fast_align_getZscore_rarc_deep only can process 1 or 3 channels model "
                   "input!\"");
  const float centre[2] = {static_cast<float>(static_cast<int64_t>(rect.left) + rect.right) * 0.5f,
                           static_cast<float>(static_cast<int64_t>(rect.top) + rect.bottom) * 0.5f};
  // The longer side is used, so a rectangle that is not square keeps its proportions and gains
  // surroundings along its shorter side.
  const int64_t side = std::max(static_cast<int64_t>(rect.right) - rect.left,
                                static_cast<int64_t>(rect.bottom) - rect.top);
  // The margin is the same as in the unrotated entry, `crop_ratio` of the side at each end. An 80
  // x 100 rectangle with ratio 0.5 covers 200 image pixels, so for W = 112 the scale is 0.56.
  const float scale =
      static_cast<float>(W) / (static_cast<float>(side) * (2.f * crop_ratio + 1.f));
  float A[9], unused[9];
  imgbase::getRotationMatrixPair(centre, A, unused, static_cast<double>(degree) * M_PI / 180.0,
                                 scale);
  const float half = static_cast<float>(W / 2);
  // The matrix so far turns and scales about the rectangle's centre; this shift then puts that
  // centre in the middle of the patch. With W = 112 and a centre at (150, 80), the two terms
  // change by -94 and -24.
  A[2] += half - centre[0];
  A[5] += half - centre[1];
  AlignTransform local;
  // The warp needs the inverse matrix even if the caller wants no record, so a local one takes its
  // place.
  AlignTransform& t = record != nullptr ? *record : local;
  std::copy(A, A + 9, t.image_to_patch);
  imgbase::invertMatrix3x3(A, t.patch_to_image);
  ALIGN_CHECK(src.RawData() != 0);
  ScratchView<T> patch(W, W);
  warp_patch(src, patch, t.patch_to_image, interpolation);
  finish_patch(patch, C, patch_data, normalization, norm_mean, norm_std);
}

// degrees[i] belongs to rects[i], hence the equal lengths.
template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_rarc_batch_deep(
    const CImageRef<T>& src, const std::vector<cv_rect_t>& rects,
    const std::vector<float>& degrees, int W, int H, int C,
    std::vector<AlignTransform>& transforms, int normalization, float crop_ratio,
    const std::vector<float>& norm_mean, const std::vector<float>& norm_std, int interpolation) {
  ALIGN_CHECK(rects.size() == degrees.size());
  ALIGN_CHECK(transforms.size() >= rects.size());
  ALIGN_CHECK(W == H);
  // The entry called in the loop makes these checks too; made here, they come before the
  // allocation and also hold for an empty list of rectangles.
  check_patch_args(W, H, C, normalization, norm_mean, norm_std,
                   "!\"fast_align_getZscore_rarc_deep only can process 1 or 3 channels model "
                   "input!\"");
  std::unique_ptr<float[]> out(new float[batch_floats(rects.size(), W, H, C)]);
  const size_t per = batch_floats(1, W, H, C);
  for (size_t i = 0; i < rects.size(); ++i)
    fast_align_getZscore_rarc_deep(src, rects[i], W, H, C, out.get() + i * per, &transforms[i],
                                   degrees[i], crop_ratio, normalization, norm_mean, norm_std,
                                   interpolation);
  return out;
}

// Aligns each face by fitting its landmarks to `mean_pose`. `transforms` is input as well as
// output, because its old content takes part in the update below, so the caller must set its
// entries before the call.
template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_landmark_deep(
    const CImageRef<T>& src, const std::vector<std::vector<imgbase::Point3f>>& points,
    const std::vector<imgbase::Point2f>& mean_pose, int W, int H, int C,
    std::vector<AlignTransform>& transforms, bool use_similarity, float threshold,
    int normalization, const std::vector<float>& norm_mean, const std::vector<float>& norm_std,
    int interpolation, const RangeSplit& split) {
  ALIGN_CHECK(transforms.size() >= points.size());
  check_patch_args(W, H, C, normalization, norm_mean, norm_std,
                   "!\"fast_align_getZscore_landmark_deep only can process 1 or 3 channels "
                   "model input!\"");
  ALIGN_CHECK(src.RawData() != 0);
  std::unique_ptr<float[]> out(new float[batch_floats(points.size(), W, H, C)]);
  const size_t per = batch_floats(1, W, H, C);
  // One scratch patch serves all faces in turn, each overwriting the one before.
  ScratchView<T> patch(W, H);
  for (size_t i = 0; i < points.size(); ++i) {
    const AlignTransform candidate =
        imgbase::estimatePointPairTransform(points[i], mean_pose, use_similarity);
    // The warp uses the matrix left in transforms[i] by this update, not the fresh candidate, so
    // the planes agree with the transform the caller gets back.
    imgbase::updateStableTransform(transforms[i], candidate, W, H, threshold);
    const float* M = transforms[i].patch_to_image;
    float* planes = out.get() + i * per;
    // The z-score is the one normalisation that cannot be applied band by band; it is left until
    // all rows are in place.
    const bool by_rows = normalization != kNormZscore;
    // A warped pixel costs some tens of element operations: scattered reads
    // of the frame, mostly missing the cache.
    const auto rows = [&](int64_t first, int64_t end) {
      patch_rows(src, patch, M, interpolation, C, planes, normalization, norm_mean, norm_std,
                 by_rows, static_cast<int>(first), static_cast<int>(end));
    };
    // `split` receives the row count, a cost per row (3584 for W = 112) and the work for a range
    // of rows. It must cover all H rows, as the output array starts uninitialised, and must return
    // only when the work is finished: the lambda refers to this iteration's variables and the next
    // face reuses the patch.
    if (split)
      split(H, int64_t{32} * W, rows);
    else
      rows(0, H);
    if (by_rows) continue;
    const size_t plane = static_cast<size_t>(W) * static_cast<size_t>(H);
    normalize_planes(planes, plane, plane, C, normalization, norm_mean, norm_std);
  }
  return out;
}

// Takes the caller's matrix as it stands, so it must lead from patch to image; nothing is
// recorded.
template <typename T>
void fast_align_getZscore_matrix_deep(const CImageRef<T>& src, const float* patch_to_image, int W,
                                      int H, int C, float* patch_data, int normalization,
                                      const std::vector<float>& norm_mean,
                                      const std::vector<float>& norm_std, int interpolation) {
  ALIGN_CHECK(patch_data != nullptr && patch_to_image != nullptr);
  check_patch_args(W, H, C, normalization, norm_mean, norm_std,
                   "!\"WarpPerspective_Align only can process 1 or 3 channels model input!\"");
  ALIGN_CHECK(src.RawData() != 0);
  ScratchView<T> patch(W, H);
  warp_patch(src, patch, patch_to_image, interpolation);
  finish_patch(patch, C, patch_data, normalization, norm_mean, norm_std);
}

// Reads only the patch_to_image half of each transform. The list that held_crop_transforms returns
// has both halves filled and can be passed in directly.
template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_crops_batch_deep(
    const CImageRef<T>& src, const std::vector<AlignTransform>& transforms, int W, int H, int C,
    int normalization, const std::vector<float>& norm_mean, const std::vector<float>& norm_std,
    int interpolation) {
  std::unique_ptr<float[]> out(new float[batch_floats(transforms.size(), W, H, C)]);
  const size_t per = batch_floats(1, W, H, C);
  for (size_t i = 0; i < transforms.size(); ++i)
    fast_align_getZscore_matrix_deep(src, transforms[i].patch_to_image, W, H, C, out.get() + i * per,
                                     normalization, norm_mean, norm_std, interpolation);
  return out;
}

// Rebuilds transforms from matrices kept with earlier results. The stored matrix leads from image
// to patch, so it is inverted for the warp and also copied as it is. A count of 0 or less gives an
// empty list; otherwise each of the `count` pointers must be valid.
std::vector<AlignTransform> held_crop_transforms(landmarks_result* const* results, int count) {
  std::vector<AlignTransform> transforms(static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < transforms.size(); ++i) {
    const std::vector<float>& m = results[i]->matrix;
    // The length is tested first because the inversion reads nine values. One short or singular
    // matrix makes the whole call throw, so no partly filled list is returned.
    if (m.size() < 9 || !InvertMatrixChecked(m.data(), transforms[i].patch_to_image))
      throw CV_Common_Exception("a target's held crop has no 3 x 3 inverse", -1);
    std::copy(m.begin(), m.begin() + 9, transforms[i].image_to_patch);
  }
  return transforms;
}

// The template bodies exist only in this source, so other sources can link just the pixel types
// instantiated below. A changed signature must be changed here too, and a new pixel type needs
// both a line below and a PixelTraits entry.
#define ALIGNER_COMMON_INSTANCES(T)                                                             \
  template void crop_resize_rect<T>(const CImageRef<T>&, CImageRef<T>&, const imgbase::Rect&,   \
                                    bool, AlignTransform*, int);                                \
  template void fast_align_getZscore_deep<T>(const CImageRef<T>&, const cv_rect_t&, int, int,  \
                                             int, float*, AlignTransform*, float, int, int,     \
                                             const std::vector<float>&,                         \
                                             const std::vector<float>&, int);                   \
  template std::unique_ptr<float[]> fast_align_getZscore_batch_deep<T>(                         \
      const CImageRef<T>&, const std::vector<cv_rect_t>&, int, int, int,                        \
      std::vector<AlignTransform>&, int, int, float, const std::vector<float>&,                 \
      const std::vector<float>&, int);                                                          \
  template void fast_align_getZscore_rarc_deep<T>(                                              \
      const CImageRef<T>&, const cv_rect_t&, int, int, int, float*, AlignTransform*, float,     \
      float, int, const std::vector<float>&, const std::vector<float>&, int);                   \
  template std::unique_ptr<float[]> fast_align_getZscore_rarc_batch_deep<T>(                    \
      const CImageRef<T>&, const std::vector<cv_rect_t>&, const std::vector<float>&, int, int,  \
      int, std::vector<AlignTransform>&, int, float, const std::vector<float>&,                 \
      const std::vector<float>&, int);                                                          \
  template std::unique_ptr<float[]> fast_align_getZscore_landmark_deep<T>(                      \
      const CImageRef<T>&, const std::vector<std::vector<imgbase::Point3f>>&,                   \
      const std::vector<imgbase::Point2f>&, int, int, int, std::vector<AlignTransform>&, bool,  \
      float, int, const std::vector<float>&, const std::vector<float>&, int,                    \
      const RangeSplit&);                                                                       \
  template void fast_align_getZscore_matrix_deep<T>(const CImageRef<T>&, const float*, int,     \
                                                    int, int, float*, int,                      \
                                                    const std::vector<float>&,                  \
                                                    const std::vector<float>&, int);            \
  template std::unique_ptr<float[]> fast_align_getZscore_crops_batch_deep<T>(                   \
      const CImageRef<T>&, const std::vector<AlignTransform>&, int, int, int, int,              \
      const std::vector<float>&, const std::vector<float>&, int);
ALIGNER_COMMON_INSTANCES(unsigned char)
ALIGNER_COMMON_INSTANCES(Pixel_BGR_888)
ALIGNER_COMMON_INSTANCES(Pixel_BGRA_8888)
ALIGNER_COMMON_INSTANCES(Pixel_RGB_888)
ALIGNER_COMMON_INSTANCES(Pixel_RGBA_8888)
#undef ALIGNER_COMMON_INSTANCES

}  // namespace vizov
