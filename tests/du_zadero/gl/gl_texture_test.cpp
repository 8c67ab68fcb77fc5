#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "gl/gl_texture.h"
#include "gl/texture_with_buffer.h"
#include "gl_test_fixture.h"

#include <dlfcn.h>

#include <GLES3/gl31.h>  // glGetTexLevelParameteriv

namespace {
// Sub-image uploads handed a null pointer with no unpack buffer bound: GL
// would read client memory at address 0 (Mesa ignores such a call, other
// drivers read it), so the wrappers must never make one.
int g_null_client_sub_images = 0;

void NoteNullClientUpload(const void* pixels) {
  if (pixels != nullptr) return;
  GLint unpack = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
  if (unpack == 0) ++g_null_client_sub_images;
}
}  // namespace

// The test program's own entries stand in front of the driver's: the
// wrappers' calls reach them first; they note the null uploads and forward.
extern "C" GL_APICALL void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y,
                                                       GLsizei width, GLsizei height, GLenum format,
                                                       GLenum type, const void* pixels) {
  using Entry = void(GL_APIENTRY*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                   const void*);
  static const Entry driver = reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
  NoteNullClientUpload(pixels);
  driver(target, level, x, y, width, height, format, type, pixels);
}

extern "C" GL_APICALL void GL_APIENTRY glCompressedTexSubImage2D(GLenum target, GLint level, GLint x,
                                                                 GLint y, GLsizei width,
                                                                 GLsizei height, GLenum format,
                                                                 GLsizei length, const void* data) {
  using Entry = void(GL_APIENTRY*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei,
                                   const void*);
  static const Entry driver =
      reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "glCompressedTexSubImage2D"));
  NoteNullClientUpload(data);
  driver(target, level, x, y, width, height, format, length, data);
}

namespace {

using dovoradad::GXGLTexture;
using dz_test::GetInteger;
using dz_test::GLTest;
using dz_test::LogCapture;
using dz_test::Pattern;
using dz_test::ReadTexture;

enum class Prior { kNone, kThis, kOther };

struct PriorState {
  Prior bound;
  int alignment;
  bool app_unpack_buffer;
};

std::string Describe(const PriorState& s) {
  const char* bound[] = {"none", "this", "other"};
  return std::string("bound ") + bound[static_cast<int>(s.bound)] + ", alignment " +
         std::to_string(s.alignment) + (s.app_unpack_buffer ? ", app unpack buffer" : "");
}

std::vector<PriorState> PriorStates() {
  std::vector<PriorState> states;
  for (Prior bound : {Prior::kNone, Prior::kThis, Prior::kOther}) {
    for (int alignment : {1, 8}) {
      for (bool buffer : {false, true}) states.push_back({bound, alignment, buffer});
    }
  }
  return states;
}

// RGB rows of 5 pixels are 15 bytes: any unpack alignment other than 1 would
// misread them, so these images show whether the alignment rule holds.
std::vector<uint8_t> RgbPattern(int width, int height, int seed) {
  std::vector<uint8_t> rgba = Pattern(width, height, seed), rgb;
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
  return rgb;
}

std::vector<uint8_t> RgbToRgba(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgba.insert(rgba.end(), &rgb[i], &rgb[i] + 3);
    rgba.push_back(255);
  }
  return rgba;
}

struct TextureOp {
  const char* name;
  // Runs the operation on tex (already created 5x3 RGB from seed 1) and
  // returns the RGBA contents expected afterwards (empty: not checked).
  std::function<std::vector<uint8_t>(GXGLTexture&)> run;
  int width, height;
  bool refused = false;  // no GL call at all: the prior binding stays
};

