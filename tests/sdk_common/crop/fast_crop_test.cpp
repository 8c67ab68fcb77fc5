// Patch crops: geometry, formats, normalisation, the landmark crop's damping,
// refusals, and the warped pixels against OpenCV on the photograph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "FastCropFace.h"
#include "cv_common_exception.h"
#include "velrix_photo.h"

namespace vizov {
namespace {

using sdk_cv::IMat;

constexpr int kW = 320, kH = 240;

// The photograph as BGR24 (owned by the test).
struct Photo {
  std::vector<uint8_t> bgr;
  IMat image;
  Photo() {
    bgr = velrix_test::photo_rgb(kW, kH);
    // Swaps the first and third byte of each pixel. Writing the bound as i + 2 < size also handles
    // an empty buffer, where size - 2 would wrap around.
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    image = IMat(sdk_cv::DEV_CPU, 1, kH, kW, sdk_cv::PIX_FMT_BGR24, bgr.data());
  }
};

// (x, y) through a row-major 3x3 matrix.
std::pair<float, float> Map(const float* m, float x, float y) {
  // For an affine matrix the last row is 0, 0, 1 and w is 1; the division matters for the
  // perspective crops.
  const float w = m[6] * x + m[7] * y + m[8];
  return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// OpenCV's warp of the photograph with patch_to_image (inverse map,
// constant 127).
cv::Mat OpenCvWarp(const Photo& p, const CropTransform& t, int w, int h) {
  // cv::Mat wraps the bytes without copying and takes a non-const pointer, hence the cast. The
  // warp only reads them.
  const cv::Mat src(kH, kW, CV_8UC3, const_cast<uint8_t*>(p.bgr.data()));
  const cv::Mat m(3, 3, CV_32F, const_cast<float*>(t.patch_to_image));
  cv::Mat dst;
  // The matrix already leads from patch to image, which WARP_INVERSE_MAP tells OpenCV. Without the
  // flag OpenCV would invert it first and sample the wrong places.
  cv::warpPerspective(src, dst, m, cv::Size(w, h), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_CONSTANT, cv::Scalar(127, 127, 127));
  return dst;
}

TEST(FastCrop, RectAndRotatedRectPatchesMatchOpenCvWithinOneLevel) {
  Photo photo;
  ASSERT_FALSE(photo.bgr.empty());
  struct Case {
    bool rotated;
    cv_rect_t rect;
    // Degrees apply to the rotated crop only, and rotation, in quarter turns given as degrees, to
    // the upright one.
    float ratio, degrees;
    int rotation;
  } cases[] = {
      {false, {100, 40, 200, 160}, 0.1f, 0.f, 0},
      {false, {100, 40, 200, 160}, 0.25f, 0.f, 90},
      {false, {-30, -20, 60, 70}, 0.f, 0.f, 270},  // leaves the frame: border
      {true, {100, 40, 200, 160}, 0.1f, 30.f, 0},
      {true, {250, 180, 330, 260}, 0.2f, -75.f, 0},
  };
  constexpr int kSide = 112;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " rotated " << c.rotated);
    // Three float planes of kSide x kSide, one after the other.
    std::vector<float> ours(3 * kSide * kSide);
    CropTransform t;
    if (c.rotated) {
      crop_patch_by_rotated_rect(photo.image, c.rect, kSide, kSide, CV_PIX_FMT_BGR888, ours.data(),
                                 t, c.degrees, c.ratio);
    } else {
      crop_patch_by_rect(photo.image, c.rect, kSide, kSide, CV_PIX_FMT_BGR888, ours.data(), t,
                         c.ratio, c.rotation);
    }
    // The crop is the warped patch, completed.
    const IMat warped = warp_crop_patch(photo.image, t.patch_to_image, kSide, kSide);
    std::vector<float> completed(ours.size());
    finish_patch(warped, CV_PIX_FMT_BGR888, completed.data());
    // Exact equality is intended: cropping in one call and warping then finishing must give the
    // same floats, so no tolerance is allowed.
    EXPECT_EQ(completed, ours);

    // Compared: samples inside the photograph and samples a pixel or more
    // outside (both the border colour). Within a pixel of the edge the two
    // differ by design (ours extrapolates the edge pixels, OpenCV blends in
    // the border colour). OpenCV rounds sample positions to 1/32 pixel, which
    // moves strong edges by a few levels: against an exact bilinear sample
    // ours stays within one level, OpenCV within five.
    const cv::Mat peer = OpenCvWarp(photo, t, kSide, kSide);
    // These run over the whole patch and its three channels. The worst errors catch a single bad
    // pixel, the count catches a slight shift spread over many.
    size_t compared = 0, within_one = 0;
    double worst_ours = 0, worst_peer = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const auto s = Map(t.patch_to_image, static_cast<float>(x), static_cast<float>(y));
        // The upper bounds stop one pixel short because the bilinear sample also reads the next
        // column and row: x below 319 gives ix at most 318 and ix + 1 at most 319.
        const bool inside = s.first >= 0 && s.first < kW - 1 && s.second >= 0 && s.second < kH - 1;
        const bool outside = s.first <= -1 || s.first >= kW || s.second <= -1 || s.second >= kH;
        if (!inside && !outside) continue;
        // The warped patch has interleaved bytes and its own row step, so the row offset comes
        // from Steps() and not from 3 * kSide.
        const uint8_t* mine = warped.Data(0) + static_cast<size_t>(y) * warped.Steps()[1] + 3 * x;
        for (int c = 0; c < 3; ++c) {
          // Outside the photograph the expected value is the border colour.
          double exact = 127.0;
          if (inside) {
            // Truncation equals rounding down here, since inside samples are never negative.
            const int ix = static_cast<int>(s.first), iy = static_cast<int>(s.second);
            const double fx = s.first - ix, fy = s.second - iy;
            auto px = [&](int xx, int yy) {
              return photo.bgr[(static_cast<size_t>(yy) * kW + xx) * 3 + c];
            };
            // The four weights add up to 1. With fx = 0.25 and fy = 0.5 they are 0.375, 0.125,
            // 0.375 and 0.125.
            exact = (1 - fx) * (1 - fy) * px(ix, iy) + fx * (1 - fy) * px(ix + 1, iy) +
                    (1 - fx) * fy * px(ix, iy + 1) + fx * fy * px(ix + 1, iy + 1);
          }
          const int theirs = peer.at<cv::Vec3b>(y, x)[c];
          ++compared;
          within_one += std::abs(mine[c] - theirs) <= 1;
          worst_ours = std::max(worst_ours, std::fabs(mine[c] - exact));
          worst_peer = std::max(worst_peer, std::fabs(theirs - exact));
        }
      }
    // At least half of the 37632 samples must have been compared; otherwise a crop that skipped
    // nearly everything could pass the checks below.
    EXPECT_GT(compared, static_cast<size_t>(3 * kSide * kSide / 2));
    EXPECT_LE(worst_ours, 1.0);
    EXPECT_LE(worst_peer, 5.0);
    EXPECT_GE(static_cast<double>(within_one), 0.97 * static_cast<double>(compared));
    // The pair is a pair of inverses.
    const auto back = Map(t.image_to_patch, Map(t.patch_to_image, 17.f, 91.f).first,
                          Map(t.patch_to_image, 17.f, 91.f).second);
    // Patch to image and back must return to the start; x and y differ, so swapped axes would
    // show.
    EXPECT_NEAR(back.first, 17.f, 1e-3);
    EXPECT_NEAR(back.second, 91.f, 1e-3);
  }
}

