// The GL layer on a real ES 2.0 context: no pixel buffers, no ES 3 queries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gl/gl_helpers.h"
#include "gl/gl_state_snapshot.h"
#include "gl/gl_texture.h"
#include "gl/gl_texture_limit.h"
#include "gl/texture_readback.h"
#include "gl/texture_with_buffer.h"
#include "gl_test_fixture.h"

namespace {

using dz_test::GetInteger;
using dz_test::Pattern;
using dz_test::ReadTexture;

// The lambda runs during static initialisation, before any test body or fixture, so the ES 2
// request is made before a context is needed.
const bool kUsesGLES2 = [] {
  dz_test::UseGLES2Context();
  return true;
}();

class GLES2Test : public dz_test::GLTest {};

TEST_F(GLES2Test, ContextIsES2AndTheES3PathsAreOff) {
  ASSERT_TRUE(kUsesGLES2);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  // Compares just the 13 characters of the prefix, because drivers append their own text after the
  // version.
  EXPECT_EQ(std::strncmp(version, "OpenGL ES 2.0", 13), 0) << version;
  EXPECT_FALSE(dovoradad::IsGLES3Available());
}

TEST_F(GLES2Test, BufferedTextureShowsEveryUpdateAtOnce) {
  dovoradad::GXTextureWithBuffer texture;
  auto a = Pattern(5, 4, 1), b = Pattern(5, 4, 2), c = Pattern(3, 3, 3);
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 5, 4, a.data()));
  EXPECT_EQ(ReadTexture(texture.m_textureId, 5, 4), a);
  ASSERT_TRUE(texture.update(5, 4, b.data()));
  EXPECT_EQ(ReadTexture(texture.m_textureId, 5, 4), b);
  // A new size has to replace the storage: the texture is then read as 3 x 3 and must hold c
  // alone.
  ASSERT_TRUE(texture.update(3, 3, c.data()));
  EXPECT_EQ(ReadTexture(texture.m_textureId, 3, 3), c);
  // Name 0 shows that no pixel buffer was made. The data goes straight into the texture, so no
  // update lags a call behind.
  EXPECT_EQ(texture.buffer(0).getId(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLES2Test, UploadsAndReadsRaiseNoGLError) {
  // A row of 5 RGBA texels is 20 bytes, which alignment 8 would pad to 24 and so skew tightly
  // packed data. Uploads need their own alignment and must put the 8 back.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  dovoradad::GXGLTexture texture;
  auto a = Pattern(5, 3, 4);
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 5, 3, a.data()));
  ASSERT_TRUE(texture.update(1, 1, 2, 2, a.data()));
  EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 8);
  dovoradad::GXTextureReadback readback;
  std::vector<uint8_t> out(5 * 3 * 4);
  EXPECT_EQ(readback.read(texture.m_textureId, 5, 3, out.data(), 6), 0);
  // Both values of the last argument succeed, and the error check at the end shows that neither
  // took a path ES 2 rejects.
  EXPECT_EQ(readback.read(texture.m_textureId, 5, 3, out.data(), 4), 0);
  // ES 2 cannot tell a texture's width: an input is taken on its target alone.
  EXPECT_EQ(dovoradad::gl_check_input_texture("t", texture.m_textureId), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// No pixel-buffer query or binding on ES 2: either would raise an error.
TEST_F(GLES2Test, SnapshotLeavesPixelBuffersAloneAndMultisampleIsRefused) {
  dovoradad::GXGLStateSnapshot snapshot;
  snapshot.save();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(snapshot.pixelPackBuffer, 0);
  EXPECT_EQ(snapshot.pixelUnpackBuffer, 0);
  // Restoring has to skip the pixel buffers just as saving does, hence the second error check.
  snapshot.restore();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  dovoradad::GXGLMultisampleFrameBuffer target;
  EXPECT_FALSE(target.create(0, 8, 8, 4));
  // A refused create leaves no texture name behind and no error pending.
  EXPECT_EQ(target.texture(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
