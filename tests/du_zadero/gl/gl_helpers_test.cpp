// State snapshot, quad helpers, copier, texture initialiser, separable
// filters, shader text conversion and the multisample target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gl/gl_helpers.h"
#include "gl/gl_quad.h"
#include "gl/gl_state_snapshot.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::GXGLStateSnapshot;
using dz_test::GetInteger;
using dz_test::Pattern;
using dz_test::RawTexture;
using dz_test::ReadTexture;

class GLHelpersTest : public dz_test::GLTest {
 protected:
  // These tests enable capabilities and change masks on a context that later tests use too.
  // Blending, scissoring or a colour mask left on would alter their draws, so the defaults return
  // here even when an assertion ends a test early.
  void TearDown() override {
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    dz_test::GLTest::TearDown();
  }
};

// Every saved field set away from its default, then the helpers run with
// the snapshot's guard around them: the caller's state must come back.
TEST_F(GLHelpersTest, GuardRestoresEveryFieldAfterTheHelpersRun) {
  const GLuint fbo_texture = RawTexture(8, 8, nullptr);
  GLuint fbo = 0, array = 0, element = 0, pack = 0, unpack = 0, bound = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbo_texture, 0);
  array = dz_test::RawBuffer(GL_ARRAY_BUFFER, 16, nullptr);
  element = dz_test::RawBuffer(GL_ELEMENT_ARRAY_BUFFER, 16, nullptr);
  pack = dz_test::RawBuffer(GL_PIXEL_PACK_BUFFER, 16, nullptr);
  unpack = dz_test::RawBuffer(GL_PIXEL_UNPACK_BUFFER, 16, nullptr);
  bound = RawTexture(2, 2, nullptr);
  const GLuint source = RawTexture(4, 4, Pattern(4, 4, 1).data());
  const GLuint target = RawTexture(4, 4, nullptr);

  dovoradad::GXGLShaderProgram user_program;
  ASSERT_TRUE(user_program.create(dovoradad::PassThroughVertexShader,
                                  dovoradad::PassThroughFragmentShader));

  // Creating the objects above may have moved the bindings, so all state is set afresh from here
  // on, after the last object exists.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(1, 2, 5, 6);
  glBindBuffer(GL_ARRAY_BUFFER, array);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, element);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, bound);
  // Four different factors, so a mix-up of source with destination or of colour with alpha would
  // show in the comparison.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_SRC_COLOR);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glClearDepthf(0.5f);
  glDepthRangef(0.25f, 0.75f);
  glDepthFunc(GL_GEQUAL);
  glDepthMask(GL_FALSE);
  glFrontFace(GL_CW);
  glCullFace(GL_FRONT_AND_BACK);
  glLineWidth(1.0f);  // llvmpipe's wide lines are limited; 1 is all it must keep
  glUseProgram(user_program.id());
  const GLenum caps[] = {GL_BLEND,        GL_CULL_FACE,   GL_DEPTH_TEST,
                         GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_SAMPLE_ALPHA_TO_COVERAGE};
  for (GLenum cap : caps) glEnable(cap);

  // The reference is taken with save() itself, so a few fields are compared with known values
  // first. A save that read nothing would otherwise agree with itself later.
  GXGLStateSnapshot expected;
  expected.save();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_EQ(expected.framebuffer, static_cast<int>(fbo));
  ASSERT_EQ(expected.pixelPackBuffer, static_cast<int>(pack));
  ASSERT_EQ(expected.activeTexture, GL_TEXTURE3);
  // The 2D binding is saved for the active unit alone, which is unit 3 here.
  ASSERT_EQ(expected.texture2D, static_cast<int>(bound));
  for (const auto& capability : expected.capabilities) ASSERT_EQ(capability.second, 1);

  {
    GXGLStateSnapshot snapshot;
    // The guard saves into the snapshot and restores when the block ends. It is declared after the
    // snapshot, so it is destroyed while the snapshot still exists, and before the helpers, so
    // their GL objects are gone by the time the state comes back.
    dovoradad::GXGLStateGuard guard(&snapshot);
    dovoradad::ResetGLState();
    // The draws and uploads below need neutral state. With the 16-byte unpack buffer still bound,
    // the null pixels of a 4 x 4 texture would mean offset 0 and a read of 64 bytes, and the
    // scissor test or the alternating colour mask would cut the output.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glActiveTexture(GL_TEXTURE0);
    dovoradad::GXTextureCopier copier;
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(copier.copy(source, 4, 4, target), 0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    dovoradad::InitTextureUtil init;
    dovoradad::GXGLTexture texture;
    ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 4, 4, nullptr));
    EXPECT_TRUE(init.initialize(texture));
    EXPECT_TRUE(init.initialize(texture, true, 7));
    dovoradad::GXMeanFilter mean;
    EXPECT_EQ(mean.apply(source, 4, 4, target), 0);
    // The overlay draws into whatever framebuffer is bound, and the helpers before it have used
    // their own, so the target is bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    dovoradad::GXGLShaderProgram overlay;
    const float color[4] = {1, 0, 0, 1};
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    dovoradad::DrawMaskOverlay(overlay, source, color);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Disturbs fields the helpers may not have touched, so that the restore has real work to do on
    // them.
    glBlendFunc(GL_ZERO, GL_ZERO);
    glClearColor(0, 0, 0, 0);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
  }
  GXGLStateSnapshot after;
  after.save();
  EXPECT_EQ(after.framebuffer, expected.framebuffer);
  EXPECT_TRUE(std::equal(after.viewport, after.viewport + 4, expected.viewport));
  EXPECT_EQ(after.arrayBuffer, expected.arrayBuffer);
  EXPECT_EQ(after.elementArrayBuffer, expected.elementArrayBuffer);
  EXPECT_EQ(after.pixelPackBuffer, expected.pixelPackBuffer);
  EXPECT_EQ(after.pixelUnpackBuffer, expected.pixelUnpackBuffer);
  EXPECT_EQ(after.packAlignment, 2);
  EXPECT_EQ(after.unpackAlignment, 8);
  EXPECT_EQ(after.activeTexture, GL_TEXTURE3);
  EXPECT_EQ(after.texture2D, static_cast<int>(bound));
  // Compared with the constants set above, not with the reference, so a field that is saved and
  // restored in the wrong place cannot pass.
  EXPECT_EQ(after.blendSource, GL_ONE);
  EXPECT_EQ(after.blendDestination, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(after.blendSourceAlpha, GL_DST_ALPHA);
  EXPECT_EQ(after.blendDestinationAlpha, GL_SRC_COLOR);
  EXPECT_TRUE(std::equal(after.clearColor, after.clearColor + 4, expected.clearColor));
  EXPECT_TRUE(std::equal(after.colorMask, after.colorMask + 4, expected.colorMask));
  EXPECT_EQ(after.clearDepth, 0.5f);
  EXPECT_EQ(after.depthRange[0], 0.25f);
  EXPECT_EQ(after.depthRange[1], 0.75f);
  EXPECT_EQ(after.depthFunc, GL_GEQUAL);
  EXPECT_EQ(after.depthMask, 0);
  EXPECT_EQ(after.frontFace, GL_CW);
  EXPECT_EQ(after.cullFace, GL_FRONT_AND_BACK);
  EXPECT_EQ(after.program, static_cast<int>(user_program.id()));
  EXPECT_EQ(after.lineWidth, expected.lineWidth);
  EXPECT_EQ(after.capabilities, expected.capabilities);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A saved value other than exactly 1 disables its capability.
  after.capabilities[0].second = 2;
  after.restore();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  glActiveTexture(GL_TEXTURE0);
  // user_program is still current. Unbinding it lets its destructor delete it at once, where GL
  // would otherwise only flag it for deletion.
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint buffers[4] = {array, element, pack, unpack};
  glDeleteBuffers(4, buffers);
  glDeleteFramebuffers(1, &fbo);
  GLuint textures[4] = {fbo_texture, bound, source, target};
  glDeleteTextures(4, textures);
}

