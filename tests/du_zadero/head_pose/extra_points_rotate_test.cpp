// Extra face points of a frame's faces, and quarter turns of pixel buffers
// against OpenCV's rotate.
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "head_pose/extra_face_points.h"
#include "head_pose/rotate_pixel_buffer.h"
#include "pose_test_kit.h"

namespace {

using dovoradad::ExtraFacePoints;

// Tests the builder of extra face points and the turning of pixel buffers. Synthetic faces from
// known poses go through the builder, and the resulting point groups are held against the 106 key
// points they came from. The turning tests start with tiny images worked out by hand, go on to
// random images compared byte for byte with OpenCV, and end with inputs that must be refused. A
// turn updates width and height in place and, for rotations 1 to 3, returns a new array that the
// caller must free with delete[].
TEST(ExtraFacePointsBuilder, OneRecordPerFaceInOrder) {
  const int W = 720, H = 1280;
  std::vector<du_zadero_face_t> faces = {
      pose_test::FaceAt(11, Eigen::Vector3f(0, 0.1f, 0), Eigen::Vector3f(0, 0, 0.5f), 0, W, H, 60.0f),
      pose_test::FaceAt(12, Eigen::Vector3f(0, -0.1f, 0), Eigen::Vector3f(0.05f, 0.1f, 0.8f), 0, W, H, 60.0f)};
  du_zadero_human_action_t result{};
  result.p_face = faces.data();
  result.face_count = 2;
  // Five stale records go in, so a size of 2 afterwards shows that the list is rebuilt rather than
  // appended to.
  std::vector<ExtraFacePoints> list(5);
  dovoradad::buildExtraFacePoints(list, &result, W, H);
  ASSERT_EQ(list.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ExtraFacePoints& e = list[i];
    EXPECT_EQ(e.faceId, faces[i].face106.ID);
    EXPECT_EQ(e.forehead.size(), 17u);
    EXPECT_EQ(e.lips.size(), 40u);
    EXPECT_EQ(e.ring.size(), 55u);
    EXPECT_EQ(e.outerRing.size(), 100u);
    // In pixels: the lip points lie around the mouth key points, the
    // forehead above the brows.
    const gx_pointf_t* k = faces[i].face106.points_array;
    float mouthTop = k[84].y, mouthBottom = k[84].y;
    for (int j = 84; j < 104; ++j) mouthTop = std::min(mouthTop, k[j].y), mouthBottom = std::max(mouthBottom, k[j].y);
    for (const gx_pointf_t& p : e.lips) {
      EXPECT_GE(p.y, mouthTop - 2.0f);
      EXPECT_LE(p.y, mouthBottom + 2.0f);
      EXPECT_GE(p.x, k[84].x - 2.0f);
      EXPECT_LE(p.x, k[90].x + 2.0f);
    }
    // Pixel y grows downward, so the smaller value is the higher point; index 8 is the middle of
    // the 17 forehead points.
    EXPECT_LT(e.forehead[8].y, std::min(k[35].y, k[40].y));  // the curve's top over the brows
  }
  // Refused inputs keep the list; a frame without faces empties it.
  dovoradad::buildExtraFacePoints(list, nullptr, W, H);
  dovoradad::buildExtraFacePoints(list, &result, 0, H);
  du_zadero_human_action_t broken{};
  // Three faces are claimed while p_face is null from the value initialisation, so this must be
  // refused, unlike the count of 0 below.
  broken.face_count = 3;
  dovoradad::buildExtraFacePoints(list, &broken, W, H);
  EXPECT_EQ(list.size(), 2u);
  du_zadero_human_action_t empty{};
  dovoradad::buildExtraFacePoints(list, &empty, W, H);
  EXPECT_TRUE(list.empty());

  ExtraFacePoints e;
  // Each group is cut on its own: forehead gets 12 of its 17 points, lips all 40, ring none.
  e.assignFromDensePoints(dovoradad::DensePoints(2 * 300, 1.0f), 4);  // stops at the array's end
  EXPECT_EQ(e.forehead.size(), 12u);
  EXPECT_EQ(e.lips.size(), 40u);
  EXPECT_TRUE(e.ring.empty());
}

TEST(RotatePixelBuffer, SmallImagesByHand) {
  const unsigned char grey[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    int rotation;
    std::vector<unsigned char> expected;
    int width, height;
  };
  // The input rows are 1 2 3 and 4 5 6. Rotation 1 is clockwise: the left column read upward, 4 1,
  // becomes the first row. Rotation 3 starts with the right column read downward, 3 6.
  const Case cases[] = {
      {1, {4, 1, 5, 2, 6, 3}, 2, 3},
      {2, {6, 5, 4, 3, 2, 1}, 3, 2},
      {3, {3, 6, 2, 5, 1, 4}, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    // Both sizes are overwritten by the call, so every case needs fresh ones.
    int w = 3, h = 2;
    unsigned char* out = nullptr;
    dovoradad::rotate_pixel_buffer(grey, 0, &w, &h, c.rotation, &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 6), c.expected);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    delete[] out;
  }
  // Rotation 0 hands back the input itself.
  int w = 3, h = 2;
  unsigned char* out = nullptr;
  dovoradad::rotate_pixel_buffer(grey, 0, &w, &h, 0, &out);
  // No array was allocated here, so out must not be deleted.
  EXPECT_EQ(out, grey);
  // One BGR pixel per row: the bottom pixel comes first, bytes in order.
  const unsigned char bgr[6] = {1, 2, 3, 7, 8, 9};
  w = 1, h = 2;
  dovoradad::rotate_pixel_buffer(bgr, 5, &w, &h, 1, &out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 6), (std::vector<unsigned char>{7, 8, 9, 1, 2, 3}));
  EXPECT_EQ(w, 2);
  delete[] out;
  // Zero width: a new empty array, sizes still exchanged.
  w = 0, h = 4;
  dovoradad::rotate_pixel_buffer(grey, 0, &w, &h, 1, &out);
  EXPECT_NE(out, nullptr);
  EXPECT_NE(out, grey);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 0);
  delete[] out;
}

