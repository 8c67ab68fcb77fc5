#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture_kit.h"
#include "log_capture.h"
#include "utils/package/memory_buffer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using dovoradad::ar::DecodePackageImage;
using dovoradad::ar::GXImagePtr;
using dovoradad::ar::GXMemoryBuffer;
using dz_test::CapturedLog;
using dz_test::ErrorLine;
using Bytes = std::vector<unsigned char>;

void Append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

Bytes WritePng(int width, int height, int channels, const Bytes& pixels) {
  Bytes png;
  EXPECT_NE(stbi_write_png_to_func(Append, &png, width, height, channels, pixels.data(),
                                   width * channels),
            0);
  return png;
}

std::shared_ptr<GXMemoryBuffer> Buffer(const Bytes& bytes) {
  auto buffer = std::make_shared<GXMemoryBuffer>(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
  return buffer;
}

// A 24-bit BMP file header and info header with no pixel data behind them.
Bytes BmpHeaderOnly(uint32_t width, uint32_t height) {
  Bytes bmp = {'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bmp.push_back(static_cast<unsigned char>(v >> shift));
  };
  auto put16 = [&](uint16_t v) {
    bmp.push_back(static_cast<unsigned char>(v));
    bmp.push_back(static_cast<unsigned char>(v >> 8));
  };
  put32(54);  // file size (not checked)
  put32(0);
  put32(54);  // pixel data offset
  put32(40);  // info header size
  put32(width);
  put32(height);
  put16(1);   // planes
  put16(24);  // bits per pixel
  for (int i = 0; i < 6; ++i) put32(0);
  return bmp;
}

TEST(DecodePackageImage, EveryChannelCountBecomesRgba) {
  const int width = 5, height = 3;
  for (int channels = 1; channels <= 4; ++channels) {
    SCOPED_TRACE(channels);
    Bytes pixels(static_cast<size_t>(width * height * channels));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 29 + 3);
    GXImagePtr image;
    ASSERT_TRUE(DecodePackageImage(Buffer(WritePng(width, height, channels, pixels)), image));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel_format, GX_PIX_FMT_RGBA8888);
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    EXPECT_EQ(image->stride, width * 4);
    for (int p = 0; p < width * height; ++p) {
      const unsigned char* in = &pixels[static_cast<size_t>(p * channels)];
      const unsigned char* rgba = image->data + p * 4;
      const bool grey = channels <= 2;
      const unsigned char expected[4] = {in[0], grey ? in[0] : in[1], grey ? in[0] : in[2],
                                         channels == 2 ? in[1] : channels == 4 ? in[3]
                                                                               : static_cast<unsigned char>(255)};
      ASSERT_EQ(std::memcmp(rgba, expected, 4), 0) << "pixel " << p;
    }
  }
}

// An empty IDAT chunk before the data is valid PNG; the decoder meets it
// before it has allocated its data buffer and copies no bytes into null.
TEST(DecodePackageImage, EmptyFirstDataChunk) {
  Bytes pixels(4 * 3 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  Bytes png = WritePng(4, 3, 3, pixels);
  const unsigned char idat[] = {'I', 'D', 'A', 'T'};
  const auto at = std::search(png.begin(), png.end(), idat, idat + 4);
  ASSERT_NE(at, png.end());
  const unsigned char empty[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  png.insert(at - 4, empty, empty + sizeof(empty));
  GXImagePtr image;
  ASSERT_TRUE(DecodePackageImage(Buffer(png), image));
  ASSERT_EQ(image->width, 4);
  for (int p = 0; p < 12; ++p)
    EXPECT_EQ(std::memcmp(image->data + p * 4, &pixels[static_cast<size_t>(p * 3)], 3), 0) << p;
}

TEST(DecodePackageImage, BrokenInputLeavesTheHeldImageAlone) {
  Bytes pixels(16 * 16 * 3, 0x5a);
  for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = static_cast<unsigned char>(i);
  const Bytes png = WritePng(16, 16, 3, pixels);
  GXImagePtr held;
  ASSERT_TRUE(DecodePackageImage(Buffer(png), held));
  GXImagePtr out = held;

  const std::string text = "not an image at all";
  // A JPEG start, a comment, stray zeros and a Huffman table of 3,000 codes:
  // reading the header alone built it past its end.
  const Bytes huffman = {0xff, 0xd8, 0xff, 0xfe, 0x00, 0x06, 0xed, 0xf6, 0x05, 0x00, 0x00,
                         0x00, 0x00, 0xff, 0xff, 0xc4, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0xff, 0xd8, 0xff, 0xfe, 0x00, 0x06, 0xed, 0xf6, 0x05};
  // Whole, with a header that reads, but a pixel stream that does not
  // inflate: only the decoder itself finds it broken.
  Bytes badStream = png;
  const unsigned char idat[] = {'I', 'D', 'A', 'T'};
  const auto data = std::search(badStream.begin(), badStream.end(), idat, idat + 4) + 4;
  ASSERT_LT(data + 2, badStream.end());
  data[0] = 0x0f;  // no zlib stream starts so (compression method 15)
  const Bytes inputs[] = {Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
                          Bytes(png.begin(), png.begin() + 20), Bytes(text.begin(), text.end()),
                          huffman, badStream};
  for (const Bytes& input : inputs) {
    SCOPED_TRACE(input.size());
    const std::string log = CapturedLog([&] { EXPECT_FALSE(DecodePackageImage(Buffer(input), out)); });
    EXPECT_EQ(log.rfind(ErrorLine("decode image failed: ").substr(0, 45), 0), 0u) << log;
    EXPECT_EQ(out, held);
  }
  EXPECT_FALSE(DecodePackageImage(nullptr, out));
  EXPECT_FALSE(DecodePackageImage(Buffer(Bytes()), out));
  EXPECT_EQ(out, held);
}

// Declared sizes whose RGBA bytes pass 2^31 - 1 are refused before the decoder
// allocates anything for them (its own limits differ per format; this one
// header passes them).
TEST(DecodePackageImage, RefusesHugeDeclaredSizes) {
  GXImagePtr out;
  const struct {
    uint32_t width, height;
  } cases[] = {{40000, 40000}, {65536, 8192}, {8192, 65536}, {1u << 23, 1u << 23}};
  for (const auto& c : cases) {
    EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(DecodePackageImage(Buffer(BmpHeaderOnly(c.width, c.height)), out)); }),
              ErrorLine("image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                        " pixels is too large to decode"));
  }
  // A file whose own size does not fit the decoder's int length.
  unsigned char bytes[8] = {};
  auto view = std::make_shared<GXMemoryBuffer>(bytes, (uint64_t{1} << 31) + 5, nullptr);
  EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(DecodePackageImage(view, out)); }),
            ErrorLine("image file of 2147483653 bytes is too large to decode"));
  EXPECT_EQ(out, nullptr);
}