GLint BoundFilter(GLuint texture, GLenum which) {
  GLint saved = GetInteger(GL_TEXTURE_BINDING_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
  return value;
}

class GLTextureTest : public GLTest {};

TEST_F(GLTextureTest, OperationsKeepBindingAlignmentAndAppBufferOverPriorStates) {
  const std::vector<TextureOp> ops = {
      {"create same size updates",
       [](GXGLTexture& t) {
         auto rgb = RgbPattern(5, 3, 2);
         EXPECT_TRUE(t.create(GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 5, 3,
                              rgb.data()));
         return RgbToRgba(rgb);
       },
       5, 3},
      {"create new size respecifies",
       [](GXGLTexture& t) {
         auto rgb = RgbPattern(7, 2, 3);
         EXPECT_TRUE(t.create(GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 7, 2,
                              rgb.data()));
         return RgbToRgba(rgb);
       },
       7, 2},
      {"whole update same size",
       [](GXGLTexture& t) {
         auto rgb = RgbPattern(5, 3, 4);
         EXPECT_TRUE(t.update(5, 3, rgb.data()));
         return RgbToRgba(rgb);
       },
       5, 3},
      {"whole update new size",
       [](GXGLTexture& t) {
         auto rgb = RgbPattern(3, 5, 5);
         EXPECT_TRUE(t.update(3, 5, rgb.data()));
         return RgbToRgba(rgb);
       },
       3, 5},
      {"region update",
       [](GXGLTexture& t) {
         auto base = RgbToRgba(RgbPattern(5, 3, 1));
         auto rgb = RgbPattern(3, 2, 6);
         EXPECT_TRUE(t.update(1, 1, 3, 2, rgb.data()));
         auto patch = RgbToRgba(rgb);
         for (int y = 0; y < 2; ++y)
           for (int x = 0; x < 3; ++x)
             for (int c = 0; c < 4; ++c)
               base[((y + 1) * 5 + x + 1) * 4 + c] = patch[(y * 3 + x) * 4 + c];
         return base;
       },
       5, 3},
      {"region outside refused",
       [](GXGLTexture& t) {
         auto rgb = RgbPattern(3, 3, 7);
         EXPECT_FALSE(t.update(3, 1, 3, 2, rgb.data()));
         return RgbToRgba(RgbPattern(5, 3, 1));
       },
       5, 3, true},
      {"filters",
       [](GXGLTexture& t) {
         EXPECT_TRUE(t.setFilterMode(GL_LINEAR, GL_NEAREST));
         EXPECT_EQ(BoundFilter(t.m_textureId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
         EXPECT_EQ(BoundFilter(t.m_textureId, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
         return RgbToRgba(RgbPattern(5, 3, 1));
       },
       5, 3},
      {"mipmaps",
       [](GXGLTexture& t) {
         t.genMipmaps();
         return RgbToRgba(RgbPattern(5, 3, 1));
       },
       5, 3},
      {"update from image record",
       [](GXGLTexture& t) {
         auto rgb = RgbPattern(5, 3, 8);
         gx_image_t image{rgb.data(), GX_PIX_FMT_BGRA8888, 5, 3, 999, 0.0};
         EXPECT_TRUE(t.update(image));
         return RgbToRgba(rgb);
       },
       5, 3},
  };
  const std::vector<uint8_t> filler(64, 0xEE);
  GLuint app_buffer = dz_test::RawBuffer(GL_PIXEL_UNPACK_BUFFER, 64, filler.data());
  GLuint other = dz_test::RawTexture(1, 1, filler.data());
  for (const TextureOp& op : ops) {
    for (const PriorState& state : PriorStates()) {
      SCOPED_TRACE(std::string(op.name) + ": " + Describe(state));
      GXGLTexture texture;
      auto rgb = RgbPattern(5, 3, 1);
      ASSERT_TRUE(texture.create(GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 5, 3,
                                 rgb.data()));
      const GLuint prior = state.bound == Prior::kThis    ? texture.m_textureId
                           : state.bound == Prior::kOther ? other
                                                          : 0;
      glBindTexture(GL_TEXTURE_2D, prior);
      glPixelStorei(GL_UNPACK_ALIGNMENT, state.alignment);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, state.app_unpack_buffer ? app_buffer : 0);
      std::vector<uint8_t> expected;
      {
        LogCapture quiet;
        expected = op.run(texture);
      }
      EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D),
                static_cast<GLint>(op.refused || state.bound == Prior::kOther ? prior : 0));
      EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), state.alignment);
      EXPECT_EQ(GetInteger(GL_PIXEL_UNPACK_BUFFER_BINDING),
                static_cast<GLint>(state.app_unpack_buffer ? app_buffer : 0));
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
      EXPECT_EQ(ReadTexture(texture.m_textureId, op.width, op.height), expected);
      EXPECT_EQ(texture.m_width, op.width);
      EXPECT_EQ(texture.m_height, op.height);
    }
  }
  // The application's buffer was never written.
  EXPECT_EQ(dz_test::ReadBuffer(GL_PIXEL_UNPACK_BUFFER, app_buffer, 64), filler);
  glDeleteBuffers(1, &app_buffer);
  glDeleteTextures(1, &other);
}

