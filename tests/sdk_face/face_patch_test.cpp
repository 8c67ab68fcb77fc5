#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "AffineTransform2D.h"
#include "ImageResize.h"
#include "WarpPespective.h"
#include "face/vizov/AlignerCommon.h"
#include "face/vizov/FaceGeometry.h"
#include "imgproc/cv_common_exception.h"
#include "largest_allocation.h"
#include "velrix_photo.h"

namespace face_patch_test {
namespace {

using imgbase::CImageRef;
using imgbase::Point2f;
using imgbase::Point3f;

constexpr int kW = 160, kH = 120;

struct Frame {
  std::vector<uint8_t> bytes;
  int format;
};

// The photograph in every accepted format, from one RGB frame.
std::vector<Frame> Frames(cv::Mat* bgr_out, cv::Mat* grey_out) {
  std::vector<uint8_t> rgb = velrix_test::photo_rgb(kW, kH);
  cv::Mat rgb_m(kH, kW, CV_8UC3, rgb.data()), bgr, bgra, rgba, grey;
  cv::cvtColor(rgb_m, bgr, cv::COLOR_RGB2BGR);
  cv::cvtColor(rgb_m, bgra, cv::COLOR_RGB2BGRA);
  cv::cvtColor(rgb_m, rgba, cv::COLOR_RGB2RGBA);
  cv::cvtColor(rgb_m, grey, cv::COLOR_RGB2GRAY);
  auto bytes = [](const cv::Mat& m) { return std::vector<uint8_t>(m.data, m.data + m.total() * m.elemSize()); };
  *bgr_out = bgr.clone();
  *grey_out = grey.clone();
  return {{bytes(grey), CV_PIX_FMT_GRAY8}, {bytes(bgr), CV_PIX_FMT_BGR888},
          {bytes(bgra), CV_PIX_FMT_BGRA8888}, {bytes(rgb_m), CV_PIX_FMT_RGB888},
          {bytes(rgba), CV_PIX_FMT_RGBA8888}};
}

cv_image_t Record(Frame& f) {
  cv_image_t r{};
  r.data = f.bytes.data();
  r.pixel_format = f.format;
  r.width = kW;
  r.height = kH;
  r.number = 1;
  return r;
}

std::vector<double> DoubleZscore(std::vector<double> v) {
  double mean = 0, sq = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  for (double& x : v) {
    x -= mean;
    sq += x * x;
  }
  const double s = std::sqrt(sq / static_cast<double>(v.size() - 1)) + 1e-6;
  for (double& x : v) x /= s;
  return v;
}

TEST(FacePatchTest, MakeSquareRectsTable) {
  const struct {
    cv_rect_t in, out;
  } cases[] = {{{0, 0, 10, 4}, {0, -3, 10, 7}},
               {{0, 0, 10, 5}, {0, -3, 10, 7}},
               {{0, 0, 4, 10}, {-3, 0, 7, 10}},
               {{0, 0, 4, 9}, {-3, 0, 6, 9}},  // the odd pixel goes left
               {{5, 5, 9, 9}, {5, 5, 9, 9}},
               {{INT32_MIN, 0, INT32_MAX, 0}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}};
  for (const auto& c : cases) {
    std::vector<cv_rect_t> out;
    vizov::make_square_rects({c.in}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].left, c.out.left);
    EXPECT_EQ(out[0].top, c.out.top);
    EXPECT_EQ(out[0].right, c.out.right);
    EXPECT_EQ(out[0].bottom, c.out.bottom);
  }
}

// Every format, 1 and 3 channels, against the landed warp on the expected
// matrix and a double zscore; the transform is the expected one.
TEST(FacePatchTest, RectCropMatchesWarpAndDoubleZscoreForEveryFormat) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  const int P = 48;
  const cv_rect_t rect{30, 20, 90, 80};
  // crop_ratio 0.1 widens the 60-pixel box by 6 on every side.
  float M[9];
  imgbase::get_rect_crop_affine(P, P, imgbase::Rect{24, 14, 72, 72}, 90, M);
  for (Frame& f : frames) {
    for (int C : {1, 3}) {
      // Reference: warp the colour (or grey) frame, then convert.
      cv::Mat ref_patch;
      if (f.format == CV_PIX_FMT_GRAY8) {
        CImageRef<unsigned char> src(grey.data, kW, kH), dst(P, P);
        ASSERT_TRUE(dst.Allocate());
        imgbase::warpPerspectiveBilinear<unsigned char, unsigned char>(src, dst, M, 1, nullptr);
        cv::Mat g(P, P, CV_8UC1, dst.RawData());
        if (C == 3) cv::cvtColor(g, ref_patch, cv::COLOR_GRAY2BGR); else ref_patch = g.clone();
        dst.Free();
      } else {
        CImageRef<imgbase::Pixel_BGR_888> src(bgr.data, kW, kH), dst(P, P);
        ASSERT_TRUE(dst.Allocate());
        imgbase::warpPerspectiveBilinear<imgbase::Pixel_BGR_888, imgbase::Pixel_BGR_888>(src, dst, M, 1, nullptr);
        cv::Mat c(P, P, CV_8UC3, dst.RawData());
        if (C == 1) cv::cvtColor(c, ref_patch, cv::COLOR_BGR2GRAY); else ref_patch = c.clone();
        dst.Free();
      }
      std::vector<float> got(static_cast<size_t>(C * P * P));
      AlignTransform t;
      vizov::with_image_view(&static_cast<const cv_image_t&>(Record(f)), "format", [&](const auto& v) {
        vizov::fast_align_getZscore_deep(v, rect, P, P, C, got.data(), &t, 0.1f, 90,
                                         vizov::kNormZscore, {}, {}, 0);
      });
      for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(t.patch_to_image[k], M[k]);
      float inv[9];
      imgbase::invertMatrix3x3(M, inv);
      for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(t.image_to_patch[k], inv[k]);
      double worst = 0;
      for (int c = 0; c < C; ++c) {
        std::vector<double> plane;
        for (int i = 0; i < P * P; ++i) plane.push_back(ref_patch.data[i * C + c]);
        plane = DoubleZscore(plane);
        for (int i = 0; i < P * P; ++i)
          worst = std::max(worst, std::abs(plane[i] - got[static_cast<size_t>(c * P * P + i)]));
      }
      // One grey level is about 0.02 here; converting before or after the
      // warp may differ by one level.
      EXPECT_LT(worst, 0.06) << "format " << f.format << " C " << C;
    }
  }
}