TEST(FastCrop, GeometryOfTheRectAndRotatedRectCrops) {
  Photo photo;
  std::vector<float> patch(3 * 60 * 60);
  CropTransform t;
  // 0.25 of (10, 20, 50, 60): left 0, top 10, 60 x 60.
  crop_patch_by_rect(photo.image, {10, 20, 50, 60}, 60, 60, CV_PIX_FMT_GRAY8, patch.data(), t,
                     0.25f, 0);
  EXPECT_NEAR(Map(t.patch_to_image, 0, 0).first, 0.f, 1e-4);
  EXPECT_NEAR(Map(t.patch_to_image, 0, 0).second, 10.f, 1e-4);
  // 60 is one past the last patch pixel, so this checks the far edge of the grown box: 50 + 0.25 *
  // 40 = 60 across and 60 + 10 = 70 down.
  EXPECT_NEAR(Map(t.patch_to_image, 60, 60).first, 60.f, 1e-4);
  EXPECT_NEAR(Map(t.patch_to_image, 60, 60).second, 70.f, 1e-4);
  // Each side grows by its own share: 0.25 of an 80 x 40 box at (10, 20) is
  // 20 columns and 10 rows, (-10, 10) to (110, 70), onto a 60 x 30 patch.
  std::vector<float> wide(3 * 60 * 30);
  crop_patch_by_rect(photo.image, {10, 20, 90, 60}, 60, 30, CV_PIX_FMT_GRAY8, wide.data(), t,
                     0.25f, 0);
  EXPECT_NEAR(Map(t.patch_to_image, 0, 0).first, -10.f, 1e-4);
  EXPECT_NEAR(Map(t.patch_to_image, 0, 0).second, 10.f, 1e-4);
  EXPECT_NEAR(Map(t.patch_to_image, 60, 30).first, 110.f, 1e-4);
  EXPECT_NEAR(Map(t.patch_to_image, 60, 30).second, 70.f, 1e-4);

  // Degrees 0, ratio 0, a 100-pixel box into 50 pixels: half scale, centred.
  std::vector<float> square(3 * 50 * 50);
  crop_patch_by_rotated_rect(photo.image, {100, 50, 200, 150}, 50, 50, CV_PIX_FMT_BGR888,
                             square.data(), t, 0.f, 0.f);
  // The box centre (150, 100) must land on the patch centre (25, 25), which fixes the offsets: 25
  // - 0.5 * 150 = -50 and 25 - 0.5 * 100 = -25.
  const float expected[9] = {0.5f, 0, -50.f, 0, 0.5f, -25.f, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.image_to_patch[i], expected[i], 1e-5) << i;
  EXPECT_NEAR(Map(t.image_to_patch, 150, 100).first, 25.f, 1e-4);
  EXPECT_NEAR(Map(t.image_to_patch, 150, 100).second, 25.f, 1e-4);
}