TEST_F(GLTextureTest, CreateOfSameSizeAndFormatKeepsFiltersTypeAndInternalFormat) {
  GXGLTexture texture;
  auto a = Pattern(4, 4, 1), b = Pattern(4, 4, 2);
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 4, 4, a.data()));
  ASSERT_TRUE(texture.create(GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR, 4, 4,
                             b.data()));
  EXPECT_EQ(texture.m_minFilter, static_cast<GLenum>(GL_NEAREST));
  EXPECT_EQ(BoundFilter(texture.m_textureId, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(ReadTexture(texture.m_textureId, 4, 4), b);

  // Another format re-specifies with everything passed in.
  auto rgb = RgbPattern(4, 4, 3);
  ASSERT_TRUE(texture.create(GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR, 4, 4,
                             rgb.data()));
  EXPECT_EQ(texture.m_format, static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(BoundFilter(texture.m_textureId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(BoundFilter(texture.m_textureId, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(ReadTexture(texture.m_textureId, 4, 4), RgbToRgba(rgb));
}

// Either filter alone, both or neither changed: GL holds the filters asked
// for afterwards. An unchanged pair makes no GL call at all, which shows in
// the binding: the binding rule unbinds this texture when it was bound
// before, so a call that skipped it leaves the texture bound.
TEST_F(GLTextureTest, FilterChangesOfEitherDirectionReachGL) {
  const struct {
    const char* name;
    GLenum min, mag;
  } cases[] = {{"min only", GL_LINEAR, GL_NEAREST},
               {"mag only", GL_NEAREST, GL_LINEAR},
               {"both", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
               {"neither", GL_NEAREST, GL_NEAREST}};
  const auto pixels = Pattern(4, 4, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GXGLTexture texture;
    ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 4, 4, pixels.data()));
    glBindTexture(GL_TEXTURE_2D, texture.m_textureId);
    EXPECT_TRUE(texture.setFilterMode(c.min, c.mag));
    const bool unchanged = c.min == GL_NEAREST && c.mag == GL_NEAREST;
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D),
              static_cast<GLint>(unchanged ? texture.m_textureId : 0));
    EXPECT_EQ(BoundFilter(texture.m_textureId, GL_TEXTURE_MIN_FILTER), static_cast<GLint>(c.min));
    EXPECT_EQ(BoundFilter(texture.m_textureId, GL_TEXTURE_MAG_FILTER), static_cast<GLint>(c.mag));
    EXPECT_EQ(texture.m_minFilter, c.min);
    EXPECT_EQ(texture.m_magFilter, c.mag);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

GLint LevelSize(GLuint texture, GLenum which) {
  GLint saved = GetInteger(GL_TEXTURE_BINDING_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
  return value;
}

// Whole-image updates of a 6 x 4 texture: the same size, another width
// only, another height only, both, each with pixels and with none. GL ends
// with the size asked for, the pixels given, no error; a sub-image where the
// size changed would leave GL at the old size with an error. Without pixels
// the texture is specified again without contents, never by a sub-image
// from the null pointer.
TEST_F(GLTextureTest, WholeUpdatesOverEverySizeChangeWithAndWithoutPixels) {
  const struct {
    int width, height;
    bool pixels;
  } cases[] = {{6, 4, true},  {6, 4, false}, {6, 7, true},  {6, 7, false},
               {9, 4, true},  {9, 4, false}, {3, 2, true},  {3, 2, false}};
  const auto first = Pattern(6, 4, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.pixels ? "" : " null"));
    GXGLTexture texture;
    ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 6, 4, first.data()));
    const auto pixels = Pattern(c.width, c.height, 2);
    g_null_client_sub_images = 0;
    EXPECT_TRUE(texture.update(c.width, c.height, c.pixels ? pixels.data() : nullptr));
    EXPECT_EQ(g_null_client_sub_images, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(texture.m_width, c.width);
    EXPECT_EQ(texture.m_height, c.height);
    EXPECT_EQ(LevelSize(texture.m_textureId, GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(LevelSize(texture.m_textureId, GL_TEXTURE_HEIGHT), c.height);
    // Without pixels the contents are unspecified: only a given image is
    // compared.
    if (c.pixels) {
      EXPECT_EQ(ReadTexture(texture.m_textureId, c.width, c.height), pixels);
    }
  }
}

TEST_F(GLTextureTest, NullPixelsAllocateWithoutContents) {
  GXGLTexture texture;
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_LINEAR, 8, 8, nullptr));
  EXPECT_EQ(texture.m_width, 8);
  // Same size and null pixels re-specify instead of a sub-image from null.
  EXPECT_TRUE(texture.update(8, 8, nullptr));
  EXPECT_TRUE(texture.update(16, 4, nullptr));
  EXPECT_EQ(texture.m_width, 16);
  EXPECT_EQ(texture.m_height, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextureTest, RegionsOutsideOrNegativeAreRefusedWithoutGLCalls) {
  GXGLTexture texture;
  auto pixels = Pattern(8, 8, 1);
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 8, 8, pixels.data()));
  struct Region {
    int x, y, w, h;
  } regions[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {7, 0, 2, 1}, {0, 7, 1, 2},
                 {1, 1, -1, 2}, {1, 1, 2, -1}, {1, 0, INT_MAX, 1}, {0, 1, 1, INT_MAX}};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  for (const Region& r : regions) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    LogCapture log;
    EXPECT_FALSE(texture.update(r.x, r.y, r.w, r.h, pixels.data()));
    EXPECT_NE(log.text().find("GXGLTexture::update - parameter invalid"), std::string::npos);
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 8);
  }
  EXPECT_EQ(ReadTexture(texture.m_textureId, 8, 8), pixels);
  // The full texture is a valid region, and so is an empty one at its edge.
  EXPECT_TRUE(texture.update(0, 0, 8, 8, pixels.data()));
  EXPECT_TRUE(texture.update(8, 3, 0, 5, pixels.data()));
  EXPECT_TRUE(texture.update(3, 8, 5, 0, pixels.data()));
}