// A caller may delete its program while it is current: GL keeps it until
// another program is used, which the frame inside the guard does. The guard
// cannot put back a program that no longer exists; it leaves none current
// instead of raising GL_INVALID_VALUE in the caller's context.
TEST_F(GLHelpersTest, GuardLeavesNoProgramWhenTheSavedOneVanishedDuringTheFrame) {
  const GLuint source = RawTexture(4, 4, Pattern(4, 4, 2).data());
  const GLuint target = RawTexture(4, 4, nullptr);
  const GLuint doomed = dovoradad::BuildGLProgram(dovoradad::PassThroughVertexShader,
                                                  dovoradad::PassThroughFragmentShader);
  ASSERT_NE(doomed, 0u);
  glUseProgram(doomed);
  glDeleteProgram(doomed);
  ASSERT_TRUE(glIsProgram(doomed));  // flagged, still current
  {
    GXGLStateSnapshot snapshot;
    dovoradad::GXGLStateGuard guard(&snapshot);
    // The copier draws with a program of its own. Making that one current drops the last use of
    // the doomed program, and GL then deletes it inside the guarded block.
    dovoradad::GXTextureCopier copier;
    EXPECT_EQ(copier.copy(source, 4, 4, target), 0);
  }
  // Read after the guard has gone, so an error raised by its restore would show up here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(glIsProgram(doomed));
  EXPECT_EQ(dz_test::GetInteger(GL_CURRENT_PROGRAM), 0);
  GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
}

