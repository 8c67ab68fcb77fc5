/*
 * Reads textures back through GXTextureReadback in several numbered output formats and compares
 * the bytes with utils_rgba_to_format run on the same pixels in plain memory. One readback object
 * serves many calls in each test, because its intermediate buffer outlives a read and its size and
 * lifetime are checked too. The calls run under pixel-store and pack-buffer state set by the
 * application, which must be the same afterwards. Bad arguments and formats without a conversion
 * are told apart by return code and log line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "gl/texture_readback.h"
#include "gl_test_fixture.h"
#include "utils/image/utils_image.h"

namespace {

using dovoradad::GXTextureReadback;
using dz_test::GetInteger;
using dz_test::LogCapture;
using dz_test::Pattern;

// Byte count of a tightly packed image. For 6 x 4, 24 pixels, that is 36 bytes in formats 1 to 3,
// 72 in 5 and 7, and 96 otherwise. The 3 / 2 division is exact only for an even pixel count.
size_t FormatBytes(int format, int width, int height) {
  const size_t pixels = static_cast<size_t>(width) * height;
  switch (format) {
    case 1: case 2: case 3: return pixels * 3 / 2;
    case 5: case 7: return pixels * 3;
    default: return pixels * 4;
  }
}

class GLTextureReadbackTest : public dz_test::GLTest {};

TEST_F(GLTextureReadbackTest, FormatsMatchTheCpuConversionOfARawRead) {
  // Odd width with the application's pack alignment at 8 and its pack buffer
  // bound: neither may change where the rows land.
  const int width = 6, height = 4;
  auto rgba = Pattern(width, height, 1);
  GLuint texture = dz_test::RawTexture(width, height, rgba.data());
  std::vector<uint8_t> filler(32, 0x5A);
  GLuint pack = dz_test::RawBuffer(GL_PIXEL_PACK_BUFFER, 32, filler.data());
  GXTextureReadback readback;
  for (int format : {2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(format);
    // The texture stays 6 wide, so the second pass reads 5 of its 6 columns. An RGBA row is then
    // 20 bytes, which a pack alignment of 8 would pad to 24 and so shift the later rows.
    for (int w : {width, width - 1}) {
      glPixelStorei(GL_PACK_ALIGNMENT, 8);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
      const size_t bytes = FormatBytes(format, w, height);
      std::vector<uint8_t> out(bytes + 16, 0xCD);
      // These formats need even sides; the refusal of odd ones has its own test below.
      if ((format == 2 || format == 3) && (w & 1)) continue;
      ASSERT_EQ(readback.read(texture, w, height, out.data(), format), 0);
      EXPECT_EQ(GetInteger(GL_PACK_ALIGNMENT), 8);
      EXPECT_EQ(GetInteger(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(pack));
      EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      std::vector<uint8_t> raw;
      // Crops each 24-byte row to its first w pixels, so at w = 5 the last 4 bytes of a row are
      // left out.
      for (int y = 0; y < height; ++y)
        raw.insert(raw.end(), rgba.begin() + y * width * 4, rgba.begin() + (y * width + w) * 4);
      std::vector<uint8_t> expected(bytes + 16, 0xCD);
      ASSERT_EQ(dovoradad::utils_rgba_to_format(raw.data(), w, height, expected.data(), format),
                1);
      EXPECT_EQ(out, expected);  // also: nothing written past the image
    }
  }
  // With a pack buffer bound, glReadPixels takes its pointer as an offset into that buffer.
  // Unchanged filler shows that no pixels went there.
  EXPECT_EQ(dz_test::ReadBuffer(GL_PIXEL_PACK_BUFFER, pack, 32), filler);
  glDeleteBuffers(1, &pack);
  glDeleteTextures(1, &texture);
}

TEST_F(GLTextureReadbackTest, BufferIsKeptWhileTheSizeStaysAndFreedByRgba) {
  auto rgba = Pattern(8, 8, 2);
  GLuint texture = dz_test::RawTexture(8, 8, rgba.data());
  GXTextureReadback readback;
  std::vector<uint8_t> out(8 * 8 * 4);
  ASSERT_EQ(readback.read(texture, 8, 8, out.data(), 4), 0);
  const unsigned char* first = readback.buffer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(readback.bufferSize(), 8 * 8 * 4);
  // Format 5 puts out 192 bytes, but the buffer holds the RGBA read of 256 bytes, so the same one
  // serves both formats.
  ASSERT_EQ(readback.read(texture, 8, 8, out.data(), 5), 0);
  EXPECT_EQ(readback.buffer(), first);
  // The size follows a smaller image down, from 256 to 128 bytes.
  ASSERT_EQ(readback.read(texture, 4, 8, out.data(), 4), 0);
  EXPECT_EQ(readback.bufferSize(), 4 * 8 * 4);
  // Format 6 is plain RGBA: the pixels arrive unconverted and the buffer is gone afterwards.
  ASSERT_EQ(readback.read(texture, 8, 8, out.data(), 6), 0);
  EXPECT_EQ(readback.buffer(), nullptr);
  EXPECT_EQ(out, rgba);
  // From a smaller buffer, growing takes one of the new size (ASan watches
  // the conversion's reads).
  ASSERT_EQ(readback.read(texture, 4, 8, out.data(), 4), 0);
  ASSERT_EQ(readback.read(texture, 8, 8, out.data(), 4), 0);
  EXPECT_EQ(readback.bufferSize(), 8 * 8 * 4);
  readback.read(texture, 8, 8, out.data(), 4);
  readback.releaseBuffer();
  EXPECT_EQ(readback.buffer(), nullptr);
  EXPECT_EQ(readback.bufferSize(), 0);
  glDeleteTextures(1, &texture);
}

TEST_F(GLTextureReadbackTest, RefusalsAndUnconvertibleFormats) {
  GLuint texture = dz_test::RawTexture(4, 4, Pattern(4, 4, 3).data());
  GXTextureReadback readback;
  std::vector<uint8_t> out(4 * 4 * 4);
  // Result -1 stands for refused arguments, -4 for a failed conversion. 65536 x 65536 pixels are
  // 2^32, which wraps to 0 in 32 bits, and the destination has only 64 bytes, so the size must be
  // refused before anything is written.
  struct Case {
    unsigned char* destination;
    int width, height, format, result;
    const char* log;
  } cases[] = {
      {nullptr, 4, 4, 6, -1, "GXTextureReadback::read - invalid argument"},
      {out.data(), 0, 4, 6, -1, "GXTextureReadback::read - invalid argument"},
      {out.data(), 4, -4, 4, -1, "GXTextureReadback::read - invalid argument"},
      {out.data(), 65536, 65536, 6, -1, "GXTextureReadback::read - invalid argument"},
      {out.data(), INT_MAX, 2, 4, -1, "GXTextureReadback::read - invalid argument"},
      {out.data(), 3, 4, 2, -1, "format 2 needs even sides, not 3 x 4"},
      {out.data(), 4, 3, 3, -1, "format 3 needs even sides, not 4 x 3"},
      {out.data(), 4, 4, 0, -4, "convert color fail"},
      {out.data(), 4, 4, 8, -4, "convert color fail"},
      {out.data(), 4, 4, 42, -4, "convert color fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
    // A fresh capture for each case keeps an earlier line from satisfying a later one.
    LogCapture log;
    EXPECT_EQ(readback.read(texture, c.width, c.height, c.destination, c.format), c.result);
    EXPECT_NE(log.text().find(c.log), std::string::npos);
  }
  glDeleteTextures(1, &texture);
}

}  // namespace
