/*
 * Checks a slot cache that turns images into GL textures, each filled slot carrying the stamp it
 * was filled under. A test wraps a byte pattern as an image, has prepareTexture fill a slot, then
 * checks the entry it returns and, for most fills that succeed, the pixels read back from GL. The
 * last argument picks the path: with false the texture takes the image's own size, with true the
 * image is a patch put at an offset in a texture of the size given. An entry whose m_textureId is
 * 0 holds no texture, which is how evicted, refused and untouched slots are told apart from filled
 * ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/texture_cache.h"
#include "gl/texture_initializer.h"
#include "gl_test_fixture.h"
#include "utils/gx_exception.h"

namespace {

using dovoradad::GXException;
using dovoradad::GXGLTexture;
using dovoradad::GXTextureCacheArray;
using dz_test::LogCapture;
using dz_test::Pattern;
using dz_test::ReadTexture;

// The result points into pixels without copying, so the vector must outlive it and must not be
// resized meanwhile. The stride is width * 4 bytes whatever the format, which means rows without
// padding.
gx_image_t Image(std::vector<uint8_t>& pixels, int width, int height,
                 gx_pixel_format format = GX_PIX_FMT_RGBA8888) {
  return gx_image_t{pixels.data(), format, width, height, width * 4, 0.0};
}

class GLTextureCacheTest : public dz_test::GLTest {};

TEST_F(GLTextureCacheTest, EvictionReleasesTheOldestStamps) {
  GXTextureCacheArray cache(5, GL_NEAREST, nullptr);
  cache.setValidCount(1);
  auto pixels = Pattern(4, 4, 1);
  gx_image_t image = Image(pixels, 4, 4);
  cache.getTexture(5, 0);
  cache.prepareTexture(5, 0, image, 0, 0, 4, 4, false);
  cache.getTexture(6, 1);
  cache.prepareTexture(6, 1, image, 0, 0, 4, 4, false);
  // Both textures are still there although the valid count is 1: the second fill evicts nothing.
  // The third fill below drops both, so that only its own texture is left.
  ASSERT_NE(cache.getTexture(5, 0).m_textureId, 0u);
  ASSERT_NE(cache.getTexture(6, 1).m_textureId, 0u);
  // The GL name is kept because the entry's id reads 0 after eviction; with it glIsTexture can
  // show that the texture itself was deleted, not just forgotten.
  const GLuint old0 = cache.getTexture(5, 0).m_textureId;

  ASSERT_EQ(cache.getTexture(7, 2).m_textureId, 0u);
  auto& entry = cache.prepareTexture(7, 2, image, 0, 0, 4, 4, false);
  EXPECT_EQ(&entry, &cache.getTexture(7, 2));
  EXPECT_EQ(cache.getTexture(5, 0).m_textureId, 0u);
  EXPECT_EQ(cache.getTexture(6, 1).m_textureId, 0u);
  EXPECT_FALSE(glIsTexture(old0));
  EXPECT_NE(entry.m_textureId, 0u);
  EXPECT_EQ(entry.m_stamp, 7u);
  EXPECT_EQ(ReadTexture(entry.m_textureId, 4, 4), pixels);
  for (int slot = 3; slot < 5; ++slot) EXPECT_EQ(cache.getTexture(7, slot).m_textureId, 0u);

  // Two kept of three: the newest stamp stays whichever slot holds it.
  cache.releaseTextures();
  cache.setValidCount(2);
  const uint32_t stamps[3] = {5, 9, 7};
  for (int slot = 0; slot < 3; ++slot) {
    cache.getTexture(stamps[slot], slot);
    cache.prepareTexture(stamps[slot], slot, image, 0, 0, 4, 4, false);
  }
  // This fill leaves 9 and 10, as many as the valid count. Stamp 7 goes although it was filled
  // after 9, so the order of filling does not decide.
  cache.getTexture(10, 3);
  cache.prepareTexture(10, 3, image, 0, 0, 4, 4, false);
  EXPECT_EQ(cache.getTexture(5, 0).m_textureId, 0u);
  EXPECT_NE(cache.getTexture(9, 1).m_textureId, 0u);
  EXPECT_EQ(cache.getTexture(7, 2).m_textureId, 0u);
  EXPECT_NE(cache.getTexture(10, 3).m_textureId, 0u);
}

TEST_F(GLTextureCacheTest, CountsAreClampedToTheSlots) {
  // There is at least one slot even for a count of 0 or less, while the valid count may be 0.
  struct Case {
    int count;
    int slots;
    int valid;
  } cases[] = {{0, 1, 0}, {3, 3, 3}, {-4, 1, 0}};
  for (const Case& c : cases) {
    GXTextureCacheArray cache(c.count, GL_LINEAR, nullptr);
    EXPECT_EQ(cache.size(), c.slots) << c.count;
    EXPECT_EQ(cache.getValidCount(), c.valid) << c.count;
  }
  GXTextureCacheArray three(3, GL_LINEAR, nullptr);
  three.setValidCount(5);
  EXPECT_EQ(three.getValidCount(), 3);
  three.setValidCount(-1);
  EXPECT_EQ(three.getValidCount(), 0);
  EXPECT_EQ(three.lookupIndex(42), 0);

  // A negative count evicts every texture instead of running past the slots.
  GXTextureCacheArray negative(-1, GL_LINEAR, nullptr);
  auto pixels = Pattern(2, 2, 1);
  gx_image_t image = Image(pixels, 2, 2);
  negative.prepareTexture(1, 0, image, 0, 0, 2, 2, false);
  EXPECT_NE(negative.prepareTexture(2, 0, image, 0, 0, 2, 2, false).m_textureId, 0u);
}

TEST_F(GLTextureCacheTest, SlotsOutOfRangeThrowWithTheirTexts) {
  GXTextureCacheArray cache(3, GL_LINEAR, nullptr);
  auto pixels = Pattern(2, 2, 1);
  gx_image_t image = Image(pixels, 2, 2);
  // 3 is the first index past three slots and -1 the last one below them.
  for (int slot : {3, -1}) {
    try {
      cache.getTexture(1, slot);
      ADD_FAILURE() << "no exception for slot " << slot;
    } catch (const GXException& e) {
      EXPECT_STREQ(e.what(), "out of range in GXTextureCacheArray::getTexture");
    }
    try {
      cache.prepareTexture(1, slot, image, 0, 0, 2, 2, false);
      ADD_FAILURE() << "no exception for slot " << slot;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "out of range in GXTextureCacheArray::prepareTexture");
    }
  }
}

TEST_F(GLTextureCacheTest, PlainFillReplacesOnNewSizeKeepsOnSameSizeRefusesNonRgba) {
  GXTextureCacheArray cache(2, GL_NEAREST, nullptr);
  // c has as many pixels as a (2 * 8 = 4 * 4), so comparing byte counts alone would miss the
  // change of size.
  auto a = Pattern(4, 4, 1), b = Pattern(4, 4, 2), c = Pattern(2, 8, 3);
  gx_image_t ia = Image(a, 4, 4), ib = Image(b, 4, 4), ic = Image(c, 2, 8);
  const GLuint first = cache.prepareTexture(1, 0, ia, 0, 0, 0, 0, false).m_textureId;
  // Same size: the texture and its old pixels stay.
  EXPECT_EQ(cache.prepareTexture(2, 0, ib, 0, 0, 0, 0, false).m_textureId, first);
  EXPECT_EQ(ReadTexture(first, 4, 4), a);
  auto& resized = cache.prepareTexture(3, 0, ic, 0, 0, 0, 0, false);
  EXPECT_EQ(resized.m_width, 2);
  EXPECT_EQ(ReadTexture(resized.m_textureId, 2, 8), c);
  // The height alone changing is a new size too.
  auto d = Pattern(2, 3, 4);
  gx_image_t id = Image(d, 2, 3);
  auto& shorter = cache.prepareTexture(4, 0, id, 0, 0, 0, 0, false);
  EXPECT_EQ(shorter.m_height, 3);
  EXPECT_EQ(ReadTexture(shorter.m_textureId, 2, 3), d);

  LogCapture log;
  gx_image_t bgra = Image(a, 4, 4, GX_PIX_FMT_BGRA8888);
  // Slot 1 has never been filled, so a refusal must leave its stamp at 0 and not store the 9.
  auto& refused = cache.prepareTexture(9, 1, bgra, 0, 0, 0, 0, false);
  EXPECT_EQ(refused.m_textureId, 0u);
  EXPECT_EQ(refused.m_stamp, 0u);
  gx_image_t empty{nullptr, GX_PIX_FMT_RGBA8888, 4, 4, 16, 0.0};
  cache.prepareTexture(9, 1, empty, 0, 0, 0, 0, false);
  EXPECT_EQ(log.text().find("invalid image passed to GXTextureCache::GXTextureCache") !=
                std::string::npos,
            true);
  cache.releaseTextures();
  EXPECT_EQ(cache.getTexture(4, 0).m_textureId, 0u);
}

// Paints the whole texture with 128 in all four channels, so pixels outside an uploaded patch have
// a known value. It reads the size from the texture, which the cache must therefore have set
// before calling initialize.
class GreyInitializer : public dovoradad::ITextureInitializor {
 public:
  explicit GreyInitializer(bool mipmaps) : mipmaps_(mipmaps) {}
  bool initialize(GXGLTexture& texture, bool, unsigned) override {
    ++calls;
    std::vector<uint8_t> grey(static_cast<size_t>(texture.m_width) * texture.m_height * 4, 128);
    return texture.update(texture.m_width, texture.m_height, grey.data());
  }
  bool needsMipmaps() override { return mipmaps_; }
  int calls = 0;

 private:
  bool mipmaps_;
};

TEST_F(GLTextureCacheTest, OffsetFillInitialisesUploadsAtTheOffsetAndMipmapsOnRequest) {
  for (bool mipmaps : {false, true}) {
    SCOPED_TRACE(mipmaps ? "mipmaps" : "no mipmaps");
    // Declared before the cache, which is given its address, and so destroyed after it.
    GreyInitializer initializer(mipmaps);
    GXTextureCacheArray cache(1, GL_NEAREST, &initializer);
    auto patch = Pattern(4, 4, 5);
    gx_image_t image = Image(patch, 4, 4);
    auto& entry = cache.prepareTexture(3, 0, image, 2, 1, 8, 8, true);
    EXPECT_EQ(initializer.calls, 1);
    ASSERT_NE(entry.m_textureId, 0u);
    EXPECT_EQ(entry.m_width, 8);
    EXPECT_EQ(entry.m_stamp, 3u);
    std::vector<uint8_t> expected(8 * 8 * 4, 128);
    // x counts bytes, 16 to a patch row. Offset (2, 1) in a texture 8 wide puts the patch's first
    // byte at (1 * 8 + 2) * 4 = 40.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4 * 4; ++x) expected[((y + 1) * 8 + 2) * 4 + x] = patch[y * 16 + x];
    EXPECT_EQ(ReadTexture(entry.m_textureId, 8, 8), expected);
    // Asking for mipmaps overrides the GL_NEAREST given to the constructor, for both filters.
    EXPECT_EQ(entry.m_minFilter,
              static_cast<GLenum>(mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST));
    EXPECT_EQ(entry.m_magFilter, static_cast<GLenum>(mipmaps ? GL_LINEAR : GL_NEAREST));
  }
  // A patch that does not fit is not uploaded.
  GXTextureCacheArray cache(1, GL_NEAREST, nullptr);
  auto patch = Pattern(4, 4, 6);
  gx_image_t image = Image(patch, 4, 4);
  LogCapture log;
  // The patch would span x 6 to 10 in a texture 8 wide.
  cache.prepareTexture(1, 0, image, 6, 0, 8, 8, true);
  EXPECT_NE(log.text().find("GXGLTexture::update - parameter invalid"), std::string::npos);
}

}  // namespace