TEST(FastCrop, ColourPatchesComeOutAsNormalisedBgrPlanesForEitherColourFormat) {
  Photo photo;
  constexpr int kS = 32;
  std::vector<float> bgr(3 * kS * kS), rgb(3 * kS * kS);
  CropTransform a, b;
  crop_patch_by_rect(photo.image, {60, 30, 180, 150}, kS, kS, CV_PIX_FMT_BGR888, bgr.data(), a,
                     0.f, 0);
  crop_patch_by_rect(photo.image, {60, 30, 180, 150}, kS, kS, CV_PIX_FMT_RGB888, rgb.data(), b,
                     0.f, 0);
  // The requested colour order does not change the result: either way the planes come out blue,
  // green, red.
  EXPECT_EQ(bgr, rgb);
  // An RGB source gives the same planes.
  std::vector<uint8_t> swapped = photo.bgr;
  for (size_t i = 0; i + 2 < swapped.size(); i += 3) std::swap(swapped[i], swapped[i + 2]);
  const IMat rgb_image(sdk_cv::DEV_CPU, 1, kH, kW, sdk_cv::PIX_FMT_RGB24, swapped.data());
  for (int format : {CV_PIX_FMT_BGR888, CV_PIX_FMT_RGB888}) {
    std::vector<float> from_rgb(3 * kS * kS);
    crop_patch_by_rect(rgb_image, {60, 30, 180, 150}, kS, kS, format, from_rgb.data(), b, 0.f, 0);
    // Compared with the planes cut from the BGR source, so the source's byte order must be undone
    // before the planes are written.
    EXPECT_EQ(from_rgb, bgr);
  }
  // Four-byte sources (alpha anywhere) give the same colour planes.
  struct FourByte {
    sdk_cv::PixelFormat format;
    int b, g, r;  // byte of each colour in a pixel
  } layouts[] = {{sdk_cv::PIX_FMT_BGRA, 0, 1, 2},
                 {sdk_cv::PIX_FMT_RGBA, 2, 1, 0},
                 {sdk_cv::PIX_FMT_ARGB, 3, 2, 1},
                 {sdk_cv::PIX_FMT_ABGR, 1, 2, 3}};
  for (const FourByte& l : layouts) {
    SCOPED_TRACE(l.format);
    // Every byte starts at 255, and the loop overwrites only the colour bytes, so alpha stays
    // opaque wherever the layout puts it.
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i) {
      // The source advances three bytes per pixel and the target four. In ARGB, for example, blue
      // goes to byte 3 of its pixel.
      px[4 * i + l.b] = photo.bgr[3 * i];
      px[4 * i + l.g] = photo.bgr[3 * i + 1];
      px[4 * i + l.r] = photo.bgr[3 * i + 2];
    }
    const IMat four(sdk_cv::DEV_CPU, 1, kH, kW, l.format, px.data());
    std::vector<float> planes(3 * kS * kS);
    crop_patch_by_rect(four, {60, 30, 180, 150}, kS, kS, CV_PIX_FMT_BGR888, planes.data(), b, 0.f, 0);
    EXPECT_EQ(planes, bgr);
  }
  // A grey patch has a single plane, so a third of the colour buffer is enough.
  std::vector<float> grey(kS * kS);
  crop_patch_by_rect(rgb_image, {60, 30, 180, 150}, kS, kS, CV_PIX_FMT_GRAY8, grey.data(), b, 0.f, 0);
  EXPECT_NE(grey, std::vector<float>(bgr.begin(), bgr.begin() + kS * kS));
  // Each plane is normalised on its own to mean 0 and variance 1. The variance divides by n - 1,
  // here 1023 for 1024 pixels, and since the mean is nearly 0 the plain sum of squares serves for
  // it.
  for (int c = 0; c < 3; ++c) {
    double sum = 0, sq = 0;
    for (int i = 0; i < kS * kS; ++i) sum += bgr[c * kS * kS + i];
    for (int i = 0; i < kS * kS; ++i) sq += bgr[c * kS * kS + i] * bgr[c * kS * kS + i];
    EXPECT_NEAR(sum / (kS * kS), 0.0, 1e-4);
    EXPECT_NEAR(sq / (kS * kS - 1), 1.0, 1e-3);
  }
  // Planes differ from each other: the blue plane is not the red one.
  EXPECT_NE(std::vector<float>(bgr.begin(), bgr.begin() + kS * kS),
            std::vector<float>(bgr.begin() + 2 * kS * kS, bgr.end()));

  // Batches place patch i at i x C x W x H, each with its transform.
  CropTransform pair[2];
  // The batch functions return one new[] array that the caller owns, which the array form of
  // unique_ptr frees with delete[].
  std::unique_ptr<float[]> batch(crop_patches_by_rects(
      photo.image, {{0, 0, 40, 40}, {60, 30, 180, 150}}, kS, kS, CV_PIX_FMT_BGR888, pair, 0, 0.f));
  // Patch 1 starts at 3 * 32 * 32 = 3072 and must equal the crop of the same rect made alone.
  EXPECT_EQ(std::vector<float>(batch.get() + 3 * kS * kS, batch.get() + 6 * kS * kS), bgr);
  EXPECT_EQ(pair[1].patch_to_image[2], a.patch_to_image[2]);
  // The rotated batch takes one angle per rect, in the same order.
  std::unique_ptr<float[]> turned(crop_patches_by_rotated_rects(
      photo.image, {{0, 0, 40, 40}, {60, 30, 180, 150}}, {10.f, 0.f}, kS, kS, CV_PIX_FMT_GRAY8,
      pair, 0.f));
  EXPECT_NE(turned, nullptr);
}

