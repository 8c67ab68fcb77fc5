// Exif orientation of the demos' pictures: the tag found in a JPEG's Exif
// block in either byte order, anything malformed read as no turn, and each of
// the eight orientations turning a 3 x 2 picture as a viewer shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "photo_orientation.h"
#include "picture_kit.h"
#include <stb/stb_image.h>

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, uint32_t v, bool big) {
  if (big) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
  } else {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  }
}

void Put32(Bytes& out, uint32_t v, bool big) {
  Put16(out, big ? v >> 16 : v & 0xFFFF, big);
  Put16(out, big ? v & 0xFFFF : v >> 16, big);
}

// TIFF data whose first directory holds a width tag and then the
// orientation tag (type 3, count 1) with `value`.
Bytes Tiff(bool big, uint32_t value, uint32_t type = 3, uint32_t count = 1) {
  Bytes t = big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
  Put16(t, 42, big);
  Put32(t, 8, big);
  Put16(t, 2, big);
  Put16(t, 0x0100, big);  // image width, LONG
  Put16(t, 4, big);
  Put32(t, 1, big);
  Put32(t, 640, big);
  Put16(t, 0x0112, big);
  Put16(t, type, big);
  Put32(t, count, big);
  Put16(t, value, big);
  Put16(t, 0, big);
  Put32(t, 0, big);  // no next directory
  return t;
}

void Segment(Bytes& out, unsigned char marker, const Bytes& payload) {
  out.push_back(0xFF);
  out.push_back(marker);
  Put16(out, static_cast<uint32_t>(payload.size() + 2), true);
  out.insert(out.end(), payload.begin(), payload.end());
}

Bytes ExifPayload(const Bytes& tiff) {
  // Built in place: GCC 12 takes an insert after a 6-byte list for a read
  // past its end (-Warray-bounds).
  Bytes p(6 + tiff.size());
  std::memcpy(p.data(), "Exif\0", 6);
  std::copy(tiff.begin(), tiff.end(), p.begin() + 6);
  return p;
}

