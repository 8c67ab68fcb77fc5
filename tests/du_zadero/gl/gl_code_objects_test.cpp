// The result-code GL wrappers: textures, framebuffers, programs and a draw
// pass through the built-in presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gl/gl_buffer.h"
#include "gl/gl_code_objects.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::GXDrawPass;
using dovoradad::GXFrameBufferObject;
using dovoradad::GXProgramObject;
using dovoradad::GXTextureObject;
using dz_test::GetInteger;
using dz_test::Pattern;
using dz_test::ReadTexture;

// The wrappers answer with int codes instead of throwing. In these tests 0 is success, -5 refuses
// an argument or a list, and -4 stands for a missing name, an unbuilt program or an array that GL
// refused. build() adds -1 and -2 for the vertex and the fragment shader, and getPixelData() uses
// -1 for an area outside the framebuffer.
class GLCodeObjectsTest : public dz_test::GLTest {};

// A program of two vertex attributes, "position" and "extra", built, with
// their locations looked up.
struct TwoAttributeProgram {
  GXProgramObject program;
  GLint position = -1, extra = -1;
  // Returns void because the ASSERT macros need it. A failed ASSERT leaves build() but not the
  // calling test, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  void build() {
    // Both attributes go into gl_Position; a linker may drop an unused one, and its location would
    // then be -1.
    const char* vertex =
        "attribute vec4 position;\nattribute vec4 extra;\n"
        "void main() { gl_Position = position + extra; }";
    const char* fragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }";
    ASSERT_EQ(program.build(vertex, fragment), 0);
    ASSERT_EQ(program.getAttribLocation("position", &position), 0);
    ASSERT_EQ(program.getAttribLocation("extra", &extra), 0);
    // Also catches the case where both lookups answered -1.
    ASSERT_NE(position, extra);
  }
};

GLint ArrayEnabled(GLint location) {
  // Starts at -1 so that a failed query, which writes nothing, matches neither 0 nor 1.
  GLint on = -1;
  glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
  return on;
}

TEST_F(GLCodeObjectsTest, TextureCreateLimitsAndAdoption) {
  dz_test::LogCapture log;
  GXTextureObject texture;
  const int limit = GetInteger(GL_MAX_TEXTURE_SIZE);
  EXPECT_EQ(texture.create(limit + 1, 4, 1, nullptr), -5);
  // The limit differs between drivers, so the expected message is put together from the queried
  // value.
  EXPECT_NE(log.text().find("create: texture size exceed limitation: " + std::to_string(limit)),
            std::string::npos);
  GLuint id = 0;
  EXPECT_EQ(texture.getId(&id), -4);  // no name yet
  // A width of zero is refused with the same code as one above the limit.
  EXPECT_EQ(texture.create(0, 4, 1, nullptr), -5);

  const auto pixels = Pattern(3, 2, 1);
  ASSERT_EQ(texture.create(3, 2, 1, pixels.data()), 0);
  ASSERT_EQ(texture.getId(&id), 0);
  EXPECT_TRUE(texture.owned());
  EXPECT_EQ(ReadTexture(id, 3, 2), pixels);
  // The area starts at column 3 and is 2 wide, so it would end at column 5 of a texture only 3
  // wide.
  EXPECT_EQ(texture.subUpdate(pixels.data(), 3, 0, 2, 2), -5);
  int filter = 0;
  ASSERT_EQ(texture.setFilter(GL_NEAREST, GL_NEAREST), 0);
  ASSERT_EQ(texture.getMinFilter(&filter), 0);
  EXPECT_EQ(filter, GL_NEAREST);

  // Adopting a caller's texture releases the one this object made and
  // leaves the adopted one alive after destruction.
  const GLuint caller = dz_test::RawTexture(2, 2, nullptr);
  ASSERT_EQ(texture.createWithTextureID(caller), 0);
  // id still holds the name from create(), so this shows that adopting another texture deleted the
  // old one and did not leak it.
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_FALSE(texture.owned());
  int wrap = 0;
  ASSERT_EQ(texture.getWrapS(&wrap), 0);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  texture.release();
  // release() on an adopted texture lets go of the name without deleting it; the caller remains
  // the owner and deletes it below.
  EXPECT_TRUE(glIsTexture(caller));
  glDeleteTextures(1, &caller);
}