TEST(FacePatchTest, OutsidePixelsReadMidGreyAndNormalisationsApply) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  cv_image_t image = Record(frames[1]);  // BGR
  const int P = 16;
  // A box well above and left of the frame: every sample is outside.
  std::vector<float> got(3 * P * P);
  vizov::with_image_view(&image, "format", [&](const auto& v) {
    vizov::fast_align_getZscore_deep(v, cv_rect_t{-100, -100, -60, -60}, P, P, 3, got.data(),
                                     nullptr, 0.f, 0, vizov::kNormStandard, {}, {}, 1);
  });
  for (float x : got) EXPECT_FLOAT_EQ(x, 127.f / 255.f - 0.5f);
  vizov::with_image_view(&image, "format", [&](const auto& v) {
    vizov::fast_align_getZscore_deep(v, cv_rect_t{-100, -100, -60, -60}, P, P, 3, got.data(),
                                     nullptr, 0.f, 0, vizov::kNormStatic, {100.f, 120.f, 127.f},
                                     {2.f, 4.f, 1.f}, 0);
  });
  EXPECT_FLOAT_EQ(got[0], 13.5f);
  EXPECT_FLOAT_EQ(got[P * P], 1.75f);
  EXPECT_FLOAT_EQ(got[2 * P * P], 0.f);
}