// A JPEG's head as cameras write it: start of image, a JFIF block, the Exif
// block, then the start of scan and some data.
Bytes Jpeg(const Bytes& tiff) {
  Bytes j = {0xFF, 0xD8};
  Segment(j, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
  Segment(j, 0xE1, ExifPayload(tiff));
  Segment(j, 0xDA, {0, 1, 2, 3});
  j.insert(j.end(), {0x12, 0x34, 0xFF, 0xD9});
  return j;
}

int Orientation(const Bytes& b) { return demo_photo::ExifOrientation(b.data(), b.size()); }

TEST(PhotoOrientation, TagIsReadInEitherByteOrder) {
  for (bool big : {false, true})
    for (uint32_t v = 1; v <= 8; ++v) EXPECT_EQ(Orientation(Jpeg(Tiff(big, v))), static_cast<int>(v)) << big;
}

TEST(PhotoOrientation, MalformedOrMissingMeansNoTurn) {
  const Bytes good = Jpeg(Tiff(true, 6));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"a PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}});
  cases.push_back({"value 0", Jpeg(Tiff(true, 0))});
  cases.push_back({"value 9", Jpeg(Tiff(false, 9))});
  cases.push_back({"a LONG", Jpeg(Tiff(true, 6, 4))});
  cases.push_back({"two values", Jpeg(Tiff(true, 6, 3, 2))});
  Bytes cut = good;
  cut.resize(40);  // inside the Exif block
  cases.push_back({"cut inside the block", cut});
  Bytes far_directory = Tiff(true, 6);
  far_directory[7] = 0xF0;  // the first directory past the block's end
  cases.push_back({"directory outside the block", Jpeg(far_directory)});
  Bytes many = Tiff(false, 6);
  many[8] = 0xFF;  // 65,535 entries in a block of two
  many[9] = 0xFF;
  many[22] = 0x13;  // and neither of the two there the orientation
  cases.push_back({"more entries than the block holds", Jpeg(many)});
  Bytes long_segment = good;
  long_segment[4] = 0xFF;  // the JFIF block runs past the file's end
  cases.push_back({"a block longer than the file", long_segment});
  Bytes short_segment = good;
  short_segment[4] = 0;
  short_segment[5] = 1;  // a length below its own two bytes
  cases.push_back({"a block shorter than its length", short_segment});
  Bytes after_scan = {0xFF, 0xD8};
  Segment(after_scan, 0xDA, {0, 1});
  Segment(after_scan, 0xE1, ExifPayload(Tiff(true, 6)));
  cases.push_back({"Exif after the start of scan", after_scan});
  Bytes no_exif_word = {0xFF, 0xD8};
  Segment(no_exif_word, 0xE1, Tiff(true, 6));
  cases.push_back({"no Exif word", no_exif_word});
  for (const Case& c : cases) EXPECT_EQ(Orientation(c.bytes), 1) << c.what;
  EXPECT_EQ(demo_photo::ExifOrientation(nullptr, 10), 1);
}

// A 3 x 2 picture whose pixels are the letters a-f (red channel), as stored.
std::string Shown(int orientation, int& width, int& height) {
  const std::string stored = "abcdef";
  std::vector<unsigned char> rgba;
  for (char c : stored) rgba.insert(rgba.end(), {static_cast<unsigned char>(c), 0, 0, 255});
  width = 3;
  height = 2;
  demo_photo::TurnUpright(rgba, width, height, orientation);
  std::string out;
  for (int y = 0; y < height; ++y) {
    if (y > 0) out += '/';
    for (int x = 0; x < width; ++x) out += static_cast<char>(rgba[(static_cast<size_t>(y) * width + x) * 4]);
  }
  return out;
}

TEST(PhotoOrientation, EachOrientationShowsThePictureAsAViewerDoes) {
  // Stored:  a b c     orientation 6 (turn a quarter clockwise):  d a
  //          d e f                                                e b
  //                                                               f c
  const struct {
    int orientation;
    const char* shown;
    int width;
  } cases[] = {
      {1, "abc/def", 3}, {2, "cba/fed", 3},    {3, "fed/cba", 3},    {4, "def/abc", 3},
      {5, "ad/be/cf", 2}, {6, "da/eb/fc", 2}, {7, "fc/eb/da", 2}, {8, "cf/be/ad", 2},
      {0, "abc/def", 3}, {9, "abc/def", 3},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(Shown(c.orientation, w, h), c.shown) << c.orientation;
    EXPECT_EQ(w, c.width) << c.orientation;
    EXPECT_EQ(h, 6 / c.width) << c.orientation;
  }
}

}  // namespace

// A photograph saved with 4:2:2 or 4:2:0 chroma (as many cameras write)
// comes out as libjpeg decodes it, to its right edge: the demos decode
// through the library's stb unit, with its mend to stb's 4:2:2 widening.
TEST(DemoPhotos, EveryChromaSamplingDecodesAsLibjpegDoes) {
  const dz_test::PictureDecoder decode = [](const std::vector<uint8_t>& file, int* width,
                                            int* height) {
    int channels = 0;
    unsigned char* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), width,
                                             height, &channels, 3);
    std::vector<uint8_t> rgb;
    if (p != nullptr) rgb.assign(p, p + static_cast<size_t>(*width) * *height * 3);
    stbi_image_free(p);
    return rgb;
  };
  EXPECT_EQ(dz_test::JpegSamplingDisagreement(decode, 3), "");
}

// The demos read a user's own photographs, PNM ones included: their stb unit
// keeps the PNM reader the library's readers leave out.
TEST(DemoPhotos, PnmPhotographsAreRead) {
  const char header[] = "P6\n2 1\n255\n";
  const uint8_t pixels[6] = {220, 30, 30, 128, 64, 0};
  std::vector<uint8_t> file(header, header + sizeof(header) - 1);
  file.insert(file.end(), pixels, pixels + 6);
  int width = 0, height = 0, channels = 0;
  unsigned char* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                           &height, &channels, 3);
  ASSERT_NE(p, nullptr) << stbi_failure_reason();
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6), std::vector<uint8_t>(pixels, pixels + 6));
  stbi_image_free(p);
}
