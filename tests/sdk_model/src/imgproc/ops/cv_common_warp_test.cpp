#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cv_common_image_ops.h"

namespace cv_common_warp_test {
namespace {

using ImagePtr = std::unique_ptr<cv_image_t, void (*)(cv_image_t*)>;

ImagePtr Allocate(int w, int h, int format) {
  cv_image_t* image = nullptr;
  EXPECT_EQ(cv_image_allocate(w, h, format, &image), 0);
  return ImagePtr(image, cv_image_release);
}

const float kCorners[4] = {1.0f, 1.0f, 6.0f, 4.0f};

// Points that share a row (level eyes) or a column are apart all the same.
TEST(CvCommonWarpTest, IdentityPairsCopyTheImage) {
  const float level[4] = {1.0f, 2.0f, 6.0f, 2.0f};
  const float upright[4] = {3.0f, 1.0f, 3.0f, 5.0f};
  ImagePtr src = Allocate(8, 6, CV_PIX_FMT_GRAY8);
  for (int i = 0; i < 48; ++i) src->data[i] = static_cast<unsigned char>(i * 5);
  for (const float* points : {kCorners, level, upright}) {
    ImagePtr dst = Allocate(8, 6, CV_PIX_FMT_GRAY8);
    ASSERT_EQ(cv_common_warp_by_points(src.get(), points, 2, points, dst.get(), 2), 0) << points[0];
    EXPECT_EQ(0, std::memcmp(src->data, dst->data, 48)) << points[0];
  }
}

TEST(CvCommonWarpTest, ShiftFollowsThePointsAndHonoursStrides) {
  // Destination points one pixel left of the source points: dst(x) = src(x + 1).
  const float shifted[4] = {0.0f, 1.0f, 5.0f, 4.0f};
  ImagePtr packed = Allocate(8, 6, CV_PIX_FMT_BGR888);
  for (int i = 0; i < 8 * 6 * 3; ++i) packed->data[i] = static_cast<unsigned char>(i);
  // The same pixels with 5 bytes of padding per row, and a padded destination
  // (the warp clears whole rows, padding included).
  std::vector<unsigned char> src_rows(29 * 6, 0xEE), dst_rows(29 * 6, 0xEE);
  for (int y = 0; y < 6; ++y) std::memcpy(&src_rows[y * 29], packed->data + y * 24, 24);
  cv_image_t src_view = *packed;
  src_view.data = src_rows.data();
  src_view.stride = 29;
  cv_image_t dst_view = src_view;
  dst_view.data = dst_rows.data();
  ImagePtr expected = Allocate(8, 6, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_warp_by_points(packed.get(), kCorners, 2, shifted, expected.get(), 1), 0);
  ASSERT_EQ(cv_common_warp_by_points(&src_view, kCorners, 2, shifted, &dst_view, 1), 0);
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(0, std::memcmp(&dst_rows[y * 29], expected->data + y * 24, 24)) << y;
  }
  // Column x takes source column x + 1. Bilinear sampling needs a right and a
  // lower neighbour, so positions on the last source column or row count as
  // outside and take the fill value.
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(0, std::memcmp(expected->data + y * 24, packed->data + y * 24 + 3, 18)) << y;
    EXPECT_EQ(expected->data[y * 24 + 18], 127);
  }
  EXPECT_EQ(expected->data[5 * 24], 127);
}