TEST(FacePatchTest, RotatedCropScalesAndCentres) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  cv_image_t image = Record(frames[0]);
  std::vector<AlignTransform> t(2);
  std::unique_ptr<float[]> out;
  vizov::with_image_view(&image, "format", [&](const auto& v) {
    out = vizov::fast_align_getZscore_rarc_batch_deep(
        v, {cv_rect_t{10, 10, 110, 110}, cv_rect_t{10, 10, 110, 110}}, {0.f, 90.f}, 50, 50, 1, t,
        vizov::kNormZscore, 0.f, {}, {}, 0);
  });
  // Degree 0: half scale, the box centre (60, 60) onto the patch centre.
  EXPECT_NEAR(t[0].image_to_patch[0], 0.5f, 1e-6);
  EXPECT_NEAR(t[0].image_to_patch[2], -5.f, 1e-4);
  EXPECT_NEAR(t[0].patch_to_image[2], 10.f, 1e-4);
  // 90 degrees: the centre stays put.
  const float cx = t[1].image_to_patch[0] * 60 + t[1].image_to_patch[1] * 60 + t[1].image_to_patch[2];
  EXPECT_NEAR(cx, 25.f, 1e-4);
  EXPECT_NEAR(t[1].image_to_patch[1], 0.5f, 1e-6);
  // A box 100 wide and 50 high is scaled by its longer side, centred.
  std::vector<AlignTransform> wide(1);
  vizov::with_image_view(&image, "format", [&](const auto& v) {
    out = vizov::fast_align_getZscore_rarc_batch_deep(v, {cv_rect_t{10, 10, 110, 60}}, {0.f}, 50, 50, 1, wide,
                                                       vizov::kNormZscore, 0.f, {}, {}, 0);
  });
  EXPECT_NEAR(wide[0].image_to_patch[0], 0.5f, 1e-6);
  EXPECT_NEAR(wide[0].image_to_patch[2], 25.f - 0.5f * 60, 1e-4);
  EXPECT_NEAR(wide[0].image_to_patch[5], 25.f - 0.5f * 35, 1e-4);
}

// The nearest-sample setting reaches the rectangle crop: the patch holds the
// landed nearest warp's bytes (standard normalisation, byte / 255 - 0.5).
TEST(FacePatchTest, RectCropTakesTheNearestSampleWhenAsked) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  cv_image_t image = Record(frames[0]);
  const int P = 48;
  float M[9];
  imgbase::get_rect_crop_affine(P, P, imgbase::Rect{24, 14, 72, 72}, 0, M);
  CImageRef<unsigned char> src(grey.data, kW, kH), dst(P, P);
  ASSERT_TRUE(dst.Allocate());
  imgbase::warpPerspectiveNearest<unsigned char>(src, dst, M, imgbase::WARP_BORDER_CONSTANT, nullptr);
  std::vector<float> got(static_cast<size_t>(P * P));
  vizov::with_image_view(&image, "format", [&](const auto& v) {
    vizov::fast_align_getZscore_deep(v, cv_rect_t{30, 20, 90, 80}, P, P, 1, got.data(), nullptr, 0.1f, 0,
                                     vizov::kNormStandard, {}, {}, vizov::kInterpNearest);
  });
  int differ = 0;
  for (int y = 0; y < P; ++y)
    for (int x = 0; x < P; ++x) differ += got[static_cast<size_t>(y * P + x)] != dst.Row(y)[x] / 255.f - 0.5f;
  EXPECT_EQ(differ, 0);
  dst.Free();
}