TEST(FastCrop, LandmarkCropKeepsItsTransformUnlessTheCornersMoveBeyondTheThreshold) {
  Photo photo;
  const std::vector<imgbase::Point2f> references = {{10, 10}, {30, 10}, {20, 30}};
  // The third coordinate plays no part in the mapping, which is worked out from x and y alone.
  std::vector<std::vector<imgbase::Point3f>> sets = {{{110, 60, 5}, {150, 60, 5}, {130, 100, 5}}};
  constexpr int kS = 40;
  CropTransform stored;  // identity pair at first
  std::unique_ptr<float[]> first(crop_patches_by_landmarks(photo.image, sets, references, kS, kS,
                                                           CV_PIX_FMT_BGR888, &stored, true, 0.01f));
  // Landmarks onto references: scale 1/2.
  EXPECT_NEAR(Map(stored.image_to_patch, 110, 60).first, 10.f, 1e-3);
  // Landmarks 40 apart go to references 20 apart, so x maps to 0.5 * x - 45 and y to 0.5 * y - 20:
  // (130, 100) lands on (20, 30).
  EXPECT_NEAR(Map(stored.image_to_patch, 130, 100).second, 30.f, 1e-3);
  const CropTransform kept = stored;
  std::unique_ptr<float[]> again(crop_patches_by_landmarks(photo.image, sets, references, kS, kS,
                                                           CV_PIX_FMT_BGR888, &stored, true, 0.f));
  // Comparing bytes shows that the stored pair was left as it was, not recomputed to nearly the
  // same values.
  EXPECT_EQ(std::memcmp(&kept, &stored, sizeof(kept)), 0);  // change 0 is never above
  EXPECT_EQ(std::vector<float>(first.get(), first.get() + 3 * kS * kS),
            std::vector<float>(again.get(), again.get() + 3 * kS * kS));

  // A small move stays under a large threshold, a large one replaces it;
  // the perspective mode maps the references onto the landmarks too.
  sets[0][0].x += 1.f;
  // Only the stored transform is of interest here, so the returned patch is freed at once.
  delete[] crop_patches_by_landmarks(photo.image, sets, references, kS, kS, CV_PIX_FMT_GRAY8,
                                     &stored, true, 0.5f);
  EXPECT_EQ(std::memcmp(&kept, &stored, sizeof(kept)), 0);
  // Four pairs of points, which is what a perspective transform needs. They are built as image = 2
  // * reference + 10, so (40, 0) belongs to (90, 10) and (20, 40) to (50, 90).
  sets[0] = {{10, 10, 0}, {90, 10, 0}, {50, 90, 0}, {50, 50, 0}};
  const std::vector<imgbase::Point2f> four = {{0, 0}, {40, 0}, {20, 40}, {20, 20}};
  delete[] crop_patches_by_landmarks(photo.image, sets, four, kS, kS, CV_PIX_FMT_GRAY8, &stored,
                                     false, 0.5f);
  // The new landmarks are far from the stored ones, so the transform is replaced even at the
  // threshold of 0.5.
  EXPECT_NEAR(Map(stored.patch_to_image, 40, 0).first, 90.f, 1e-2);
  EXPECT_NEAR(Map(stored.patch_to_image, 20, 40).second, 90.f, 1e-2);
}