TEST_F(GLHelpersTest, CopierCopiesExactlyInRowOrder) {
  dovoradad::ResetGLState();
  // An odd, non-square size with a varied pattern: flipped rows, swapped axes or a half-texel
  // shift would all change the result.
  const auto pixels = Pattern(5, 3, 2);
  const GLuint source = RawTexture(5, 3, pixels.data());
  const GLuint target = RawTexture(5, 3, nullptr);
  dovoradad::GXTextureCopier copier;
  ASSERT_EQ(copier.copy(source, 5, 3, target), 0);
  EXPECT_EQ(ReadTexture(target, 5, 3), pixels);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), 0);
  GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
}

TEST_F(GLHelpersTest, InitialiserFillsOnGpuAndCpu) {
  dovoradad::ResetGLState();
  // Starts from a pattern, not from zeros, so that the first fill to 0 visibly changes the
  // texture.
  const auto pattern = Pattern(4, 4, 3);
  dovoradad::GXGLTexture texture;
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 4, 4, pattern.data()));
  dovoradad::InitTextureUtil init;
  EXPECT_FALSE(init.needsMipmaps());
  ASSERT_TRUE(init.initialize(texture));
  EXPECT_EQ(ReadTexture(texture.m_textureId, 4, 4), std::vector<uint8_t>(64, 0));
  ASSERT_TRUE(init.initialize(texture, false, 255));
  EXPECT_EQ(ReadTexture(texture.m_textureId, 4, 4), std::vector<uint8_t>(64, 255));
  // 0x180 is 384. Keeping the low byte gives 0x80 = 128, where clamping would have given 255.
  ASSERT_TRUE(init.initialize(texture, true, 0x180));  // low byte of the level
  EXPECT_EQ(ReadTexture(texture.m_textureId, 4, 4), std::vector<uint8_t>(64, 0x80));
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
}

// CPU model of the two 1.5-texel passes: linear samples at 0, +-1.5, +-3
// texels along x (clamped), stored as bytes, then the same along y.
std::vector<float> SeparablePass(const std::vector<uint8_t>& in, int w, int h, bool vertical,
                                 bool minimum) {
  std::vector<float> out(in.size());
  // Clamping the coordinates repeats the border texel, so at x = 0 a sample at -3 reads texel 0.
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return static_cast<float>(in[(static_cast<size_t>(y) * w + x) * 4 + c]);
  };
  const float steps[5] = {0.0f, -1.5f, 1.5f, -3.0f, 3.0f};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        // The minimum starts above any byte value, so the first sample always replaces it. The
        // mean starts at 0 and adds a fifth of each sample.
        float acc = minimum ? 1e9f : 0.0f;
        for (float s : steps) {
          const float pos = s;
          // Splits an offset into a texel and a fraction, as linear filtering does. -1.5 gives lo
          // = -2 and f = 0.5, the average of texels -2 and -1; 3 gives lo = 3 and f = 0, texel 3
          // alone. The floor matters because a plain cast would turn -1.5 into -1.
          const int lo = static_cast<int>(std::floor(pos));
          const float f = pos - static_cast<float>(lo);
          float a, b;
          if (vertical) {
            // The minimum looks at red alone, whatever channel is being written, so its output is
            // grey.
            a = at(x, y + lo, minimum ? 0 : c);
            b = at(x, y + lo + 1, minimum ? 0 : c);
          } else {
            a = at(x + lo, y, minimum ? 0 : c);
            b = at(x + lo + 1, y, minimum ? 0 : c);
          }
          const float v = a * (1 - f) + b * f;
          acc = minimum ? std::min(acc, v) : acc + v / 5.0f;
        }
        // Alpha is not filtered in the minimum pass but written as opaque.
        if (minimum) acc = c == 3 ? 255.0f : acc;
        out[(static_cast<size_t>(y) * w + x) * 4 + c] = acc;
      }
  return out;
}

