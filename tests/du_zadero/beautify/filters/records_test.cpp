// The beautify filters' built-in images: the stored records are what the
// generator makes, and the standard-face masks mark what they promise.
#include <gtest/gtest.h>

#include <cmath>

#include "beautify_images_generator.h"
#include "face_geometry/standard_face.h"
#include "filters_kit.h"

namespace {

using namespace filters_test;

std::vector<float> StandardPoints() {
  std::vector<float> points;
  std::vector<uint16_t> first, second;
  EXPECT_TRUE(dovoradad::getFaceKeypoints(points, first, second));
  return points;
}

void ExpectStored(const beautify_images::Image& generated) {
  const Image stored = BuiltinImage(generated.name.c_str());
  ASSERT_EQ(stored.width, generated.width) << generated.name;
  ASSERT_EQ(stored.height, generated.height) << generated.name;
  const size_t n = static_cast<size_t>(generated.channels);
  for (size_t i = 0; i < stored.texels.size(); ++i)
    for (size_t c = 0; c < n; ++c)
      ASSERT_EQ(std::lround(stored.texels[i][c] * 255), generated.pixels[n * i + c]) << generated.name << " " << i;
}

TEST(BeautifyImages, StoredRecordsAreTheGeneratorsOutput) {
  const std::vector<float> points = StandardPoints();
  beautify_images::Image smooth, sharpen;
  ASSERT_TRUE(beautify_images::StandardFaceMask(points, smooth));
  ASSERT_TRUE(beautify_images::SharpenFaceMask(points, sharpen));
  ExpectStored(smooth);
  ExpectStored(sharpen);
  ExpectStored(beautify_images::SquareTable("clearTable", beautify_images::ClearColour));
  ExpectStored(beautify_images::SquareTable("brightFace", beautify_images::BrightColour));
  beautify_images::Image retouch;
  ASSERT_TRUE(beautify_images::BeautifyMask(points, retouch));
  ExpectStored(retouch);
  ExpectStored(beautify_images::AppleHighlight());
  ExpectStored(beautify_images::WhitenLookup());
}

TEST(BeautifyImages, RetouchMaskHighlightAndWhitenCurve) {
  const std::vector<float> p = StandardPoints();
  const Image mask = BuiltinImage("beautifyMask");
  ASSERT_EQ(mask.width, 750);
  auto at = [&](int k, float dy = 0) {
    return mask.at(static_cast<int>(p[2 * k]), static_cast<int>(p[2 * k + 1] + dy));
  };
  // Pupils and eye corners: the bright-eye region, no dark-circle band.
  for (int k : {74, 77, 55, 58, 72, 75}) {
    EXPECT_GT(at(k)[2], 0.8f) << k;
    EXPECT_EQ(at(k)[0], 0.0f) << k;
  }
  // Under each pupil by one and a half eye heights: the dark-circle band.
  for (int eye : {0, 1}) {
    const int pupil = eye == 0 ? 74 : 77, lid = eye == 0 ? 72 : 75, low = eye == 0 ? 73 : 76;
    const float h = std::hypot(p[2 * lid] - p[2 * low], p[2 * lid + 1] - p[2 * low + 1]);
    EXPECT_EQ(at(pupil, 1.6f * h)[0], 1.0f) << eye;
  }
  // Between the inner lips: teeth; the nose tip and the forehead: nothing.
  const Rgba mouth = mask.at(static_cast<int>((p[2 * 98] + p[2 * 102]) / 2),
                             static_cast<int>((p[2 * 98 + 1] + p[2 * 102 + 1]) / 2));
  EXPECT_EQ(mouth[3], 1.0f);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(at(46)[c], 0.0f) << c;
  // The whitening curve keeps its ends and rises; the highlight falls off.
  const Image lut = BuiltinImage("lookupWhiten");
  ASSERT_EQ(lut.width, 256);
  EXPECT_EQ(lut.at(0, 0)[0], 0.0f);
  EXPECT_EQ(lut.at(255, 0)[0], 1.0f);
  for (int i = 1; i < 256; ++i) ASSERT_GE(lut.at(i, 0)[0], lut.at(i - 1, 0)[0]) << i;
  EXPECT_GT(lut.at(128, 0)[0], 128 / 255.0f);
  EXPECT_EQ(beautify_images::AppleHighlightAt(1.0f), 0.0f);
  for (float r = 0.05f; r < 1.0f; r += 0.05f)
    ASSERT_LT(beautify_images::AppleHighlightAt(r), beautify_images::AppleHighlightAt(r - 0.05f));
}

TEST(BeautifyImages, StandardMaskMarksEyesSkinAndLips) {
  const std::vector<float> p = StandardPoints();
  const Image mask = BuiltinImage("standardFaceMask");
  ASSERT_EQ(mask.width, 750);
  auto at = [&](float x, float y) { return mask.at(static_cast<int>(x), static_cast<int>(y)); };
  // Every standard eye contour point and pupil lies in the eye region.
  for (int k : {52, 53, 54, 55, 56, 57, 72, 73, 74, 58, 59, 60, 61, 62, 63, 75, 76, 77}) {
    const Rgba m = at(p[2 * k], p[2 * k + 1]);
    EXPECT_LT(m[0], 0.2f) << k;
    EXPECT_GT(m[2], 0.8f) << k;
  }
  // Cheek skin is smoothed at full weight, lips not at all, the corner is
  // outside the face.
  const Rgba cheek = at((p[2 * 4] + p[2 * 46]) / 2, (p[2 * 4 + 1] + p[2 * 46 + 1]) / 2);
  EXPECT_EQ(cheek[0], 1.0f);
  EXPECT_EQ(cheek[2], 1.0f);
  EXPECT_EQ(at(p[2 * 98], p[2 * 98 + 1] + 3)[2], 0.0f);
  EXPECT_EQ(at(3, 3)[0], 0.0f);
  EXPECT_EQ(at(3, 3)[2], 0.0f);
}

}  // namespace