TEST(FacePatchTest, CallerErrorsThrowMinusOne) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  cv_image_t image = Record(frames[1]);
  std::vector<AlignTransform> one(1);
  auto code = [](auto&& f) {
    try {
      f();
    } catch (const CV_Common_DEV_Exception& e) {
      return e.code();
    }
    return 0;
  };
  auto batch = [&](int degree, int W, int H, int C, int norm, std::vector<float> mean) {
    return code([&] {
      vizov::with_image_view(&image, "format", [&](const auto& v) {
        vizov::fast_align_getZscore_batch_deep(v, {cv_rect_t{0, 0, 10, 10}}, W, H, C, one, degree,
                                               norm, 0.f, mean, mean, 0);
      });
    });
  };
  EXPECT_EQ(batch(45, 8, 8, 1, 0, {}), -1);                 // not a quarter turn
  EXPECT_EQ(batch(0, 8, 8, 2, 0, {}), -1);                  // two channels
  EXPECT_EQ(batch(0, 8, 8, 3, 2, {1.f}), -1);               // one mean for three planes
  EXPECT_EQ(batch(0, 1, 1, 1, 0, {}), -1);                  // zscore of one value
  EXPECT_EQ(batch(0, 8, 8, 1, 3, {}), -1);                  // no such normalisation
  EXPECT_EQ(batch(0, 8, 8, 1, -1, {}), -1);
  EXPECT_EQ(batch(0, 8, 8, 1, 0, {}), 0);
  EXPECT_EQ(code([&] {
              vizov::with_image_view(&image, "format", [&](const auto& v) {
                vizov::fast_align_getZscore_rarc_batch_deep(v, {cv_rect_t{0, 0, 10, 10}}, {},
                                                            8, 8, 1, one, 0, 0.f, {}, {}, 0);
              });
            }),
            -1);  // rects and degrees of different lengths
  EXPECT_EQ(code([&] {
              vizov::with_image_view(&image, "format", [&](const auto& v) {
                vizov::fast_align_getZscore_rarc_batch_deep(v, {cv_rect_t{0, 0, 10, 10}}, {0.f},
                                                            8, 6, 1, one, 0, 0.f, {}, {}, 0);
              });
            }),
            -1);  // not square
  std::vector<AlignTransform> none;
  EXPECT_EQ(code([&] {
              vizov::with_image_view(&image, "format", [&](const auto& v) {
                vizov::fast_align_getZscore_landmark_deep(v, {{{1, 1, 0}, {5, 5, 0}}}, {{0, 0}, {4, 4}},
                                                          8, 8, 1, none, true, 0.02f, 0, {}, {}, 0);
              });
            }),
            -1);  // fewer transforms than point lists
  // An unknown normalisation is refused before the patch is cut into bands.
  std::vector<AlignTransform> two(1);
  const vizov::RangeSplit halves = [](int64_t units, int64_t, const std::function<void(int64_t, int64_t)>& body) {
    body(0, units / 2);
    body(units / 2, units);
  };
  EXPECT_EQ(code([&] {
              vizov::with_image_view(&image, "format", [&](const auto& v) {
                vizov::fast_align_getZscore_landmark_deep(v, {{{1, 1, 0}, {5, 5, 0}}}, {{0, 0}, {4, 4}},
                                                          8, 8, 1, two, true, 0.02f, 7, {}, {}, 0, halves);
              });
            }),
            -1);
  // Formats and strides of the caller's record.
  cv_image_t bad = image;
  bad.pixel_format = CV_PIX_FMT_NV21;
  EXPECT_EQ(code([&] { vizov::with_image_view(&bad, "format", [](const auto&) {}); }), -1);
  bad = image;
  bad.stride = kW * 3 - 1;
  EXPECT_EQ(code([&] { vizov::with_image_view(&bad, "format", [](const auto&) {}); }), -1);
  bad.stride = -kW * 3;  // taken by its magnitude
  EXPECT_EQ(code([&] { vizov::with_image_view(&bad, "format", [](const auto&) {}); }), 0);
}