TEST_F(GLCodeObjectsTest, FramebufferReadsTightRowsAndKeepsPackAlignment) {
  GXTextureObject texture;
  // The texture starts with a pattern, so the red read back later can only come from clear().
  ASSERT_EQ(texture.create(3, 2, 1, Pattern(3, 2, 2).data()), 0);
  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(3, 2), 0);
  ASSERT_EQ(framebuffer.bindWithTexture(texture), 0);
  ASSERT_EQ(framebuffer.useFramebuffer(), 0);
  framebuffer.setClearEnabled(true);
  framebuffer.clear(1.0f, 0.0f, 0.0f);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  // Rows of 12 bytes: at the caller's alignment 8 they would be padded to
  // 16 and run past the buffer.
  std::vector<uint8_t> rgba(3 * 2 * 4 + 1, 0xAB);
  ASSERT_EQ(framebuffer.getPixelData(rgba.data(), 3, 2, 0, 0, 1), 0);
  // getPixelData() needs a tighter alignment for its own read, so it has to put the caller's value
  // back afterwards.
  EXPECT_EQ(GetInteger(GL_PACK_ALIGNMENT), 8);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rgba[i * 4], 255);
    EXPECT_EQ(rgba[i * 4 + 1], 0);
  }
  EXPECT_EQ(rgba.back(), 0xAB);
  // An area 3 wide starting at column 3 ends at 6, outside the 3 columns of the framebuffer.
  EXPECT_EQ(framebuffer.getPixelData(rgba.data(), 3, 2, 3, 0, 1), -1);
  // A null destination is not an error here: the call answers 0 and there is nothing to fill.
  EXPECT_EQ(framebuffer.getPixelData(nullptr, 3, 2, 0, 0, 1), 0);
  // useFramebuffer() had bound the framebuffer, and the reads have since left the default one
  // bound.
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  GLuint id = 0;
  EXPECT_EQ(framebuffer.getId(&id), 0);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(framebuffer.destroy(), 0);
  EXPECT_EQ(framebuffer.getId(&id), -4);
  // A failing getId() also writes 0, so the old name does not linger in the caller's variable.
  EXPECT_EQ(id, 0u);
}

// An application may leave pixel-pack and pixel-unpack buffers bound: the
// copies from and to the caller's memory still use that memory, the
// application's buffers are neither read nor written and stay bound.
// Updates without pixels copy nothing.
TEST_F(GLCodeObjectsTest, ClientMemoryCopiesPassTheApplicationsBuffersBy) {
  // While a pixel buffer is bound, GL takes the pointer argument of an upload or a read as an
  // offset into that buffer. The filler differs from a zeroed read vector and makes any stray
  // write into the buffers visible.
  const std::vector<uint8_t> filler(256, 0xEE);
  const GLuint unpack = dz_test::RawBuffer(GL_PIXEL_UNPACK_BUFFER, 256, filler.data());
  const GLuint pack = dz_test::RawBuffer(GL_PIXEL_PACK_BUFFER, 256, filler.data());
  // Binds both buffers around each wrapper call under test and unbinds them before the helpers
  // read back, so that the helpers are not affected by the bindings themselves.
  auto app_buffers = [&](bool bound) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, bound ? unpack : 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, bound ? pack : 0);
  };
  GXTextureObject texture;
  GLuint id = 0;
  auto expected = Pattern(4, 2, 1);
  app_buffers(true);
  ASSERT_EQ(texture.create(4, 2, 1, expected.data()), 0);
  ASSERT_EQ(texture.getId(&id), 0);
  app_buffers(false);
  EXPECT_EQ(ReadTexture(id, 4, 2), expected);

  expected = Pattern(4, 2, 2);
  app_buffers(true);
  EXPECT_EQ(texture.update(expected.data()), 0);
  app_buffers(false);
  EXPECT_EQ(ReadTexture(id, 4, 2), expected);

  const auto patch = Pattern(2, 1, 3);
  // The patch covers pixels 1 and 2 of the first row. At 4 bytes a pixel it replaces bytes 4 to
  // 11.
  std::copy(patch.begin(), patch.end(), expected.begin() + 4 * 1);
  app_buffers(true);
  EXPECT_EQ(texture.subUpdate(patch.data(), 1, 0, 2, 1), 0);
  // With an unpack buffer bound, a null pointer would mean offset 0 of that buffer, so it has to
  // be refused before GL sees it.
  EXPECT_EQ(texture.update(nullptr), -5);
  EXPECT_EQ(texture.subUpdate(nullptr, 0, 0, 1, 1), -5);
  EXPECT_EQ(GetInteger(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(unpack));
  app_buffers(false);
  EXPECT_EQ(ReadTexture(id, 4, 2), expected);

  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(4, 2), 0);
  ASSERT_EQ(framebuffer.bindWithTexture(texture), 0);
  std::vector<uint8_t> read(expected.size(), 0);
  app_buffers(true);
  EXPECT_EQ(framebuffer.getPixelData(read.data(), 4, 2, 0, 0, 1), 0);
  EXPECT_EQ(GetInteger(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(pack));
  app_buffers(false);
  EXPECT_EQ(read, expected);
  // Comparing all 256 bytes also covers the part beyond the 32 bytes that a 4 by 2 image takes.
  EXPECT_EQ(dz_test::ReadBuffer(GL_PIXEL_UNPACK_BUFFER, unpack, 256), filler);
  EXPECT_EQ(dz_test::ReadBuffer(GL_PIXEL_PACK_BUFFER, pack, 256), filler);
  glDeleteBuffers(1, &unpack);
  glDeleteBuffers(1, &pack);
}