TEST(CvCommonWarpTest, RefusesBadArguments) {
  ImagePtr src = Allocate(8, 6, CV_PIX_FMT_GRAY8);
  ImagePtr dst = Allocate(8, 6, CV_PIX_FMT_GRAY8);
  // One pair leaves the similarity undetermined.
  EXPECT_EQ(cv_common_warp_by_points(src.get(), kCorners, 1, kCorners, dst.get(), 0), -1);
  EXPECT_EQ(cv_common_warp_by_points(src.get(), kCorners, 2, kCorners, dst.get(), 3), -1);
  EXPECT_EQ(cv_common_warp_by_points(src.get(), nullptr, 2, kCorners, dst.get(), 0), -1);
  // Points that are not finite have no fit.
  const float nan_point[4] = {1.0f, std::nanf(""), 6.0f, 4.0f};
  const float inf_point[4] = {1.0f, 1.0f, INFINITY, 4.0f};
  EXPECT_EQ(cv_common_warp_by_points(src.get(), nan_point, 2, kCorners, dst.get(), 0), -1);
  EXPECT_EQ(cv_common_warp_by_points(src.get(), kCorners, 2, inf_point, dst.get(), 0), -1);
  // Points all at one place have no fit either: from the source side the
  // least-squares similarity has scale 0 (the whole output one input pixel),
  // from the destination side nothing fixes it.
  const float one_place[6] = {3.0f, 2.0f, 3.0f, 2.0f, 3.0f, 2.0f};
  const float spread[6] = {1.0f, 1.0f, 6.0f, 1.0f, 3.0f, 4.0f};
  EXPECT_EQ(cv_common_warp_by_points(src.get(), one_place, 3, spread, dst.get(), 0), -1);
  EXPECT_EQ(cv_common_warp_by_points(src.get(), spread, 3, one_place, dst.get(), 0), -1);
  cv_image_t* crop = reinterpret_cast<cv_image_t*>(1);
  const std::vector<float> zeroed(212, 0.0f);
  EXPECT_EQ(cv_common_align_face_crop(src.get(), zeroed.data(), 106, &crop, 1), -1);
  EXPECT_EQ(crop, nullptr);
  ImagePtr bgra = Allocate(8, 6, CV_PIX_FMT_BGRA8888);
  EXPECT_EQ(cv_common_warp_by_points(src.get(), kCorners, 2, kCorners, bgra.get(), 0), -1);
  ImagePtr bgr = Allocate(8, 6, CV_PIX_FMT_BGR888);
  EXPECT_EQ(cv_common_warp_by_points(bgr.get(), kCorners, 2, kCorners, dst.get(), 0), -1);
  // Grey into BGR converts first.
  std::memset(src->data, 77, 48);
  ASSERT_EQ(cv_common_warp_by_points(src.get(), kCorners, 2, kCorners, bgr.get(), 0), 0);
  EXPECT_EQ(bgr->data[3 * 20 + 1], 77);
}

// 106 landmarks with the eyes and mouth corners of a face in a 200 x 240 image.
std::vector<float> Face106() {
  std::vector<float> points(212, 0.0f);
  auto set = [&](int i, float x, float y) {
    points[2 * i] = x;
    points[2 * i + 1] = y;
  };
  set(104, 80.0f, 100.0f);
  set(105, 120.0f, 100.0f);
  set(84, 85.0f, 150.0f);
  set(90, 115.0f, 150.0f);
  return points;
}

TEST(CvCommonFaceCropTest, MakesTheAlignedCrop) {
  ImagePtr image = Allocate(200, 240, CV_PIX_FMT_BGRA8888);
  std::memset(image->data, 200, 200 * 240 * 4);
  const std::vector<float> points = Face106();
  cv_image_t* crop = nullptr;
  ASSERT_EQ(cv_common_align_face_crop(image.get(), points.data(), 106, &crop, 1), 0);
  ImagePtr owned(crop, cv_image_release);
  EXPECT_EQ(crop->width, 178);
  EXPECT_EQ(crop->height, 218);
  EXPECT_EQ(crop->pixel_format, CV_PIX_FMT_BGR888);
  // The face centre lies inside the image: its colour; the corners fall
  // outside the small image: mid-grey.
  EXPECT_EQ(crop->data[(112 * 178 + 89) * 3], 200);
  EXPECT_EQ(crop->data[0], 127);
}

TEST(CvCommonFaceCropTest, FailuresLeaveNoRecord) {
  ImagePtr image = Allocate(200, 240, CV_PIX_FMT_GRAY8);
  const std::vector<float> points = Face106();
  cv_image_t sentinel{};
  cv_image_t* out = &sentinel;
  EXPECT_EQ(cv_common_align_face_crop(image.get(), points.data(), 68, &out, 0), -1);
  EXPECT_EQ(out, &sentinel);
  // The warp refuses border mode 5: the new record is released, out is null.
  EXPECT_EQ(cv_common_align_face_crop(image.get(), points.data(), 106, &out, 5), -1);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(cv_common_align_face_crop(image.get(), points.data(), 106, &out, 0), 0);
  EXPECT_EQ(out->pixel_format, CV_PIX_FMT_GRAY8);
  cv_image_release(out);
}

}  // namespace
}  // namespace cv_common_warp_test