// Memory may run out at any request a patch makes, the colour conversion of
// the warped patch included: the patch then throws (bad_alloc, or the
// conversion's -3), for the aligner's guard to answer, or (a request it can do without) gives the same patch; it never
// ends the process.
TEST(FacePatchTest, APatchThatRunsOutOfMemoryThrows) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  const int P = 48;
  std::vector<float> out(static_cast<size_t>(3 * P * P));
  for (Frame& f : frames) {
    for (int C : {1, 3}) {
      const cv_image_t image = Record(f);
      auto patch = [&] {
        AlignTransform t;
        vizov::with_image_view(&image, "format", [&](const auto& v) {
          vizov::fast_align_getZscore_deep(v, cv_rect_t{30, 20, 90, 80}, P, P, C, out.data(), &t,
                                           0.1f, 90, vizov::kNormZscore, {}, {}, 0);
        });
      };
      long requests = 0;
      {
        dz_test::RefusedAllocation count(0);
        patch();
        requests = count.requests();
      }
      const std::vector<float> whole = out;
      for (long refused = 1; refused <= requests; ++refused) {
        SCOPED_TRACE("format " + std::to_string(f.format) + ", " + std::to_string(C) +
                     " channels, request " + std::to_string(refused) + " of " +
                     std::to_string(requests));
        std::fill(out.begin(), out.end(), -1.0f);
        bool thrown = false;
        try {
          dz_test::RefusedAllocation watch(refused);
          patch();
        } catch (const CV_Common_DEV_Exception& e) {
          // The code the aligner's entry answers: memory that ran out,
          // never a bad argument.
          EXPECT_EQ(e.code(), -3) << e.what();
          thrown = true;
        } catch (const std::bad_alloc&) {
          thrown = true;
        }
        if (!thrown) {
          EXPECT_EQ(out, whole) << "a refused request changed the patch unnoticed";
        }
      }
    }
  }
}

TEST(FacePatchTest, LandmarkPatchesKeepTheCropUnlessItMoves) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  CImageRef<unsigned char> src(grey.data, kW, kH);
  std::vector<Point2f> mean;
  vizov::mean_shape_21(mean, 64.f);
  // Landmarks: the mean shape at scale 1.5 placed at (20, 10).
  std::vector<Point3f> face;
  for (const Point2f& p : mean) face.push_back({20.f + 1.5f * p.x, 10.f + 1.5f * p.y, 0.f});
  std::vector<AlignTransform> t(1);
  std::unique_ptr<float[]> first = vizov::prepare_landmark_patches(src, {face}, mean, 64, 64, t, true, 0.02f);
  // A fresh transform is replaced: the patch now maps onto the face.
  EXPECT_NEAR(t[0].patch_to_image[0], 1.5f, 1e-4);
  EXPECT_NEAR(t[0].patch_to_image[2], 20.f, 1e-3);
  const AlignTransform held = t[0];
  for (Point3f& p : face) p.x += 0.5f;  // half a pixel: kept
  std::unique_ptr<float[]> second = vizov::prepare_landmark_patches(src, {face}, mean, 64, 64, t, true, 0.02f);
  EXPECT_EQ(std::memcmp(&held, &t[0], sizeof(held)), 0);
  EXPECT_EQ(std::memcmp(first.get(), second.get(), 64 * 64 * sizeof(float)), 0);
  for (Point3f& p : face) p.x += 10.f;  // ten pixels: a new crop
  vizov::prepare_landmark_patches(src, {face}, mean, 64, 64, t, true, 0.02f);
  EXPECT_NEAR(t[0].patch_to_image[2], 30.5f, 1e-3);
  // One point cannot fix a similarity.
  EXPECT_ANY_THROW(vizov::prepare_landmark_patches(src, {{face[0]}}, mean, 64, 64, t, true, 0.02f));
}