TEST_F(GLCodeObjectsTest, ProgramBuildCodesUnitsAndAttributes) {
  const char* vertex = "attribute vec4 position;\nvoid main() { gl_Position = position; }";
  // The colour adds up all three samplers so that each stays active and has a location to look up.
  const char* fragment =
      "precision mediump float;\nuniform sampler2D a;\nuniform sampler2D b;\n"
      "uniform sampler2D c;\nvoid main() { gl_FragColor = texture2D(a, vec2(0.0)) + "
      "texture2D(b, vec2(0.0)) + texture2D(c, vec2(0.0)); }";
  GXProgramObject program;
  EXPECT_EQ(program.build(nullptr, fragment), -5);
  // The failing builds come first on purpose: the same object must still build properly
  // afterwards.
  EXPECT_EQ(program.build("not glsl", fragment), -1);
  EXPECT_EQ(program.build(vertex, "not glsl"), -2);
  EXPECT_EQ(program.build(vertex, nullptr), -5);
  EXPECT_EQ(program.buildPreset(9), -5);
  ASSERT_EQ(program.build(vertex, fragment), 0);
  ASSERT_EQ(program.active(), 0);
  GXTextureObject textures[3];
  const char* names[3] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(textures[i].create(1, 1, 1, nullptr), 0);
    GLint location = -1;
    ASSERT_EQ(program.getUniformLocation(names[i], &location), 0);
    ASSERT_EQ(program.bindTextureWithProgram(textures[i], location), 0);
  }
  // Every bound texture takes the next free unit, in the order of the calls.
  EXPECT_EQ(program.textureUnits(),
            (std::vector<GLenum>{GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2}));
  EXPECT_EQ(program.deactivate(), 0);
  EXPECT_TRUE(program.textureUnits().empty());
  EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  // Unit 2 was the last one used; looking at it shows that deactivate() unbinds the textures on
  // the units it handed out and does not merely empty its list.
  glActiveTexture(GL_TEXTURE2);
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
  glActiveTexture(GL_TEXTURE0);
  // Starts at 5 so that the -1 below must have been written by the call. A name the program does
  // not have is a successful lookup with location -1, not an error code.
  GLint location = 5;
  EXPECT_EQ(program.getAttribLocation("absent", &location), 0);
  EXPECT_EQ(location, -1);
  const int two[2] = {1, 2};
  // The array holds two ints, so a count of 5 must be refused before any component is read.
  EXPECT_EQ(program.setUniformVectori(0, 5, two), -5);
  EXPECT_EQ(program.setUniformMatrixf(0, 5, nullptr), -5);
}