// Rounds to the nearest byte, as an 8-bit render target does: 127.5 becomes 128. It is applied
// after each pass because the second one reads the stored bytes, not the exact values of the
// first.
std::vector<uint8_t> ToBytes(const std::vector<float>& v) {
  std::vector<uint8_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    out[i] = static_cast<uint8_t>(std::clamp(std::lround(v[i]), 0L, 255L));
  return out;
}

TEST_F(GLHelpersTest, MeanAndMinimumFiltersFollowTheirTaps) {
  dovoradad::ResetGLState();
  const int w = 12, h = 10;
  const auto pixels = Pattern(w, h, 4);
  const GLuint source = RawTexture(w, h, pixels.data());
  glBindTexture(GL_TEXTURE_2D, source);
  // The taps at 1.5 texels average two neighbours only under linear filtering. With nearest
  // filtering each would return a single texel and the model would not fit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLuint target = RawTexture(w, h, nullptr);
  for (bool minimum : {false, true}) {
    dovoradad::GXMeanFilter filter;
    ASSERT_EQ(minimum ? filter.applyMinimum(source, w, h, target)
                      : filter.apply(source, w, h, target),
              0);
    // Horizontal first, then vertical on the rounded result, in the same order as the filter.
    const auto pass1 = ToBytes(SeparablePass(pixels, w, h, false, minimum));
    const auto model = ToBytes(SeparablePass(pass1, w, h, true, minimum));
    const auto got = ReadTexture(target, w, h);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - model[i]));
    // Leaves three levels for the limited precision of texture filtering and for rounding in two
    // passes.
    EXPECT_LE(worst, 3) << (minimum ? "minimum" : "mean");
    // A zero width is refused with -1, after the target has already been read.
    EXPECT_EQ(filter.apply(source, 0, h, target), -1);
  }
  GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
}

// Works on text alone, so it needs no fixture and no GL context.
TEST(GLHelpersText, ShaderTextToDesktopGlsl) {
  using dovoradad::ConvertShaderToGLSL120;
  // The precision statement goes but its line break stays, which accounts for the empty line after
  // the new header.
  EXPECT_EQ(ConvertShaderToGLSL120("precision mediump float;\nvarying vec2 vTexCoord;"),
            "#version 120\n\nvarying vec2 vTexCoord;");
  EXPECT_EQ(ConvertShaderToGLSL120("#version 100\nvarying highp vec2 t;"),
            "#version 120\nvarying vec2 t;");
  // The directive at the very end: the version digits are appended, nothing
  // is written past the text.
  EXPECT_EQ(ConvertShaderToGLSL120("x\n#version "), "x\n#version 12");
  // A lone digit is replaced and the second one added. A full 100 ends up as 120 because its last
  // 0 stays in place.
  EXPECT_EQ(ConvertShaderToGLSL120("x\n#version 3"), "x\n#version 12");
  // Without a directive the header is put in front, and the qualifier goes together with the space
  // after it.
  EXPECT_EQ(ConvertShaderToGLSL120("lowp x"), "#version 120\nx");
}