// A caller's bounds: the longest side, the decoded bytes at the channels it
// asks for (3 or 4, nothing else), checked on both sides of each bound.
TEST(DecodePackageImage, SideAndByteBoundsAndTheChannelsAsked) {
  Bytes pixels(5 * 3 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 11 + 1);
  const auto wide = Buffer(WritePng(5, 3, 3, pixels)), tall = Buffer(WritePng(3, 5, 3, pixels));
  const struct {
    std::shared_ptr<GXMemoryBuffer> file;
    int channels, max_side;
    uint64_t max_bytes;
    bool taken;
  } cases[] = {
      {wide, 4, 5, 60, true},   {wide, 4, 4, 60, false},  {tall, 4, 4, 60, false},
      {tall, 4, 5, 60, true},   {wide, 4, 0, 59, false},  {wide, 3, 0, 45, true},
      {wide, 3, 0, 44, false},  {wide, 1, 0, 60, false},  {wide, 2, 0, 60, false},
      {wide, 5, 0, 60, false},
  };
  for (const auto& c : cases) {
    GXImagePtr out;
    const bool taken = [&] {
      bool result = false;
      CapturedLog([&] { result = DecodePackageImage(c.file, out, c.channels, c.max_side, c.max_bytes); });
      return result;
    }();
    EXPECT_EQ(taken, c.taken) << c.channels << " channels, side " << c.max_side << ", "
                              << c.max_bytes << " bytes";
  }
  GXImagePtr rgb;
  ASSERT_TRUE(DecodePackageImage(wide, rgb, 3, 0, 45));
  EXPECT_EQ(rgb->pixel_format, GX_PIX_FMT_RGB888);
  EXPECT_EQ(rgb->stride, 15);
  EXPECT_EQ(Bytes(rgb->data, rgb->data + 45), pixels);
}

// A header whose pixels the file does not hold is refused: the decoder
// would fill the missing rows with zeros and call it a picture.
TEST(DecodePackageImage, HeaderWithoutItsPixelsIsRefused) {
  GXImagePtr out;
  EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(DecodePackageImage(Buffer(BmpHeaderOnly(4, 4)), out)); }),
            ErrorLine("decode image failed: image of 4 x 4 pixels in 54 bytes is shorter than its "
                      "header"));
  EXPECT_EQ(out, nullptr);
}

// Packages carry no PNM pictures, and stb's PNM header reader sums its
// decimal sizes in an int with no bound: the format is not decoded at all.
TEST(DecodePackageImage, RefusesPnmPictures) {
  GXImagePtr out;
  for (const std::string text : {"P6\n2 2\n255\n", "P5 4440000000000000000000 2 255\n"}) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(bytes.size() + 12, 0x7f);
    EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(DecodePackageImage(Buffer(bytes), out)); }),
              ErrorLine("decode image failed: unknown image type"))
        << text;
  }
}

// The package decoder as the picture checks call it, asking for `channels`.
dz_test::PictureDecoder PackageDecoder(int channels) {
  return [channels](const std::vector<uint8_t>& file, int* width, int* height) {
    GXImagePtr image;
    if (!DecodePackageImage(Buffer(Bytes(file.begin(), file.end())), image, channels, 0))
      return Bytes();
    *width = image->width;
    *height = image->height;
    return Bytes(image->data, image->data + static_cast<size_t>(image->stride) * image->height);
  };
}

// Every chroma sampling a JPEG may use decodes as libjpeg decodes it, up to
// the two decoders' rounding, also where the chroma changes between a row's
// first two or last two samples (4:2:2 rows were widened with swapped
// weights next to the last).
TEST(DecodePackageImage, JpegChromaSamplingsAgreeWithLibjpeg) {
  EXPECT_EQ(dz_test::JpegSamplingDisagreement(PackageDecoder(3), 3), "");
}

// A CgBI PNG (blue first, colours premultiplied) decodes to the straight RGBA
// it was made from: it drew with red and blue swapped before.
TEST(DecodePackageImage, CgbiPngsGiveStraightRgba) {
  EXPECT_EQ(dz_test::CgbiDisagreement(PackageDecoder(4)), "");
}

}  // namespace
