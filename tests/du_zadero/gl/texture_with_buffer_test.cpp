/*
 * Checks a texture that is fed through two pixel unpack buffers, so that an update with pixels of
 * the same size shows what the call before it supplied. Creation and a change of size show their
 * own pixels at once. The same delay is checked for plain RGBA and for compressed data. The
 * application's own unpack buffer must keep its binding and contents, and the two buffers must go
 * away with the object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/texture_with_buffer.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::GXTextureWithBuffer;
using dz_test::GetInteger;
using dz_test::Pattern;
using dz_test::ReadTexture;

class GLTextureWithBufferTest : public dz_test::GLTest {};

TEST_F(GLTextureWithBufferTest, EachUpdateShowsTheCallBeforeIt) {
  const std::vector<uint8_t> filler(64, 0x77);
  // While an unpack buffer is bound, GL reads pixel pointers as offsets into it. Keeping the
  // application's buffer bound around the calls shows that they cope with that and put the binding
  // back.
  GLuint app = dz_test::RawBuffer(GL_PIXEL_UNPACK_BUFFER, 64, filler.data());
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, app);
  auto a = Pattern(6, 5, 1), b = Pattern(6, 5, 2), c = Pattern(6, 5, 3);
  GXTextureWithBuffer texture;
  ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 6, 5, a.data()));
  EXPECT_EQ(GetInteger(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(app));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  EXPECT_EQ(ReadTexture(texture.m_textureId, 6, 5), a);
  EXPECT_EQ(texture.buffer(0).getSize(), 6u * 5 * 4);
  EXPECT_EQ(texture.buffer(1).getSize(), 6u * 5 * 4);

  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, app);
  // The order is create a, update b, update c: the texture shows a, then still a, then b. The
  // pixels of c are never seen, since the next update changes the size.
  ASSERT_TRUE(texture.update(6, 5, b.data()));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  EXPECT_EQ(ReadTexture(texture.m_textureId, 6, 5), a);
  ASSERT_TRUE(texture.update(6, 5, c.data()));
  EXPECT_EQ(ReadTexture(texture.m_textureId, 6, 5), b);
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);

  // A new size remakes both buffers and shows its own pixels at once.
  auto d = Pattern(4, 4, 4);
  const GLuint first_buffer = texture.buffer(0).getId();
  ASSERT_TRUE(texture.update(4, 4, d.data()));
  // The buffer keeps its GL name; only its storage changes, from 120 to 64 bytes.
  EXPECT_EQ(texture.buffer(0).getId(), first_buffer);
  EXPECT_EQ(texture.buffer(0).getSize(), 64u);
  EXPECT_EQ(ReadTexture(texture.m_textureId, 4, 4), d);
  EXPECT_EQ(texture.readIndex(), 0);
  EXPECT_EQ(texture.writeIndex(), 1);

  // Null pixels allocate through the base path; the indices stay.
  ASSERT_TRUE(texture.update(8, 8, nullptr));
  EXPECT_EQ(texture.m_width, 8);
  // An 8 x 8 image would need 256 bytes, so 64 shows that the buffers were left alone.
  EXPECT_EQ(texture.buffer(0).getSize(), 64u);
  EXPECT_EQ(texture.readIndex(), 0);
  {
    dz_test::LogCapture log;
    // Both calls fail, the second for its negative data size, and the width stays 8 from the
    // update before.
    EXPECT_FALSE(texture.update(-2, 8, d.data()));
    EXPECT_FALSE(texture.updateCompressed(4, 4, d.data(), -1));
    EXPECT_NE(log.text().find("GXTextureWithBuffer::update - invalid size -2 x 8"),
              std::string::npos);
  }
  EXPECT_EQ(texture.m_width, 8);

  EXPECT_EQ(dz_test::ReadBuffer(GL_PIXEL_UNPACK_BUFFER, app, 64), filler);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteBuffers(1, &app);
}

// ETC2 RGB blocks in individual mode, codeword table 0, pixel indices 0:
// every pixel is the expanded base colour plus 2.
std::vector<uint8_t> Etc2Block(uint8_t red_nibble) {
  // Multiplying by 0x11 repeats the nibble, 0xA to 0xAA, which gives both halves of the block the
  // same red base.
  return {static_cast<uint8_t>(red_nibble * 0x11), 0x55, 0x33, 0, 0, 0, 0, 0};
}

TEST_F(GLTextureWithBufferTest, CompressedUpdatesShowTheCallBeforeItToo) {
  GXTextureWithBuffer texture;
  auto a = Etc2Block(0xA), b = Etc2Block(0xB), c = Etc2Block(0xC);
  dz_test::LogCapture log;
  // A 4 x 4 image is a single ETC2 block, hence the data size of 8.
  ASSERT_TRUE(texture.createCompressed(GL_COMPRESSED_RGB8_ETC2, GL_NEAREST, GL_NEAREST, 4, 4,
                                       a.data(), 8));
  // Compressed formats cannot be rendered to, so the texture is sampled instead of read through a
  // framebuffer. The 2 added is the block's pixel modifier.
  EXPECT_EQ(dz_test::SampleTexture(texture.m_textureId, 4, 4)[0], 0xAA + 2);
  ASSERT_TRUE(texture.updateCompressed(4, 4, b.data(), 8));
  EXPECT_EQ(dz_test::SampleTexture(texture.m_textureId, 4, 4)[0], 0xAA + 2);
  ASSERT_TRUE(texture.updateCompressed(4, 4, c.data(), 8));
  EXPECT_EQ(dz_test::SampleTexture(texture.m_textureId, 4, 4)[0], 0xBB + 2);
  EXPECT_EQ(texture.buffer(1).getSize(), 8u);
  // 37492 is GL_COMPRESSED_RGB8_ETC2 in decimal.
  EXPECT_NE(log.text().find("create compressed GXTextureWithBuffer, format: 37492"),
            std::string::npos);
  EXPECT_NE(log.text().find("pbo write index: 1, read index: 0, image width: 4, height: 4, "
                            "data size: 8"),
            std::string::npos);
}

TEST_F(GLTextureWithBufferTest, DestructorDeletesItsBuffers) {
  GLuint buffers[2];
  {
    GXTextureWithBuffer texture;
    auto a = Pattern(2, 2, 1);
    ASSERT_TRUE(texture.createWithFilter(GL_RGBA, GL_NEAREST, 2, 2, a.data()));
    buffers[0] = texture.buffer(0).getId();
    buffers[1] = texture.buffer(1).getId();
    // The names must be live here, or the checks after the scope would pass without any deletion.
    EXPECT_TRUE(glIsBuffer(buffers[0]) && glIsBuffer(buffers[1]));
  }
  EXPECT_FALSE(glIsBuffer(buffers[0]));
  EXPECT_FALSE(glIsBuffer(buffers[1]));
}

}  // namespace