TEST_F(GLTextureTest, OperationsWithoutTextureFailWithTheirMessages) {
  GXGLTexture texture;
  auto pixels = Pattern(2, 2, 1);
  struct Case {
    std::function<bool()> call;
    const char* message;
  } cases[] = {
      {[&] { return texture.update(2, 2, pixels.data()); },
       "GXGLTexture::update - need call create first"},
      {[&] { return texture.update(0, 0, 1, 1, pixels.data()); },
       "GXGLTexture::update - need call create first"},
      {[&] { return texture.updateCompressed(4, 4, pixels.data(), 8); },
       "GXGLTexture::update - need call create first"},
      {[&] { return texture.bind(); }, "GXGLTexture::bind - inner GL texture is invalid"},
      {[&] { return texture.setFilterMode(GL_NEAREST, GL_NEAREST); },
       "GXGLTexture::setFilterMode - inner GL texture is invalid"},
      {[&] {
         texture.genMipmaps();
         return false;
       },
       "GXGLTexture::genMipmaps - inner GL texture is invalid"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(c.call());
    EXPECT_NE(log.text().find(c.message), std::string::npos) << c.message;
  }
  EXPECT_EQ(texture.m_textureId, 0u);
}

TEST_F(GLTextureTest, BindUnbindAndReleaseFollowTheBindingRule) {
  GXGLTexture texture;
  auto pixels = Pattern(2, 2, 1);
  ASSERT_TRUE(texture.create(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST,
                             2, 2, pixels.data()));
  GLuint other = dz_test::RawTexture(1, 1, pixels.data());
  glBindTexture(GL_TEXTURE_2D, other);
  ASSERT_TRUE(texture.bind());
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.m_textureId));
  texture.unbind();
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(other));

  const GLuint id = texture.m_textureId;
  texture.release();
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_EQ(texture.m_textureId, 0u);
  EXPECT_EQ(texture.m_width, 0);
  EXPECT_EQ(texture.m_height, 0);
  EXPECT_EQ(texture.m_internalFormat, static_cast<GLenum>(GL_RGBA));
  EXPECT_EQ(texture.m_format, static_cast<GLenum>(GL_RGBA));
  EXPECT_EQ(texture.m_minFilter, static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(texture.m_magFilter, static_cast<GLenum>(GL_LINEAR));
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 2, 2, pixels.data()));
  EXPECT_EQ(ReadTexture(texture.m_textureId, 2, 2), pixels);
  glDeleteTextures(1, &other);
}