TEST_F(GLHelpersTest, PixelFormatsAndBuiltinTextureFailures) {
  {
    // The three known formats are no error.
    dz_test::LogCapture log;
    for (int format : {0, 6, 7}) dovoradad::PixelFormatToGLFormat(format);
    EXPECT_EQ(log.text().find("unsupported pixel format"), std::string::npos) << log.text();
  }
  dz_test::LogCapture log;
  EXPECT_EQ(dovoradad::PixelFormatToGLFormat(0), static_cast<GLenum>(GL_LUMINANCE));
  EXPECT_EQ(dovoradad::PixelFormatToGLFormat(7), static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(dovoradad::PixelFormatToGLFormat(6), static_cast<GLenum>(GL_RGBA));
  // An unknown format still yields a usable answer, RGBA, but leaves a log line.
  EXPECT_EQ(dovoradad::PixelFormatToGLFormat(4), static_cast<GLenum>(GL_RGBA));
  EXPECT_NE(log.text().find("unsupported pixel format to GL format: 4"), std::string::npos);
  dovoradad::GXGLTexture texture;
  // The three names fail at different stages: this one is not found, the next is found and
  // deciphered but is no image, and the last cannot be deciphered.
  EXPECT_FALSE(dovoradad::LoadBuiltinTexture("no_such_image", texture));
  EXPECT_NE(log.text().find("get script failed: no_such_image"), std::string::npos);
  EXPECT_FALSE(dovoradad::LoadBuiltinTexture("meanFilterV", texture));  // a text, not an image
  EXPECT_NE(log.text().find("load data from memory failed: meanFilterV"), std::string::npos);
  // A record stored plain does not decipher.
  EXPECT_FALSE(dovoradad::LoadBuiltinTexture("__default_beautify", texture));
  EXPECT_NE(log.text().find("decrypt to memory failed."), std::string::npos);
  // None of the failures may leave a texture name behind.
  EXPECT_EQ(texture.m_textureId, 0u);
}

// A built-in image record becomes an RGBA texture of its own size. The
// expected texels were decoded from the PNG file apart from the library.
TEST_F(GLHelpersTest, BuiltinImageBecomesItsTexture) {
  dovoradad::GXGLTexture texture;
  ASSERT_TRUE(dovoradad::LoadBuiltinTexture("hairDarkBrightness", texture));
  ASSERT_NE(texture.m_textureId, 0u);
  EXPECT_EQ(texture.m_width, 256);
  EXPECT_EQ(texture.m_height, 1);
  const std::vector<uint8_t> texels = ReadTexture(texture.m_textureId, 256, 1);
  // The ramp is not linear, 64 giving 119, so a plain 0 to 255 gradient would not pass for the
  // image.
  const struct {
    int x;
    uint8_t grey;
  } samples[] = {{0, 0}, {1, 12}, {64, 119}, {128, 175}, {200, 223}, {255, 255}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.x);
    const uint8_t* p = &texels[sample.x * 4];
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4),
              (std::vector<uint8_t>{sample.grey, sample.grey, sample.grey, 255}));
  }
  texture.release();
}

// The overlay adds colour * (1 - mask) over the framebuffer with
// premultiplied blending, then leaves blending and its arrays off.
TEST_F(GLHelpersTest, MaskOverlayTintsWhereTheMaskIsDark) {
  const int w = 3, h = 1;
  // Only red varies, through 0, 128 and 255: full tint, about half, and none.
  const std::vector<uint8_t> mask = {0, 0, 0, 255, 128, 0, 0, 255, 255, 0, 0, 255};
  const std::vector<uint8_t> below = {40, 80, 120, 200, 40, 80, 120, 200, 40, 80, 120, 200};
  const GLuint mask_texture = RawTexture(w, h, mask.data());
  const GLuint target = RawTexture(w, h, below.data());
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  // The viewport equals the mask size, so each fragment falls on one mask texel and no blending
  // between texels enters the expected values.
  glViewport(0, 0, w, h);
  dovoradad::GXGLShaderProgram overlay;
  const float color[4] = {0.5f, 0.25f, 0.0f, 0.5f};
  // The application's array buffer must not turn the quad arrays into offsets.
  const std::vector<uint8_t> junk(256, 0x7f);
  const GLuint app_buffer = dz_test::RawBuffer(GL_ARRAY_BUFFER, 256, junk.data());
  glBindBuffer(GL_ARRAY_BUFFER, app_buffer);
  dovoradad::DrawMaskOverlay(overlay, mask_texture, color);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &app_buffer);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  for (const char* name : {"aPosition", "aTexCoord"}) {
    // Starts at 1 so that a query that wrote nothing would fail the check below.
    GLint enabled = 1;
    glGetVertexAttribiv(static_cast<GLuint>(overlay.attributeLocation(name)),
                        GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << name;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  const std::vector<uint8_t> got = ReadTexture(target, w, h);
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 4; ++c) {
      // For red with mask 0, keep is 1 and the result is 127.5 + 40 * 0.5 = 147.5. With mask 128,
      // keep is about 0.498 and the result about 63.5 + 30 = 93.5. With mask 255, the 40 below
      // stays as it was.
      const double keep = 1.0 - mask[x * 4] / 255.0;
      const double source = color[c] * keep;
      const double expected = 255.0 * source + below[x * 4 + c] * (1.0 - color[3] * keep);
      EXPECT_NEAR(got[x * 4 + c], expected, 1.5) << x << "," << c;
    }
  GLuint textures[2] = {mask_texture, target};
  glDeleteTextures(2, textures);
}