TEST_F(GLCodeObjectsTest, DrawPassCopiesThroughPresetAndRefusesBadLists) {
  dovoradad::ResetGLState();
  GXDrawPass pass;
  EXPECT_TRUE(pass.program().isValid());  // preset 5 from the built-in texts
  auto program = std::make_unique<GXProgramObject>();
  ASSERT_EQ(program->buildPreset(2), 0);
  // The pass takes ownership of the program, so program is null from here on and a second one is
  // built for the next pass.
  pass.setProgram(std::move(program));
  const auto pixels = Pattern(4, 4, 3);
  GXTextureObject source, target;
  ASSERT_EQ(source.create(4, 4, 1, pixels.data()), 0);
  // With nearest filtering and equal sizes each target pixel takes exactly one source texel, so
  // the result can be compared byte for byte.
  ASSERT_EQ(source.setFilter(GL_NEAREST, GL_NEAREST), 0);
  ASSERT_EQ(target.create(4, 4, 1, nullptr), 0);
  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(4, 4), 0);

  // Unequal lists: -5, the capabilities already switched.
  pass.addEnableCap(GL_SCISSOR_TEST);
  // Two textures but one sampler name.
  EXPECT_EQ(pass.prepare({&source, &target}, {"inputImageTexture"}, 2), -5);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  // The failed prepare() does not undo the capability, so the test switches it off before it
  // draws.
  glDisable(GL_SCISSOR_TEST);
  // A fresh pass drops the queued capability and brings the default vertex lists and program back,
  // which is why the preset has to be set again.
  pass = GXDrawPass();
  auto copy = std::make_unique<GXProgramObject>();
  ASSERT_EQ(copy->buildPreset(2), 0);
  pass.setProgram(std::move(copy));

  // The default lists describe a quad of four vertices, the number the strip below draws.
  EXPECT_EQ(pass.vertexCount(), 4);
  ASSERT_EQ(framebuffer.bindWithTexture(target), 0);
  ASSERT_EQ(pass.prepareFixed({&source}, {"inputImageTexture"}, 1), 0);
  ASSERT_EQ(framebuffer.useFramebuffer(), 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(pass.finishOperation(), 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint target_id = 0;
  ASSERT_EQ(target.getId(&target_id), 0);
  EXPECT_EQ(ReadTexture(target_id, 4, 4), pixels);
  // The lists were consumed: no draw through empty client arrays.
  EXPECT_EQ(pass.prepareFixed({&source}, {"inputImageTexture"}, 1), -5);
  pass.program().deactivate();
}

// Every texture call binds the texture for its work and leaves unit 0 with no
// texture, so a later draw cannot sample or change it by accident.
TEST_F(GLCodeObjectsTest, TextureCallsLeaveNoTextureBound) {
  GXTextureObject texture;
  ASSERT_EQ(texture.create(2, 2, 1, nullptr), 0);
  const auto pixels = Pattern(2, 2, 4);
  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(2, 2), 0);
  int value = 0;
  // Each entry runs as a closure so that one loop can make the same binding check after every
  // call. The order matters: the setters come before the getters, and the values they set are read
  // again after the loop.
  const struct {
    const char* name;
    std::function<int()> call;
  } calls[] = {
      {"setFilter", [&] { return texture.setFilter(GL_NEAREST, GL_LINEAR); }},
      {"setWrap", [&] { return texture.setWrap(GL_REPEAT, GL_MIRRORED_REPEAT); }},
      {"getMinFilter", [&] { return texture.getMinFilter(&value); }},
      {"getWrapT", [&] { return texture.getWrapT(&value); }},
      {"update", [&] { return texture.update(pixels.data()); }},
      {"subUpdate", [&] { return texture.subUpdate(pixels.data(), 0, 0, 1, 1); }},
      {"bindWithTexture", [&] { return framebuffer.bindWithTexture(texture); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
  }
  // The two filters and the two wrap modes were set to different values, so swapped parameters
  // would show here.
  EXPECT_EQ(texture.getMagFilter(&value), 0);
  EXPECT_EQ(value, GL_LINEAR);
  EXPECT_EQ(texture.getWrapT(&value), 0);
  EXPECT_EQ(value, GL_MIRRORED_REPEAT);
  // A texture without a name cannot be attached: nothing stays bound.
  GXTextureObject unnamed;
  EXPECT_EQ(framebuffer.bindWithTexture(unnamed), -4);
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
}

// A program object that was never built refuses every call that needs it.
TEST_F(GLCodeObjectsTest, UnbuiltProgramAnswersMinusFour) {
  GXProgramObject program;
  GXTextureObject texture;
  // The value 7 is not an answer of a failed lookup: it shows that the refusal leaves the caller's
  // variable untouched.
  GLint location = 7;
  const float positions[2] = {0, 0};
  EXPECT_EQ(program.getAttribLocation("position", &location), -4);
  EXPECT_EQ(program.getUniformLocation("sampler", &location), -4);
  EXPECT_EQ(location, 7);
  EXPECT_EQ(program.setProgramVertexAttribute(0, 2, positions), -4);
  EXPECT_EQ(program.DisableProgramVertexAttributes(), -4);
  EXPECT_EQ(program.bindTextureWithProgram(texture, 0), -4);
  // The failed bind must not use up a texture unit.
  EXPECT_TRUE(program.textureUnits().empty());
}

// Each setter writes all of its components into the uniform; component
// counts and matrix sizes outside the supported ones are refused.
TEST_F(GLCodeObjectsTest, UniformSettersWriteEveryComponent) {
  const char* vertex = "attribute vec4 position;\nvoid main() { gl_Position = position; }";
  // The colour reads every uniform, including every column of the matrices, because GL gives no
  // location to a uniform that the linker dropped.
  const char* fragment =
      "precision mediump float;\nuniform float f1;\nuniform vec2 f2;\nuniform vec3 f3;\n"
      "uniform vec4 f4;\nuniform int i1;\nuniform ivec2 i2;\nuniform ivec3 i3;\n"
      "uniform ivec4 i4;\nuniform mat2 m2;\nuniform mat3 m3;\nuniform mat4 m4;\n"
      "void main() { gl_FragColor = vec4(f1) + f2.xyxy + f3.xyzx + f4 + vec4(float(i1))"
      " + vec4(i2.xyxy) + vec4(i3.xyzx) + vec4(i4) + m2[0].xyxy + m2[1].xyxy + m3[0].xyzx"
      " + m3[1].xyzx + m3[2].xyzx + m4[0] + m4[1] + m4[2] + m4[3]; }";
  GXProgramObject program;
  ASSERT_EQ(program.build(vertex, fragment), 0);
  // GL's uniform calls act on the current program, so the setters need it active.
  ASSERT_EQ(program.active(), 0);
  auto location = [&](const char* name) {
    GLint at = -1;
    EXPECT_EQ(program.getUniformLocation(name, &at), 0);
    EXPECT_GE(at, 0) << name;
    return at;
  };
  auto floats = [&](const char* name, size_t n) {
    // GL writes as many values as the uniform's type has, up to 16 for a mat4, so the vector is
    // filled for the largest and cut to n only afterwards. A component that GL did not write stays
    // -99.
    std::vector<float> v(16, -99.0f);
    glGetUniformfv(program.program(), location(name), v.data());
    v.resize(n);
    return v;
  };
  auto ints = [&](const char* name, size_t n) {
    std::vector<int> v(4, -99);
    glGetUniformiv(program.program(), location(name), v.data());
    v.resize(n);
    return v;
  };
  using F = std::vector<float>;
  using I = std::vector<int>;
  EXPECT_EQ(program.setUniform1f(location("f1"), "f1", 1.5f), 0);
  EXPECT_EQ(floats("f1", 1), (F{1.5f}));
  EXPECT_EQ(program.setUniform2f(location("f2"), "f2", 1, 2), 0);
  EXPECT_EQ(floats("f2", 2), (F{1, 2}));
  EXPECT_EQ(program.setUniform3f(location("f3"), "f3", 1, 2, 3), 0);
  EXPECT_EQ(floats("f3", 3), (F{1, 2, 3}));
  EXPECT_EQ(program.setUniform4f(location("f4"), "f4", 1, 2, 3, 4), 0);
  EXPECT_EQ(floats("f4", 4), (F{1, 2, 3, 4}));
  // The values differ from those set one by one above, so a vector call that did nothing cannot
  // pass on leftovers.
  const float fv[4] = {5, 6, 7, 8};
  const char* fnames[4] = {"f1", "f2", "f3", "f4"};
  for (int n = 1; n <= 4; ++n) {
    // The array always holds four floats; n picks both the uniform and how many of them are sent,
    // so n = 2 writes 5 and 6 into f2.
    EXPECT_EQ(program.setUniformVectorf(location(fnames[n - 1]), "v", n, fv), 0);
    EXPECT_EQ(floats(fnames[n - 1], static_cast<size_t>(n)), F(fv, fv + n));
  }
  // Counts 0 and 5 lie just outside the accepted 1 to 4.
  EXPECT_EQ(program.setUniformVectorf(location("f4"), "v", 5, fv), -5);
  EXPECT_EQ(program.setUniformVectorf(location("f4"), "v", 0, fv), -5);

  EXPECT_EQ(program.setUniform1i(location("i1"), 3), 0);
  EXPECT_EQ(ints("i1", 1), (I{3}));
  EXPECT_EQ(program.setUniform2i(location("i2"), 3, 4), 0);
  EXPECT_EQ(ints("i2", 2), (I{3, 4}));
  EXPECT_EQ(program.setUniform3i(location("i3"), 3, 4, 5), 0);
  EXPECT_EQ(ints("i3", 3), (I{3, 4, 5}));
  EXPECT_EQ(program.setUniform4i(location("i4"), 3, 4, 5, 6), 0);
  EXPECT_EQ(ints("i4", 4), (I{3, 4, 5, 6}));
  const int iv[4] = {-1, -2, -3, -4};
  const char* inames[4] = {"i1", "i2", "i3", "i4"};
  for (int n = 1; n <= 4; ++n) {
    // Negative numbers keep these results apart from the positive ones the single setters left
    // behind.
    EXPECT_EQ(program.setUniformVectori(location(inames[n - 1]), n, iv), 0);
    EXPECT_EQ(ints(inames[n - 1], static_cast<size_t>(n)), I(iv, iv + n));
  }
  EXPECT_EQ(program.setUniformVectori(location("i4"), 0, iv), -5);

  float mv[16];
  // The matrices take the leading values of 1 to 16: a mat2 gets 1 to 4, a mat3 gets 1 to 9.
  // Reading back the same order shows that the values are passed on without being transposed.
  for (int i = 0; i < 16; ++i) mv[i] = static_cast<float>(i + 1);
  const char* mnames[3] = {"m2", "m3", "m4"};
  for (int size = 2; size <= 4; ++size) {
    EXPECT_EQ(program.setUniformMatrixf(location(mnames[size - 2]), size, mv), 0);
    EXPECT_EQ(floats(mnames[size - 2], static_cast<size_t>(size * size)), F(mv, mv + size * size));
  }
  // Size 1 lies just below the smallest supported matrix.
  EXPECT_EQ(program.setUniformMatrixf(location("m2"), 1, mv), -5);
  EXPECT_EQ(program.deactivate(), 0);
}

// The per-texture path: each texture names the position and coordinate
// attributes its arrays go to; the sampler then reads that texture.
TEST_F(GLCodeObjectsTest, DrawPassPreparesThroughTheTexturesAttributeNames) {
  dovoradad::ResetGLState();
  GXDrawPass pass;
  auto copy = std::make_unique<GXProgramObject>();
  ASSERT_EQ(copy->buildPreset(2), 0);
  pass.setProgram(std::move(copy));
  const auto pixels = Pattern(4, 4, 8);
  GXTextureObject source, target;
  ASSERT_EQ(source.create(4, 4, 1, pixels.data()), 0);
  ASSERT_EQ(source.setFilter(GL_NEAREST, GL_NEAREST), 0);
  ASSERT_EQ(target.create(4, 4, 1, nullptr), 0);
  // prepare() finds the attributes through these names, so they must be set first; prepareFixed()
  // in the test above works without them.
  source.setNames("position", "inputTextureCoordinate", "copy");
  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(4, 4), 0);
  ASSERT_EQ(framebuffer.bindWithTexture(target), 0);
  ASSERT_EQ(pass.prepare({&source}, {"inputImageTexture"}, 1), 0);
  ASSERT_EQ(framebuffer.useFramebuffer(), 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(pass.finishOperation(), 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint target_id = 0;
  ASSERT_EQ(target.getId(&target_id), 0);
  EXPECT_EQ(ReadTexture(target_id, 4, 4), pixels);
  // A null texture in the list is refused.
  pass.appendPosition2D(0, 0);
  pass.appendTexCoord(0, 0);
  EXPECT_EQ(pass.prepare({nullptr}, {"inputImageTexture"}, 1), -5);
  pass.program().deactivate();
}

// Three-component positions carry normals when the program reads "vNormal",
// at whatever location it has (here 0).
TEST_F(GLCodeObjectsTest, DrawPassOfMode4FeedsNormals) {
  dovoradad::ResetGLState();
  const char* vertex =
      "attribute vec3 position;\nattribute vec2 inputTextureCoordinate;\n"
      "attribute vec3 vNormal;\nvarying vec3 vColour;\nvarying vec2 vUV;\n"
      "void main() { vColour = vNormal; vUV = inputTextureCoordinate;"
      " gl_Position = vec4(position, 1.0); }";
  const char* fragment =
      "precision mediump float;\nvarying vec3 vColour;\nvarying vec2 vUV;\n"
      "uniform sampler2D inputImageTexture;\n"
      "void main() { gl_FragColor = vec4(vColour, 1.0) * texture2D(inputImageTexture, vUV); }";
  auto program = std::make_unique<GXProgramObject>();
  ASSERT_EQ(program->build(vertex, fragment), 0);
  // Bound locations take effect at the next link, and build() has already linked once, so the
  // program is linked again below.
  glBindAttribLocation(program->program(), 0, "vNormal");
  glBindAttribLocation(program->program(), 1, "position");
  glBindAttribLocation(program->program(), 2, "inputTextureCoordinate");
  glLinkProgram(program->program());
  // Zero is a valid location; code that treated it as absent would skip the normals and the
  // colours below would be wrong.
  ASSERT_EQ(glGetAttribLocation(program->program(), "vNormal"), 0);
  GXDrawPass pass;
  pass.setProgram(std::move(program));
  pass.setMode(4);
  // Mode 4 takes three components for each position, so these 12 numbers are four vertices.
  pass.setPositions({-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0});
  std::vector<float> normals;
  // All four vertices share one normal, so interpolation cannot change it and every pixel gets the
  // same colour.
  for (int i = 0; i < 4; ++i) normals.insert(normals.end(), {0.2f, 0.6f, 1.0f});
  pass.setNormals(normals);
  GXTextureObject source, target;
  // Multiplying by white leaves the normal as the final colour.
  const std::vector<uint8_t> white(2 * 2 * 4, 255);
  ASSERT_EQ(source.create(2, 2, 1, white.data()), 0);
  ASSERT_EQ(target.create(2, 2, 1, nullptr), 0);
  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(2, 2), 0);
  ASSERT_EQ(framebuffer.bindWithTexture(target), 0);
  ASSERT_EQ(pass.prepareFixed({&source}, {"inputImageTexture"}, 1), 0);
  ASSERT_EQ(framebuffer.useFramebuffer(), 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  EXPECT_EQ(pass.finishOperation(), 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint target_id = 0;
  ASSERT_EQ(target.getId(&target_id), 0);
  const auto pixels = ReadTexture(target_id, 2, 2);
  for (int i = 0; i < 4; ++i) {
    // 0.2 * 255 = 51 and 0.6 * 255 = 153; the tolerance of 1 allows for rounding to 8 bits. The
    // full 1.0 gives exactly 255.
    EXPECT_NEAR(pixels[i * 4 + 0], 51, 1) << i;
    EXPECT_NEAR(pixels[i * 4 + 1], 153, 1) << i;
    EXPECT_EQ(pixels[i * 4 + 2], 255) << i;
  }
}

// Attribute arrays: every location set is disabled again, a refused array
// (GL error) is left disabled, and an error the caller left pending is not
// taken for one of these calls. Destroying a framebuffer deletes its depth
// buffer.
TEST_F(GLCodeObjectsTest, AttributeArraysAndDepthBufferAreGivenBack) {
  TwoAttributeProgram two;
  ASSERT_NO_FATAL_FAILURE(two.build());
  // References into two, which therefore has to live until the end of the test.
  GXProgramObject& program = two.program;
  const GLint position = two.position, extra = two.extra;
  const float data[8] = {0};
  auto enabled = ArrayEnabled;
  glEnable(0xFFFF);  // the caller's error, still pending
  EXPECT_EQ(program.setProgramVertexAttribute(position, 2, data), 0);
  EXPECT_EQ(program.setProgramVertexAttribute(extra, 2, data), 0);
  // Setting a location again updates its entry, so the disabling call handles it once.
  EXPECT_EQ(program.setProgramVertexAttribute(position, 2, data), 0);  // again: one entry
  EXPECT_EQ(enabled(position), 1);
  EXPECT_EQ(enabled(extra), 1);
  EXPECT_EQ(program.DisableProgramVertexAttributes(), 0);
  EXPECT_EQ(enabled(position), 0);
  EXPECT_EQ(enabled(extra), 0);
  {
    dz_test::LogCapture log;
    // GL accepts 1 to 4 components and raises GL_INVALID_VALUE for 5, which the wrapper reports as
    // -4.
    EXPECT_EQ(program.setProgramVertexAttribute(extra, 5, data), -4);  // 5 components
    EXPECT_NE(log.text().find("setProgramVertexAttribute"), std::string::npos);
  }
  EXPECT_EQ(enabled(extra), 0);

  GXTextureObject texture;
  ASSERT_EQ(texture.create(2, 2, 1, nullptr), 0);
  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(2, 2), 0);
  ASSERT_EQ(framebuffer.bindWithTexture(texture), 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The depth buffer is attached to the bound framebuffer and the query below reads from it, so
  // the binding cleared above has to be made again first.
  ASSERT_EQ(framebuffer.useFramebuffer(), 0);
  ASSERT_EQ(framebuffer.bindDepthBuffer(), 0);
  GLint depth = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depth);
  ASSERT_NE(depth, 0);
  EXPECT_TRUE(glIsRenderbuffer(static_cast<GLuint>(depth)));
  EXPECT_EQ(framebuffer.destroy(), 0);
  // depth was saved while the framebuffer still existed; afterwards there would be no attachment
  // left to ask.
  EXPECT_FALSE(glIsRenderbuffer(static_cast<GLuint>(depth)));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// A refused array for a location set before must not make the object forget
// another location: every array it enabled is still disabled afterwards.
TEST_F(GLCodeObjectsTest, RefusedArrayForAKnownLocationKeepsTheOthersTracked) {
  TwoAttributeProgram two;
  ASSERT_NO_FATAL_FAILURE(two.build());
  GXProgramObject& program = two.program;
  const GLint position = two.position, extra = two.extra;
  const float data[8] = {0};
  ASSERT_EQ(program.setProgramVertexAttribute(position, 2, data), 0);
  ASSERT_EQ(program.setProgramVertexAttribute(extra, 2, data), 0);
  {
    dz_test::LogCapture log;
    // The refusal hits the location that was recorded first. Dropping the wrong entry from the
    // record would leave extra enabled, and the loop below would find it.
    EXPECT_EQ(program.setProgramVertexAttribute(position, 5, data), -4);
  }
  EXPECT_EQ(program.DisableProgramVertexAttributes(), 0);
  for (const GLint location : {position, extra}) EXPECT_EQ(ArrayEnabled(location), 0) << location;
}

// An error the application left pending belongs to it: each call clears it
// first and answers for its own work only.
TEST_F(GLCodeObjectsTest, PendingApplicationErrorIsNotTheCallsError) {
  GXTextureObject texture;
  GXFrameBufferObject framebuffer;
  GXProgramObject program;
  const GLuint caller = dz_test::RawTexture(2, 2, nullptr);
  GXTextureObject adopted;
  std::vector<uint8_t> read(2 * 2 * 4);
  GLint location = -1;
  const float four[4] = {1, 2, 3, 4};
  const int ints[3] = {1, 2, 3};
  // The entries build on each other: the texture exists before it is attached, the framebuffer is
  // in use before its depth buffer and pixels are asked for, and the program is built and active
  // before the uniform calls. destroy comes last.
  const struct {
    const char* name;
    std::function<int()> call;
  } calls[] = {
      {"create", [&] { return texture.create(2, 2, 1, nullptr); }},
      {"createWithTextureID", [&] { return adopted.createWithTextureID(caller); }},
      {"bind", [&] { return texture.bind(); }},
      {"framebuffer create", [&] { return framebuffer.create(2, 2); }},
      {"bindWithTexture", [&] { return framebuffer.bindWithTexture(texture); }},
      {"useFramebuffer", [&] { return framebuffer.useFramebuffer(); }},
      {"bindDepthBuffer", [&] { return framebuffer.bindDepthBuffer(); }},
      {"getPixelData", [&] { return framebuffer.getPixelData(read.data(), 2, 2, 0, 0, 1); }},
      {"buildPreset", [&] { return program.buildPreset(2); }},
      {"active", [&] { return program.active(); }},
      {"getUniformLocation",
       [&] { return program.getUniformLocation("inputImageTexture", &location); }},
      {"getAttribLocation", [&] { return program.getAttribLocation("position", &location); }},
      {"setUniform1i", [&] { return program.setUniform1i(-1, 0); }},
      {"setUniform2i", [&] { return program.setUniform2i(-1, 0, 1); }},
      {"setUniform3i", [&] { return program.setUniform3i(-1, 0, 1, 2); }},
      {"setUniform4i", [&] { return program.setUniform4i(-1, 0, 1, 2, 3); }},
      {"setUniformVectori", [&] { return program.setUniformVectori(-1, 3, ints); }},
      {"setUniform1f", [&] { return program.setUniform1f(-1, "u", 1); }},
      {"setUniform2f", [&] { return program.setUniform2f(-1, "u", 1, 2); }},
      {"setUniform3f", [&] { return program.setUniform3f(-1, "u", 1, 2, 3); }},
      {"setUniform4f", [&] { return program.setUniform4f(-1, "u", 1, 2, 3, 4); }},
      {"setUniformVectorf", [&] { return program.setUniformVectorf(-1, "u", 4, four); }},
      {"setUniformMatrixf", [&] { return program.setUniformMatrixf(-1, 2, four); }},
      {"bindTextureWithProgram", [&] { return program.bindTextureWithProgram(texture, -1); }},
      {"destroy", [&] { return framebuffer.destroy(); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    // 0xFFFF is no capability, so this leaves GL_INVALID_ENUM pending. It is raised again on every
    // round because the call before has cleared it.
    glEnable(0xFFFF);
    EXPECT_EQ(c.call(), 0);
  }
  program.deactivate();
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The adopted object does not own this texture, so the test deletes it.
  glDeleteTextures(1, &caller);
}

// Updates of three- and one-channel textures send rows of their own format.
// Releasing gives up ownership; destroying unbinds and deletes the
// framebuffer; deactivating leaves no program current.
TEST_F(GLCodeObjectsTest, UpdatesKeepTheFormatAndReleasesGiveEverythingBack) {
  const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  const std::vector<uint8_t> grey = {5, 105, 205, 255};
  // bytes refers to the vectors above, which outlive the loop. Both images are one row of four
  // pixels: 12 bytes for code 0 and 4 for code 2.
  const struct {
    int code;
    const std::vector<uint8_t>& bytes;
    int channels;
  } cases[] = {{0, rgb, 3}, {2, grey, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    GXTextureObject texture;
    ASSERT_EQ(texture.create(4, 1, c.code, nullptr), 0);
    ASSERT_EQ(texture.update(c.bytes.data()), 0);
    GLuint id = 0;
    ASSERT_EQ(texture.getId(&id), 0);
    std::vector<uint8_t> expected;
    // Expands each pixel to the four channels a shader samples. Pixel 1 becomes 40, 50, 60, 255 in
    // the colour case and 105, 105, 105, 255 in the grey case, where the one channel is repeated.
    for (int x = 0; x < 4; ++x)
      for (int k = 0; k < 4; ++k)
        expected.push_back(k == 3 ? 255 : c.bytes[x * c.channels + (c.channels == 3 ? k : 0)]);
    EXPECT_EQ(dz_test::SampleTexture(id, 4, 1), expected);
    ASSERT_EQ(texture.subUpdate(c.bytes.data(), 0, 0, 1, 1), 0);
    texture.release();
    EXPECT_FALSE(texture.owned());
    EXPECT_FALSE(glIsTexture(id));
  }

  GXFrameBufferObject framebuffer;
  ASSERT_EQ(framebuffer.create(2, 2), 0);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  GLuint id = 0;
  ASSERT_EQ(framebuffer.getId(&id), 0);
  // Bound on purpose, so that destroy() meets a framebuffer that is still in use.
  glBindFramebuffer(GL_FRAMEBUFFER, id);
  EXPECT_EQ(framebuffer.destroy(), 0);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_FALSE(glIsFramebuffer(id));

  GXProgramObject program;
  ASSERT_EQ(program.buildPreset(2), 0);
  ASSERT_EQ(program.active(), 0);
  EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(program.program()));
  EXPECT_EQ(program.deactivate(), 0);
  EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), 0);

  // No textures: nothing to bind, and no failure.
  GXDrawPass pass;
  // Empty texture and name lists agree in length and match the count 0, and the default vertex
  // lists are still there, so nothing is refused.
  EXPECT_EQ(pass.prepare({}, {}, 0), 0);
  pass.program().deactivate();
}

// The vertex count divides by the position components of the mode, and
// lists of different lengths count no vertices.
TEST_F(GLCodeObjectsTest, VertexCountFollowsTheMode) {
  GXDrawPass pass;
  EXPECT_EQ(pass.vertexCount(), 4);
  pass.setPositions({0, 0, 0, 1, 1, 1});
  pass.setTexCoords({0, 0, 1, 1, 0, 1});
  // In the initial mode a position has two components: 6 / 2 = 3.
  EXPECT_EQ(pass.vertexCount(), 3);
  pass.setMode(4);
  // The same six numbers are now two positions of three components.
  EXPECT_EQ(pass.vertexCount(), 2);
  pass.appendPosition3D(1, 2, 3);
  EXPECT_EQ(pass.positions().size(), 9u);
  // The lists are compared by their number of floats, here 9 against 6. Counted as vertices they
  // would agree, since 9 / 3 and 6 / 2 are both 3, yet the answer is 0.
  EXPECT_EQ(pass.vertexCount(), 0);
}

// A plain TEST without the fixture, because these functions are pure arithmetic.
TEST(GLCodeObjectsMath, DegreesAndDepth) {
  EXPECT_FLOAT_EQ(dovoradad::DegreesToRadians(180.0f), 3.14159265f);
  // z = -n maps to -1 and z = -f to 1.
  EXPECT_NEAR(dovoradad::PerspectiveDepth(-1.0f, 1.0f, 10.0f), -1.0f, 1e-6);
  // With near 1 and far 10 the usual OpenGL mapping is 11/9 + 20/(9z). At z = -1 that is 11/9 -
  // 20/9 = -1, and at z = -10 it is 11/9 - 2/9 = 1.
  EXPECT_NEAR(dovoradad::PerspectiveDepth(-10.0f, 1.0f, 10.0f), 1.0f, 1e-6);
}

}  // namespace
