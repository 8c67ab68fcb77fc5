// The makeup renderer's built-in images and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/gl_quad.h"
#include "gl/gl_texture.h"
#include "gl_test_fixture.h"
#include "resources/builtin_resource_store.h"
#ifdef DZ_HAVE_MAKEUP_IMAGES_GENERATOR
#include "makeup_images_generator.h"
#endif

namespace {

// Checks the built-in eyeMask and noisePoint images from two sides. The stored textures, loaded
// through GL and read back, must equal the generator's pixels byte for byte, while the generator's
// own output is tested for its shape on plain pixel arrays without the GL fixture. All three tests
// are compiled only where DZ_HAVE_MAKEUP_IMAGES_GENERATOR is defined.
class MakeupResourcesTest : public dz_test::GLTest {};

#ifdef DZ_HAVE_MAKEUP_IMAGES_GENERATOR
TEST_F(MakeupResourcesTest, StoredImagesAreTheGeneratorsOutput) {
  const std::pair<const char*, makeup_images::RgbaImage> images[] = {
      {"eyeMask", makeup_images::EyeMask()}, {"noisePoint", makeup_images::NoisePoint()}};
  for (const auto& entry : images) {
    dovoradad::GXGLTexture texture;
    ASSERT_TRUE(dovoradad::LoadBuiltinTexture(entry.first, texture)) << entry.first;
    ASSERT_EQ(texture.m_width, entry.second.width);
    ASSERT_EQ(texture.m_height, entry.second.height);
    EXPECT_EQ(dz_test::ReadTexture(texture.m_textureId, texture.m_width, texture.m_height),
              entry.second.pixels)
        << entry.first;
  }
}

TEST(MakeupImages, EyeMaskIsZeroOnItsBorderAndBetweenTheEyes) {
  const makeup_images::RgbaImage mask = makeup_images::EyeMask();
  auto at = [&](int x, int y) { return mask.pixels[(static_cast<size_t>(y) * mask.width + x) * 4]; };
  // The bytes add as int, so a sum of 0 means both opposite border pixels are 0: 128 + 128 gives
  // 256, not a wrapped 0.
  for (int x = 0; x < mask.width; ++x) EXPECT_EQ(at(x, 0) + at(x, mask.height - 1), 0) << x;
  for (int y = 0; y < mask.height; ++y) EXPECT_EQ(at(0, y) + at(mask.width - 1, y), 0) << y;
  EXPECT_LE(at(mask.width / 2, mask.height / 2), 8);
  // Full over the standard face's eye middles (band x 41 and 231).
  EXPECT_GE(at(41, mask.height / 2), 250);
  EXPECT_GE(at(231, mask.height / 2), 250);
}

TEST(MakeupImages, NoiseIsSparseOpaqueGreyPoints) {
  const makeup_images::RgbaImage noise = makeup_images::NoisePoint();
  size_t lit = 0;
  const size_t pixels = noise.pixels.size() / 4;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &noise.pixels[4 * i];
    EXPECT_EQ(p[3], 255);
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
    lit += p[0] != 0;
  }
  // Between 1% and 5% of the pixels may be lit, both bounds exclusive and rounded down: 4096
  // pixels would allow 41 to 203.
  EXPECT_GT(lit, pixels / 100);
  EXPECT_LT(lit, pixels / 20);
}
#endif

}  // namespace