// Names the program lacks, or no name, are skipped without a GL error; the
// name it has still gets the buffer's array.
TEST_F(GLHelpersTest, QuadAttributesSkipMissingNames) {
  dovoradad::GXGLBufferObj quad;
  dovoradad::GXGLShaderProgram program;
  ASSERT_TRUE(program.create(dovoradad::PassThroughVertexShader,
                             dovoradad::PassThroughFragmentShader));
  dz_test::LogCapture log;
  dovoradad::SetupQuadAttributes(quad, program, "aMissing", "aTexCoord");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Null names leave the attributes alone, so the array enabled by the call before is still on
  // when it is queried.
  dovoradad::SetupQuadAttributes(quad, program, nullptr, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const GLint tex = program.attributeLocation("aTexCoord");
  GLint enabled = 0;
  glGetVertexAttribiv(static_cast<GLuint>(tex), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 1);
  // Attribute arrays stay enabled in the context after the program is gone, and a later draw could
  // then read from a deleted buffer.
  glDisableVertexAttribArray(static_cast<GLuint>(tex));
  quad.unbind();
}

TEST_F(GLHelpersTest, QuadAttributesPointAtTheSharedBuffer) {
  dovoradad::GXGLBufferObj quad;
  dovoradad::GXGLShaderProgram program;
  ASSERT_TRUE(program.create(dovoradad::PassThroughVertexShader,
                             dovoradad::PassThroughFragmentShader));
  dovoradad::SetupQuadAttributes(quad, program, "aPosition", "aTexCoord");
  // The quad has been given no data here, so the setup call itself creates the buffer, and it
  // leaves it bound.
  ASSERT_NE(quad.getId(), 0u);
  EXPECT_EQ(GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(quad.getId()));
  const GLint tex = program.attributeLocation("aTexCoord");
  void* offset = nullptr;
  glGetVertexAttribPointerv(static_cast<GLuint>(tex), GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
  // Each vertex is two position floats followed by two texture floats. The texture pair therefore
  // starts at 2 * 4 = 8 bytes, and the next vertex at 4 * 4 = 16.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(offset), 8u);
  GLint stride = 0;
  glGetVertexAttribiv(static_cast<GLuint>(tex), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
  EXPECT_EQ(stride, 16);
  quad.unbind();
  program.disableVertexAttributes();
  glDisableVertexAttribArray(static_cast<GLuint>(tex));
  glDisableVertexAttribArray(static_cast<GLuint>(program.attributeLocation("aPosition")));
}

TEST_F(GLHelpersTest, MultisampleTargetResolvesAndOwnsOnlyItsTexture) {
  dovoradad::ResetGLState();
  GLuint own = 0;
  {
    dovoradad::GXGLMultisampleFrameBuffer target;
    // With texture 0 the target makes and owns one; with a caller's name, as further down, it
    // draws into that texture and must not delete it.
    ASSERT_TRUE(target.create(0, 8, 8, 4));
    // Copied out so that the name can still be tested after the destructor has run.
    own = target.texture();
    ASSERT_NE(own, 0u);
    target.bind();
    glViewport(0, 0, 8, 8);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear went into the multisample storage. The texture receives it only through this
    // resolve, so reading any earlier would miss the red.
    target.resolve();
    const auto got = ReadTexture(own, 8, 8);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[3], 255);
  }
  EXPECT_FALSE(glIsTexture(own));
  const GLuint caller = RawTexture(8, 8, nullptr);
  {
    dovoradad::GXGLMultisampleFrameBuffer target;
    ASSERT_TRUE(target.create(caller, 8, 8, 4));
    EXPECT_EQ(target.width(), 8);
  }
  EXPECT_TRUE(glIsTexture(caller));
  glDeleteTextures(1, &caller);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