// One ETC2 RGB block in individual mode: both halves base colour (0xA, 0x5,
// 0x3) expanded to (170, 85, 51), codeword table 0, every pixel index 0, so
// every pixel is the base plus 2.
const uint8_t kEtc2Block[8] = {0xAA, 0x55, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST_F(GLTextureTest, CompressedCreateAndUpdateOfATestBuiltEtc2Block) {
  GXGLTexture texture;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  ASSERT_TRUE(texture.createCompressed(GL_COMPRESSED_RGB8_ETC2, GL_NEAREST, GL_NEAREST, 4, 4,
                                       kEtc2Block, 8));
  EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 8);
  EXPECT_EQ(texture.m_internalFormat, static_cast<GLenum>(GL_COMPRESSED_RGB8_ETC2));
  EXPECT_EQ(texture.m_format, static_cast<GLenum>(GL_RGBA));
  std::vector<uint8_t> expected;
  for (int i = 0; i < 16; ++i) expected.insert(expected.end(), {172, 87, 53, 255});
  EXPECT_EQ(dz_test::SampleTexture(texture.m_textureId, 4, 4), expected);

  // Same size with other filters: an update, the old filters stay.
  uint8_t brighter[8] = {0xBB, 0x55, 0x33, 0, 0, 0, 0, 0};
  ASSERT_TRUE(texture.createCompressed(GL_COMPRESSED_RGB8_ETC2, GL_LINEAR, GL_LINEAR, 4, 4,
                                       brighter, 8));
  EXPECT_EQ(BoundFilter(texture.m_textureId, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(dz_test::SampleTexture(texture.m_textureId, 4, 4)[0], 187 + 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A GL error is logged with the parameters; the call still reports true.
  LogCapture log;
  EXPECT_TRUE(texture.updateCompressed(4, 4, kEtc2Block, 3));
  EXPECT_NE(log.text().find("after update compressed texture data - GL error code"),
            std::string::npos);
  EXPECT_NE(log.text().find("update param, texture format: 37492, width: 4, height: 4, len: 3"),
            std::string::npos);
}

// Every upload route handed no pixels: a region is refused without a GL
// call (nothing to upload), a compressed image of the same size is
// specified again without contents, and the buffered texture's compressed
// re-creation (it specifies the image from null before streaming the data)
// makes no sub-image from client memory either.
TEST_F(GLTextureTest, NoUploadRouteReadsANullClientPointer) {
  GXGLTexture plain;
  const auto pixels = Pattern(4, 4, 1);
  ASSERT_TRUE(plain.createWithFilter(GL_RGBA, GL_NEAREST, 4, 4, pixels.data()));
  g_null_client_sub_images = 0;
  {
    LogCapture log;
    EXPECT_FALSE(plain.update(0, 0, 2, 2, nullptr));
    EXPECT_NE(log.text().find("GXGLTexture::update - parameter invalid"), std::string::npos);
  }
  EXPECT_EQ(ReadTexture(plain.m_textureId, 4, 4), pixels);

  GXGLTexture compressed;
  ASSERT_TRUE(compressed.createCompressed(GL_COMPRESSED_RGB8_ETC2, GL_NEAREST, GL_NEAREST, 4, 4,
                                          kEtc2Block, 8));
  EXPECT_TRUE(compressed.updateCompressed(4, 4, nullptr, 8));
  ASSERT_TRUE(compressed.createCompressed(GL_COMPRESSED_RGB8_ETC2, GL_NEAREST, GL_NEAREST, 4, 4,
                                          nullptr, 8));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  dovoradad::GXTextureWithBuffer buffered;
  {
    LogCapture quiet;
    ASSERT_TRUE(buffered.createCompressed(GL_COMPRESSED_RGB8_ETC2, GL_NEAREST, GL_NEAREST, 4, 4,
                                          kEtc2Block, 8));
    ASSERT_TRUE(buffered.createCompressed(GL_COMPRESSED_RGB8_ETC2, GL_NEAREST, GL_NEAREST, 4, 4,
                                          kEtc2Block, 8));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(g_null_client_sub_images, 0);
}

TEST_F(GLTextureTest, CapabilityTests) {
  EXPECT_TRUE(dovoradad::IsGLES3Available());
  EXPECT_TRUE(dovoradad::IsGLExtensionSupported(""));
  EXPECT_FALSE(dovoradad::IsGLExtensionSupported("GL_DZ_no_such_extension"));
  EXPECT_FALSE(dovoradad::IsGLExtensionSupported("#"));
  const char* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(text, nullptr);
  std::string first(text, std::string(text).find(' '));
  EXPECT_TRUE(dovoradad::IsGLExtensionSupported(first.c_str()));
  // A part of a longer name counts as supported.
  EXPECT_TRUE(dovoradad::IsGLExtensionSupported(first.substr(0, first.size() - 1).c_str()));

  // Without a current context GL gives no text: both report false.
  ASSERT_TRUE(dovoradad::EaglContext::clearCurrent());
  EXPECT_FALSE(dovoradad::IsGLES3Available());
  EXPECT_FALSE(dovoradad::IsGLExtensionSupported("GL_OES"));
  ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
}

TEST(GLTextureText, VersionTexts) {
  struct Case {
    const char* text;
    int major;
  } cases[] = {{"OpenGL ES 2.0", 2},         {"OpenGL ES 3.0 Mesa 22.3", 3},
               {"OpenGL ES 3.2", 3},         {"OpenGL ES 10.1", 10},
               {"OpenGL ES ", 0},            {"OpenGL", 0},
               {"", 0},                      {nullptr, 0},
               {"OpenGL ES-CM 1.1", 0},      {"OpenGL ES 3", 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(dovoradad::GLESMajorVersionOfText(c.text), c.major) << (c.text ? c.text : "null");
  }
  EXPECT_EQ(dovoradad::UnpackAlignmentForFormat(GL_RGBA), 4);
  EXPECT_EQ(dovoradad::UnpackAlignmentForFormat(GL_BGRA_EXT), 4);
  EXPECT_EQ(dovoradad::UnpackAlignmentForFormat(GL_RGB), 1);
  EXPECT_EQ(dovoradad::UnpackAlignmentForFormat(GL_LUMINANCE), 1);
}

}  // namespace