// Patches warped band by band (the bands on threads of their own, in any
// order) are the patches of the single-thread walk, bit for bit, for every
// source format, channel count, normalisation and interpolation; the
// transforms come out the same.
TEST(FacePatchTest, LandmarkPatchesSplitIntoBandsEqualWholePatches) {
  cv::Mat bgr, grey;
  std::vector<Frame> frames = Frames(&bgr, &grey);
  std::vector<Point2f> mean;
  vizov::mean_shape_21(mean, 48.f);
  std::vector<std::vector<Point3f>> faces(2);
  for (const Point2f& p : mean) {
    faces[0].push_back({30.f + 1.4f * p.x - 0.2f * p.y, 12.f + 0.2f * p.x + 1.4f * p.y, 0.f});
    faces[1].push_back({-20.f + 2.5f * p.x, 40.f + 2.5f * p.y, 0.f});  // partly outside
  }
  const vizov::RangeSplit threads = [](int64_t units, int64_t,
                                       const std::function<void(int64_t, int64_t)>& body) {
    const int64_t cuts[] = {0, units / 5, units / 2, units / 2 + 3, units};
    std::vector<std::thread> bands;
    for (int k = 3; k >= 0; --k) bands.emplace_back(body, cuts[k], cuts[k + 1]);
    for (std::thread& t : bands) t.join();
  };
  const std::vector<float> mean3{10.f, 20.f, 30.f}, std3{50.f, 60.f, 70.f};
  for (Frame& f : frames) {
    cv_image_t image = Record(f);
    for (int C : {1, 3})
      for (int normalization : {0, 1, 2})
        for (int interpolation : {0, 1}) {
          const std::vector<float> m(mean3.begin(), mean3.begin() + C), sd(std3.begin(), std3.begin() + C);
          std::vector<AlignTransform> whole_t(2), split_t(2);
          std::unique_ptr<float[]> whole, split;
          vizov::with_image_view(&image, "format", [&](const auto& v) {
            whole = vizov::fast_align_getZscore_landmark_deep(v, faces, mean, 40, 36, C, whole_t, true, 0.02f,
                                                              normalization, m, sd, interpolation);
            split = vizov::fast_align_getZscore_landmark_deep(v, faces, mean, 40, 36, C, split_t, true, 0.02f,
                                                              normalization, m, sd, interpolation, threads);
          });
          const size_t n = 2 * size_t{40} * 36 * static_cast<size_t>(C);
          EXPECT_EQ(std::memcmp(whole.get(), split.get(), n * sizeof(float)), 0)
              << f.format << " C " << C << " norm " << normalization << " interp " << interpolation;
          EXPECT_EQ(std::memcmp(whole_t.data(), split_t.data(), 2 * sizeof(AlignTransform)), 0);
        }
  }
}

TEST(FaceGeometryTest, MeanShapeAndRect) {
  std::vector<Point2f> shape(3, Point2f{9, 9});
  vizov::mean_shape_21(shape, 128.f);
  ASSERT_EQ(shape.size(), 21u);
  EXPECT_FLOAT_EQ(shape[0].x, 13.7033f);
  EXPECT_FLOAT_EQ(shape[20].y, 91.9989f);
  vizov::mean_shape_21(shape, 64.f);
  EXPECT_FLOAT_EQ(shape[5].x, 113.412f / 2);
  const imgbase::Rect empty = vizov::rect_from_points_21({});
  EXPECT_EQ(empty.x | empty.y | empty.width | empty.height, 0);
  // Equal y values leave a zero (or, rounded, negative) spread: a point box.
  const imgbase::Rect flat = vizov::rect_from_points_21(std::vector<Point2f>(21, Point2f{10.3f, 7.7f}));
  EXPECT_EQ(flat.x, 10);
  EXPECT_EQ(flat.y, 8);
  EXPECT_EQ(flat.width, 0);
  // 21 times 61.3 in single precision: the sum of squares falls short of
  // 21 mean^2, a negative spread that must not reach the square root.
  const imgbase::Rect below = vizov::rect_from_points_21(std::vector<Point2f>(21, Point2f{10.3f, 61.3f}));
  EXPECT_EQ(below.x, 10);
  EXPECT_EQ(below.y, 61);
  EXPECT_EQ(below.width, 0);
  const imgbase::Rect face = vizov::rect_from_points_21(shape);
  EXPECT_EQ(face.width, face.height);
  EXPECT_GT(face.width, 20);
  // y: ten points at 900, ten at 1100, one at 1000 (mean 1000, spread 100);
  // x all 200. Left 200 - 194.8 + 0.5 -> 5, top 1000 - 143.65 + 0.5 -> 856,
  // bottom 1000 + 249.62 + 0.5 -> 1250: a square of side 394.
  std::vector<Point2f> spread(21, Point2f{200.f, 1000.f});
  for (int i = 0; i < 10; ++i) spread[i].y = 900.f, spread[10 + i].y = 1100.f;
  const imgbase::Rect box = vizov::rect_from_points_21(spread);
  EXPECT_EQ(box.x, 5);
  EXPECT_EQ(box.y, 856);
  EXPECT_EQ(box.width, 394);
  EXPECT_EQ(box.height, 394);
}