TEST(RotatePixelBuffer, BitExactAgainstOpenCvForEveryPixelSize) {
  std::mt19937 rng(3);
  const struct {
    int format, type;
  } formats[] = {{0, CV_8UC1}, {1, CV_8UC1}, {5, CV_8UC3}, {7, CV_8UC3}, {4, CV_8UC4}, {6, CV_8UC4}, {8, CV_32FC1}};
  // Indexed by rotation; entry 0 is a filler, as the loop starts at 1.
  const int rotateCodes[4] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  for (const auto& f : formats) {
    for (const cv::Size size : {cv::Size(7, 5), cv::Size(1, 9), cv::Size(64, 33)}) {
      cv::Mat src(size, f.type);
      // Random bytes may form NaN floats in the CV_32FC1 image, which is why the results are
      // compared with memcmp and not as numbers.
      for (size_t i = 0; i < src.total() * src.elemSize(); ++i) src.data[i] = static_cast<unsigned char>(rng());
      for (int rotation = 1; rotation <= 3; ++rotation) {
        SCOPED_TRACE(::testing::Message() << "format " << f.format << " " << size << " rotation " << rotation);
        cv::Mat expected;
        cv::rotate(src, expected, rotateCodes[rotation]);
        int w = size.width, h = size.height;
        unsigned char* out = nullptr;
        dovoradad::rotate_pixel_buffer(src.data, f.format, &w, &h, rotation, &out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(w, expected.cols);
        EXPECT_EQ(h, expected.rows);
        EXPECT_EQ(0, std::memcmp(out, expected.data, expected.total() * expected.elemSize()));
        delete[] out;
      }
    }
  }
}

TEST(RotatePixelBuffer, RefusalsGiveNoOutput) {
  unsigned char pixels[16] = {0};
  struct Case {
    const char* name;
    const unsigned char* pixels;
    int width, height, rotation, format;
    bool nullWidth;
  };
  // The buffer holds only 16 bytes, so the size check must come before any read. 50000 x 50000 is
  // 2,500,000,000 bytes; 30000 x 20000 is only 600,000,000 pixels but 2,400,000,000 bytes at 4
  // each, so the limit applies to bytes.
  const Case cases[] = {
      {"null pixels", nullptr, 2, 2, 1, 0, false},
      {"rotation 4", pixels, 2, 2, 4, 0, false},
      {"rotation -1", pixels, 2, 2, -1, 0, false},
      {"negative width", pixels, -2, 2, 1, 0, false},
      {"negative height", pixels, 2, -2, 2, 0, false},
      {"null width", pixels, 2, 2, 1, 0, true},
      {"over 2^31 - 1 bytes", pixels, 50000, 50000, 1, 0, false},
      {"4-byte pixels over the limit", pixels, 30000, 20000, 3, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int w = c.width, h = c.height;
    // Starts non-null, so the check below proves that a refusal clears the output pointer.
    unsigned char* out = pixels;
    dovoradad::rotate_pixel_buffer(c.pixels, c.format, c.nullWidth ? nullptr : &w, &h, c.rotation, &out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  int w = 2, h = 2;
  dovoradad::rotate_pixel_buffer(pixels, 0, &w, &h, 1, nullptr);  // no output pointer: nothing
  EXPECT_EQ(dovoradad::RotatePixelSize(8), 4);
  EXPECT_EQ(dovoradad::RotatePixelSize(3), 1);
}

}  // namespace
