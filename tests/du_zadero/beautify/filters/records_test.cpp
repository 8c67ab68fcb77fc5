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
  for (size_t i = 0; i < stored.texels.size(); ++i)
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(std::lround(stored.texels[i][c] * 255), generated.pixels[3 * i + c]) << generated.name << " " << i;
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