TEST(FaceGeometryTest, SimilarityLeastSquaresMatchesLongDoubleNormalEquations) {
  std::vector<Point2f> src, dst;
  for (int i = 0; i < 21; ++i) {
    const float x = static_cast<float>((i * 37) % 50), y = static_cast<float>((i * 11) % 43);
    src.push_back({x, y});
    dst.push_back({0.8f * x + 0.3f * y + 5.f + 0.01f * static_cast<float>(i % 3),
                   -0.3f * x + 0.8f * y - 2.f - 0.02f * static_cast<float>(i % 5)});
  }
  dst.push_back({1000.f, 1000.f});  // a longer target list: only the pairs count
  Eigen::MatrixXd m;
  vizov::solve_similarity_lsq(src, dst, m);
  // Normal equations A^T A p = A^T b in long double.
  long double ata[4][4] = {}, atb[4] = {};
  for (size_t i = 0; i < src.size(); ++i) {
    const long double rows[2][4] = {{src[i].x, src[i].y, 1, 0}, {src[i].y, -src[i].x, 0, 1}};
    const long double rhs[2] = {dst[i].x, dst[i].y};
    for (int r = 0; r < 2; ++r)
      for (int a = 0; a < 4; ++a) {
        atb[a] += rows[r][a] * rhs[r];
        for (int b = 0; b < 4; ++b) ata[a][b] += rows[r][a] * rows[r][b];
      }
  }
  for (int c = 0; c < 4; ++c)  // Gauss-Jordan
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const long double f = ata[r][c] / ata[c][c];
      for (int k = 0; k < 4; ++k) ata[r][k] -= f * ata[c][k];
      atb[r] -= f * atb[c];
    }
  const double p[4] = {static_cast<double>(atb[0] / ata[0][0]), static_cast<double>(atb[1] / ata[1][1]),
                       static_cast<double>(atb[2] / ata[2][2]), static_cast<double>(atb[3] / ata[3][3])};
  EXPECT_NEAR(m(0, 0), p[0], 1e-9);
  EXPECT_NEAR(m(0, 1), p[1], 1e-9);
  EXPECT_NEAR(m(0, 2), p[2], 1e-7);
  EXPECT_NEAR(m(1, 2), p[3], 1e-7);
  EXPECT_EQ(m(1, 0), -m(0, 1));
  EXPECT_EQ(m(1, 1), m(0, 0));
  // Identity on equal lists; too few pairs throw as the estimator.
  vizov::solve_similarity_lsq(src, src, m);
  EXPECT_NEAR(m(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(m(0, 2), 0.0, 1e-9);
  EXPECT_THROW(vizov::solve_similarity_lsq({src[0]}, dst, m), User_Process_Exception);
  // Points that are not finite, on either side, throw instead of solving an
  // undefined decomposition.
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
    std::vector<Point2f> s = src, d = dst;
    s[3].x = bad;
    EXPECT_THROW(vizov::solve_similarity_lsq(s, dst, m), CV_Common_Exception) << bad;
    d[5].y = bad;
    EXPECT_THROW(vizov::solve_similarity_lsq(src, d, m), CV_Common_Exception) << bad;
  }
  const Point2f q = vizov::apply_affine_point({2.f, 3.f}, m);
  EXPECT_NEAR(q.x, 2.f, 1e-5);
  EXPECT_THROW(vizov::apply_affine_point({0, 0}, Eigen::MatrixXd(1, 1)), CV_Common_Exception);
}

}  // namespace
}  // namespace face_patch_test
