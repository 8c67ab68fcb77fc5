// Texture dump as BMP: bytes on disk, refusals without a file, caller state.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gl/texture_dump.h"
#include "gl_test_fixture.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class TextureDumpTest : public dz_test::GLTest {};

TEST_F(TextureDumpTest, WritesRowsAndKeepsCallerState) {
  const std::string path = testing::TempDir() + "dz_texture_dump.bmp";
  const auto pixels = dz_test::Pattern(3, 2, 4);
  const GLuint texture = dz_test::RawTexture(3, 2, pixels.data());
  const GLuint other = dz_test::RawTexture(4, 4, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, other, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  ASSERT_EQ(dovoradad::save_texture_to_bmp(texture, 3, 2, path.c_str()), 1);
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo));
  EXPECT_EQ(dz_test::GetInteger(GL_PACK_ALIGNMENT), 8);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  const auto file = FileBytes(path);
  ASSERT_EQ(file.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
  // The file stores the last row read first, as blue, green, red.
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(file[54 + (1 - row) * 12 + x * 3 + c], pixels[(row * 3 + x) * 4 + 2 - c]);
  std::remove(path.c_str());

  // Nothing written for sizes that are not positive or a texture that does
  // not exist.
  EXPECT_EQ(dovoradad::save_texture_to_bmp(texture, 0, 2, path.c_str()), 0);
  EXPECT_EQ(dovoradad::save_texture_to_bmp(texture, 3, -1, path.c_str()), 0);
  EXPECT_EQ(dovoradad::save_texture_to_bmp(98765, 3, 2, path.c_str()), 0);
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  glDeleteFramebuffers(1, &fbo);
  GLuint textures[2] = {texture, other};
  glDeleteTextures(2, textures);
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace
