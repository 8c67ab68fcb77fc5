// Engine services, file access and image decoding (no GL).
#include <gtest/gtest.h>
#include <picojson.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gxrender/engine_common.h"
#include "gxrender/file_path.h"
#include "gxrender/report.h"
#include "gxrender_test_kit.h"
#include "picture_kit.h"

namespace gxrender {
namespace {

// Exercises the engine's reporting, small helpers, file reads and image decoding with no GL
// context. Many tests loop over a table of inputs and expected results, while the file tests write
// their own inputs into a scratch folder and read them back. Buffers returned by the readers and
// decoders belong to the caller, which releases them with std::free. Image tests either load
// files, where failures are seen as captured reports, or decode from memory, where a reason string
// explains a refusal. The last two wrap the decoder in a callable and expect an empty string when
// nothing disagrees.
TEST(EngineReport, MessagesArriveWholeAtEveryLength) {
  gxtest::ReportCapture capture;
  // The body is two characters short and "42" fills the gap, so each message has exactly the
  // listed length. With its terminator, 1023 characters take 1024 bytes and 1024 characters take
  // 1025, one on each side of that size.
  for (size_t length : {size_t{1023}, size_t{1024}, size_t{5000}}) {
    // Two arguments: the long path formats a second time from a copy.
    std::string body(length - 2, 'x');
    GX3D_REPORT("%s%d", body.c_str(), 42);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], body + "42") << length;
    // Each round expects exactly one captured line, so the previous message has to go first.
    capture.Clear();
  }
  gx3d_report_text("finished text");
  EXPECT_EQ(capture.Count("finished text"), 1);
}

TEST(EngineReport, WithoutCallbackGoesToStandardOutput) {
  testing::internal::CaptureStdout();
  GX3D_REPORT("==== de3rido error ==== code %d", 7);
  // No capture is alive in this test. The expected text ends in a newline that the format string
  // lacks, so the fallback has to add it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "==== de3rido error ==== code 7\n");
}

TEST(EngineServices, PowerOfTwoAndClock) {
  const struct {
    uint32_t value;
    // Zero is expected to count as a power of two, so a caller that needs a non-zero size must
    // check that itself.
    bool expected;
  } cases[] = {{0, true}, {1, true}, {1024, true}, {0x80000000u, true}, {6, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : cases) EXPECT_EQ(IsPowerOfTwo(c.value), c.expected) << c.value;
  const double now = gx3d_now_seconds();
  // Only seconds counted from the Unix epoch are this large; a clock that starts at boot would
  // fail.
  EXPECT_GT(now, 1.6e9);
  // Adding 0.5 and truncating rounds to the nearest integer, so equality holds only if the time
  // carries no fraction of a millisecond.
  EXPECT_EQ(now * 1000.0, static_cast<double>(static_cast<int64_t>(now * 1000.0 + 0.5))) << "whole milliseconds";
}

TEST(EngineServices, ReadJsonVec4) {
  const struct {
    const char* json;
    // The results fit a rule of exactly four numeric elements: a trailing "a" after four numbers
    // is tolerated, a fifth number is not, and [1, "a", 3, 4] has only three.
    bool ok;
  } cases[] = {
      {R"({"v": [1, 2, 3, 4]})", true},         {R"({"v": [1, 2, 3, 4, "a"]})", true},
      {R"({"v": [1, 2, 3]})", false},           {R"({"v": [1, 2, 3, 4, 5]})", false},
      {R"({"v": [1, "a", 3, 4]})", false},      {R"({"v": {"x": 1}})", false},
      {R"({"w": [1, 2, 3, 4]})", false},
  };
  for (const auto& c : cases) {
    picojson::value value;
    ASSERT_TRUE(picojson::parse(value, c.json).empty());
    // No input contains 9, so a reader that stored its first element before finding the array too
    // short would leave 1 here and be caught.
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ReadJsonVec4(out, "v", value, value.get<picojson::object>()), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(out[0], 1.0f);
      EXPECT_EQ(out[3], 4.0f);
    } else {
      EXPECT_EQ(out[0], 9.0f) << "destination kept on failure: " << c.json;
    }
  }
}

TEST(EngineServices, GlslEsToGlsl120) {
  const struct {
    const char* in;
    // A removed precision statement leaves its newline behind, hence the blank line in the first
    // result. A precision qualifier goes together with the space after it, and an existing version
    // line is replaced, not kept below the new one.
    const char* out;
  } cases[] = {
      {"precision mediump float;\nvarying highp vec2 uv;\n", "#version 120\n\nvarying vec2 uv;\n"},
      {"#version 100\nlowp vec4 c;", "#version 120\nvec4 c;"},
      {"short", "#version 120\nshort"},
      // Fewer than two characters after the directive: treated as absent.
      {"#version 1", "#version 120\n#version 1"},
      {"#version ", "#version 120\n#version "},
  };
  for (const auto& c : cases) EXPECT_EQ(GlslEsToGlsl120(c.in), c.out) << c.in;
}

TEST(FilePaths, SplitsAtEitherSeparator) {
  const struct {
    const char* path;
    const char* name;
    // The last separator of either kind splits the path. Without one, both parts are empty, so
    // "c.png" does not come back as its own name. An empty folder alone is ambiguous, since
    // "/root.txt" gives one too.
    const char* dir;
  } cases[] = {
      {"a/b\\c.png", "c.png", "a/b"}, {"c.png", "", ""}, {"x/y/z.obj", "z.obj", "x/y"}, {"/root.txt", "root.txt", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(GetDirectory(c.path), c.dir) << c.path;
  }
}

TEST(FileReads, WholeFilesTextAndReaders) {
  const std::string dir = gxtest::ScratchDir();
  const std::string empty = dir + "/empty.bin", data = dir + "/data.bin", lines = dir + "/lines.txt";
  gxtest::WriteFile(empty, {});
  // The zero at index 3 catches a read that treats the content as a C string, which would stop
  // after three bytes.
  gxtest::WriteFile(data, {1, 2, 3, 0, 5});
  gxtest::WriteFile(lines, {'a', '\n', 'b'});

  int size = -1;
  // An empty file still yields a buffer, so null is left to mean failure.
  unsigned char* buffer = ReadFileToBuffer(empty.c_str(), &size);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 0);
  std::free(buffer);
  buffer = ReadFileToBuffer(data.c_str(), &size);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(size, 5);
  EXPECT_EQ(buffer[4], 5);
  std::free(buffer);
  // Reset to -1 so the zero below must have been written by the failing call.
  size = -1;
  EXPECT_EQ(ReadFileToBuffer((dir + "/missing").c_str(), &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ReadFileToBuffer(dir.c_str(), &size), nullptr) << "a folder has no readable size";
  EXPECT_EQ(ReadFileWithReader(nullptr, data.c_str(), &size), nullptr);

  int count = -1;
  char* text = ReadTextFile(data.c_str(), &count);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(count, 5);
  // The terminator sits one past the five file bytes and is not part of the count.
  EXPECT_EQ(text[5], '\0');
  std::free(text);
  // The file has no newline after "b"; the line reader ends every line with one.
  EXPECT_EQ(ReadTextFileLines(lines.c_str()), "a\nb\n");
  EXPECT_EQ(ReadTextFileLines((dir + "/missing").c_str()), "");

  CrtFileReader reader;
  ASSERT_TRUE(reader.Open(data.c_str()));
  EXPECT_FALSE(reader.Open(lines.c_str())) << "second open keeps the first stream";
  // The first file has five bytes and the second three, so 5 proves which stream is still open.
  EXPECT_EQ(reader.GetSize(), 5);
  EXPECT_EQ(reader.Seek(2, SEEK_SET), 2);
  unsigned char two[4] = {};
  // From offset 2 only three bytes remain, so a request for four comes back short with 3, 0, 5.
  EXPECT_EQ(reader.Read(two, 4), 3u);
  EXPECT_EQ(two[0], 3);
  EXPECT_EQ(reader.Close(), 0);
}

// A real 20,000 x 20,000 grey PNG of zeros, deflated while it is written.
std::vector<uint8_t> HugeZeroPNG(uint32_t side) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto chunk = [&png](const char* type, const std::vector<uint8_t>& body) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(n >> s));
    // The checksum covers the chunk type and body but not the length, so those two are joined
    // before crc32 runs.
    std::vector<uint8_t> crc_part(type, type + 4);
    crc_part.insert(crc_part.end(), body.begin(), body.end());
    png.insert(png.end(), crc_part.begin(), crc_part.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, crc_part.data(), static_cast<uInt>(crc_part.size())));
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(crc >> s));
  };
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {side, side}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  }
  // Eight bits per sample, greyscale, then the default compression, filter and no interlacing.
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk("IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 1);
  // Each PNG row starts with a filter byte, hence side + 1; zero means unfiltered. Reusing one row
  // keeps the roughly 400 MB of raw data for a side of 20,000 out of memory.
  std::vector<uint8_t> row(side + 1, 0), idat, out(1 << 16);
  for (uint32_t y = 0; y < side; ++y) {
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output buffer means deflate may hold more, so it is called again until
    // some space is left. On the last row this also drains the end of the stream.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

TEST(ImageDecode, FilesOfEveryKind) {
  gxtest::ReportCapture capture;
  const std::string dir = gxtest::ScratchDir();
  std::vector<uint8_t> rgb(6 * 4 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> png = gxtest::EncodePNG(6, 4, 3, rgb);
  gxtest::WriteFile(dir + "/a.png", png);
  gxtest::WriteFile(dir + "/a.jpg", gxtest::EncodeJPEG(6, 4, rgb));
  gxtest::WriteFile(dir + "/cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
  gxtest::WriteFile(dir + "/text.png", {'h', 'e', 'l', 'l', 'o'});

  int w = 0, h = 0;
  unsigned char* pixels = LoadImageFileRGBA((dir + "/a.png").c_str(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  // The source has three bytes per pixel and the result four, with alpha filled in as 255.
  for (int i = 0; i < 24; ++i) {
    ASSERT_EQ(pixels[i * 4 + 0], rgb[i * 3 + 0]) << "top row first, exact PNG bytes";
    ASSERT_EQ(pixels[i * 4 + 3], 255);
  }
  std::free(pixels);
  pixels = LoadImageFileGray((dir + "/a.jpg").c_str(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  // JPEG is lossy, so the size is checked and the grey values are not.
  EXPECT_EQ(w * h, 24);
  std::free(pixels);

  EXPECT_EQ(LoadImageFileRGB((dir + "/cut.png").c_str(), &w, &h), nullptr);
  EXPECT_EQ(LoadImageFile(dir + "/text.png", &w, &h), nullptr);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== stbi load image " + dir + "/text.png failed"));
  EXPECT_EQ(LoadImageFile((dir + "/none.png").c_str(), &w, &h, 4), nullptr);
  // A file that cannot be opened gets a different message from one that opens but does not decode.
  EXPECT_EQ(capture.Count("==== de3rido error ==== Load image " + dir + "/none.png failed!"), 1);
}

TEST(ImageDecode, OversizedImageRefusedBeforeAllocating) {
  const std::vector<uint8_t> png = HugeZeroPNG(20000);
  LargestImageAllocationForTesting(true);
  int w = -1, h = -1;
  const char* reason = nullptr;
  EXPECT_EQ(DecodeImageFromMemory(png.data(), png.size(), &w, &h, 4, &reason), nullptr);
  EXPECT_STREQ(reason, "image too large");
  EXPECT_EQ(w, 0);
  // Decoded to four channels the image would need 1.6 billion bytes, so staying under 1 MiB shows
  // the refusal came first.
  EXPECT_LT(LargestImageAllocationForTesting(false), size_t{1} << 20);
  // A 70-byte BMP whose header declares 4000 x 4000 pixels: refused from the
  // header and the byte count, before the decoder allocates and fills.
  std::vector<uint8_t> bmp(70, 0);
  // Width and height are little-endian at offsets 18 and 22: A0 0F is 0x0FA0, or 4000. At 24 bits
  // that needs 48,000,000 bytes of pixels, but only 70 - 54 = 16 follow the header.
  const uint8_t header[30] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                              0xA0, 0x0F, 0, 0, 0xA0, 0x0F, 0, 0, 1, 0, 24, 0};
  std::copy(header, header + 30, bmp.begin());
  LargestImageAllocationForTesting(true);
  EXPECT_EQ(DecodeImageFromMemory(bmp.data(), bmp.size(), &w, &h, 4, &reason), nullptr);
  EXPECT_STREQ(reason, "image data shorter than its header declares");
  EXPECT_LT(LargestImageAllocationForTesting(false), size_t{1} << 20);
  // A row of two 24-bit pixels takes 6 bytes, padded to 8, so two rows use exactly the 16
  // available. The high bytes must be cleared too, or the width would read as 0x0F02.
  bmp[18] = bmp[22] = 2;  // 2 x 2: all its bytes are there
  bmp[19] = bmp[23] = 0;
  unsigned char* small = DecodeImageFromMemory(bmp.data(), bmp.size(), &w, &h, 4, &reason);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(w, 2);
  std::free(small);
  // A side at the limit still decodes.
  std::vector<uint8_t> line(kMaxImageSide, 0);
  const std::vector<uint8_t> wide = gxtest::EncodePNG(kMaxImageSide, 1, 1, line);
  unsigned char* pixels = DecodeImageFromMemory(wide.data(), wide.size(), &w, &h, 1);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, kMaxImageSide);
  std::free(pixels);
}

// A valid PNG whose first IDAT chunk is empty: the decoder copies no bytes
// into its not yet allocated buffer instead of passing memcpy a null pointer.
TEST(ImageDecode, EmptyFirstDataChunk) {
  std::vector<uint8_t> gray(6);
  // Gives 1, 41, 81, 121, 161, 201: distinct and non-zero, so a lost or shifted byte shows.
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(40 * i + 1);
  std::vector<uint8_t> png = gxtest::EncodePNG(3, 2, 1, gray);
  const uint8_t idat[] = {'I', 'D', 'A', 'T'};
  const auto at = std::search(png.begin(), png.end(), idat, idat + 4);
  ASSERT_NE(at, png.end());
  const uint8_t empty[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  // The search finds the chunk type, which follows a four-byte length, so stepping back four puts
  // the empty chunk in front of the whole real one.
  png.insert(at - 4, empty, empty + sizeof(empty));
  int w = 0, h = 0;
  unsigned char* pixels = DecodeImageFromMemory(png.data(), png.size(), &w, &h, 1);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 6), gray);
  std::free(pixels);
}

// The scene decoder as the picture checks call it, asking for `channels`.
dz_test::PictureDecoder SceneDecoder(int channels) {
  return [channels](const std::vector<uint8_t>& file, int* width, int* height) {
    unsigned char* pixels = DecodeImageFromMemory(file.data(), file.size(), width, height, channels);
    std::vector<uint8_t> out;
    // Pixels are copied out before the buffer is freed. A failed decode gives an empty vector, and
    // freeing null does nothing.
    if (pixels) out.assign(pixels, pixels + static_cast<size_t>(*width) * *height * channels);
    std::free(pixels);
    return out;
  };
}

// Scene pictures decode every chroma sampling as libjpeg does (4:2:2 rows
// were widened with swapped weights one column from the right edge).
TEST(ImageDecoding, JpegChromaSamplingsAgreeWithLibjpeg) {
  EXPECT_EQ(dz_test::JpegSamplingDisagreement(SceneDecoder(3), 3), "");
}

// Scene pictures saved as CgBI PNGs decode to straight RGBA (their colours
// were left premultiplied, which darkened half-transparent texels).
TEST(ImageDecoding, CgbiPngsGiveStraightRgba) {
  EXPECT_EQ(dz_test::CgbiDisagreement(SceneDecoder(4)), "");
}

}  // namespace
}  // namespace gxrender