TEST(FastCrop, EmptyRectsGiveZeroInversesAndFinitePatches) {
  Photo photo;
  constexpr int kS = 16;
  std::vector<float> patch(3 * kS * kS);
  struct Case {
    bool rotated;
    // Zero width with a height of 50, then a single point, upright and rotated.
    cv_rect_t rect;
  } cases[] = {{false, {40, 40, 40, 90}}, {false, {40, 40, 40, 40}}, {true, {40, 40, 40, 40}}};
  for (const Case& c : cases) {
    CropTransform t;
    if (c.rotated)
      crop_patch_by_rotated_rect(photo.image, c.rect, kS, kS, CV_PIX_FMT_BGR888, patch.data(), t,
                                 20.f, 0.1f);
    else
      crop_patch_by_rect(photo.image, c.rect, kS, kS, CV_PIX_FMT_BGR888, patch.data(), t, 0.f, 0);
    // A box without area squeezes the patch onto a line or a point, which has no inverse; the zero
    // matrix stands for that. Callers must not map image points through it.
    for (float v : t.image_to_patch) EXPECT_EQ(v, 0.f);
    for (float v : t.patch_to_image) EXPECT_TRUE(std::isfinite(v));
    // A patch sampled from a single point has the same value everywhere and so no spread.
    // Normalising by that spread must not produce NaN or infinity.
    for (float v : patch) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(FastCrop, UnsupportedFormatsAndSizesAreRefused) {
  Photo photo;
  std::vector<float> patch(3 * 16 * 16);
  CropTransform t;
  // Keeps the rect and height valid and varies format, buffer and width, so that each refusal
  // below has one cause.
  auto rect = [&](int format, float* data, int w) {
    crop_patch_by_rect(photo.image, {0, 0, 10, 10}, w, 16, format, data, t, 0.f, 0);
  };
  EXPECT_THROW(rect(CV_PIX_FMT_BGR888, nullptr, 16), CV_Common_Exception);
  // Four-byte formats are accepted as a source but not as the format of the patch.
  EXPECT_THROW(rect(CV_PIX_FMT_BGRA8888, patch.data(), 16), CV_Common_Exception);
  EXPECT_THROW(rect(CV_PIX_FMT_NV21, patch.data(), 16), CV_Common_Exception);
  EXPECT_THROW(rect(CV_PIX_FMT_GRAY8, patch.data(), 0), CV_Common_Exception);
  // The upright crop turns by quarter turns only, so 45 degrees is refused.
  EXPECT_THROW(crop_patch_by_rect(photo.image, {0, 0, 10, 10}, 16, 16, CV_PIX_FMT_GRAY8,
                                  patch.data(), t, 0.f, 45),
               CV_Common_Exception);
  // The rotated crop needs a square patch; 16 x 8 is refused.
  EXPECT_THROW(crop_patch_by_rotated_rect(photo.image, {0, 0, 10, 10}, 16, 8, CV_PIX_FMT_GRAY8,
                                          patch.data(), t, 0.f, 0.f),
               CV_Common_Exception);
  // One rect with no angle: the two lists must have the same length.
  EXPECT_THROW(crop_patches_by_rotated_rects(photo.image, {{0, 0, 10, 10}}, {}, 16, 16,
                                             CV_PIX_FMT_GRAY8, &t, 0.f),
               CV_Common_Exception);
  // NV21 holds a full luma plane and half as many chroma bytes, 256 + 128 = 384 for 16 x 16.
  std::vector<uint8_t> yuv(16 * 16 * 3 / 2);
  const IMat nv21(sdk_cv::DEV_CPU, 1, 16, 16, sdk_cv::PIX_FMT_NV21, yuv.data());
  EXPECT_THROW(crop_patch_by_rect(nv21, {0, 0, 10, 10}, 16, 16, CV_PIX_FMT_GRAY8, patch.data(), t,
                                  0.f, 0),
               CV_Common_Exception);
  EXPECT_EQ(to_image_core_format(CV_PIX_FMT_ABGR8888), sdk_cv::PIX_FMT_ABGR);
  // The border is opaque: alpha is byte 0 in ARGB and byte 3 in RGBA, and it gets 255 in either
  // place.
  EXPECT_EQ(crop_border_value(sdk_cv::PIX_FMT_ARGB)[0], 255.0);
  EXPECT_EQ(crop_border_value(sdk_cv::PIX_FMT_RGBA)[3], 255.0);
}

}  // namespace
}  // namespace vizov
