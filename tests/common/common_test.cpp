#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dz/assert.h"
#include "dz/image_bytes.h"
#include "dz/saturate.h"
#include "dz/simd.h"

namespace {

// Kept out of line and volatile so the compiler cannot fold the expressions.
// (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: the last term is lost when the product is
// rounded to float first, kept by a fused multiply-add.
volatile float g_a = 1.0f + 0x1p-12f, g_b = 1.0f + 0x1p-12f, g_c = -(1.0f + 0x1p-11f);

// The build rounds products and sums separately: a*b+c must not be contracted,
// while an explicit fma keeps the exact product.
TEST(BuildFlags, NoFloatContraction) {
  const float a = g_a, b = g_b, c = g_c;
  const float unfused = a * b + c;
  EXPECT_EQ(unfused, 0.0f);
  EXPECT_EQ(std::fma(a, b, c), 0x1p-24f);
}

TEST(BuildFlags, VectorMultiplyAddRoundsAsWritten) {
  float32x4_t a = vdupq_n_f32(g_a), b = vdupq_n_f32(g_b), c = vdupq_n_f32(g_c);
  EXPECT_EQ(vgetq_lane_f32(vaddq_f32(c, vmulq_f32(a, b)), 0), 0.0f);
  EXPECT_EQ(vgetq_lane_f32(vfmaq_f32(c, a, b), 0), 0x1p-24f);
}

TEST(Saturate, FloatToInt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(dz::saturate_f32_to_i32(nan), 0);
  EXPECT_EQ(dz::saturate_f32_to_i32(3e9f), INT_MAX);
  EXPECT_EQ(dz::saturate_f32_to_i32(-3e9f), INT_MIN);
  EXPECT_EQ(dz::saturate_f32_to_i32(-2.9f), -2);
  EXPECT_EQ(dz::saturate_f32_to_i32(std::numeric_limits<float>::infinity()), INT_MAX);
  EXPECT_EQ(dz::saturate_f32_to_u32(-1.0f), 0u);
  EXPECT_EQ(dz::saturate_f64_to_i32(-2147483648.5), INT_MIN);
  EXPECT_EQ(dz::saturate_i32_to_u8(300), 255);
  EXPECT_EQ(dz::saturate_i32_to_u8(-3), 0);
}

// A header declaring more pixels than the bytes can hold is refused before
// any decoder allocates for them.
TEST(ImageBytes, HeadersAgainstTheirBytes) {
  // A 70-byte BMP of 2 x 2 pixels at 24 bits (rows of 8 bytes) from offset 54.
  unsigned char bmp[70] = {'B', 'M'};
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[28] = 24;
  unsigned char pgm[20] = {'P', '5'};
  unsigned char other[64] = {'G', 'I', 'F', '8'};
  const struct {
    const unsigned char* data;
    size_t size;
    int width, height;
    bool ok;
  } cases[] = {
      {bmp, 70, 2, 2, true},        {bmp, 70, 2, 3, false},  // 54 + 16 + 6 > 70
      {bmp, 70, 23000, 23000, false}, {bmp, 62, 2, 2, false},
      {pgm, 20, 4, 5, true},        {pgm, 20, 5, 5, false},
      {other, 64, 2048, 1024, true}, {other, 64, 2048, 1025, false},
      {nullptr, 0, 1, 1, false},    {other, 64, 0, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dz::ImageBytesHoldPixels(c.data, c.size, c.width, c.height), c.ok)
        << c.size << " bytes, " << c.width << " x " << c.height;
  // Bit-field BMPs are plain rows too; run-length ones fall to the ratio.
  bmp[30] = 3;
  EXPECT_FALSE(dz::ImageBytesHoldPixels(bmp, 70, 2, 3));
  bmp[30] = 1;
  EXPECT_TRUE(dz::ImageBytesHoldPixels(bmp, 70, 2, 3));
}

// A PNG chunk stating more data than the file has left (before IEND) is
// refused; a missing CRC at the end and bytes after IEND are not asked for.
TEST(ImageBytes, PngChunksAgainstTheirBytes) {
  // Signature, a 13-byte IHDR, a 2-byte IDAT, IEND: 8 + 25 + 14 + 12 bytes.
  unsigned char png[64] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                           'I',  'H', 'D', 'R'};
  const unsigned char idat[8] = {0, 0, 0, 2, 'I', 'D', 'A', 'T'};
  const unsigned char iend[8] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
  std::memcpy(png + 33, idat, 8);
  std::memcpy(png + 47, iend, 8);
  const struct {
    size_t size;
    int idatLengthByte;  // byte 33, the high byte of the IDAT length
    bool ok;
  } cases[] = {
      {59, 0, true},     // whole file
      {55, 0, true},     // IEND's CRC missing
      {64, 0, true},     // bytes after IEND
      {47, 0, true},     // ends after IDAT: the decoder's own error, no allocation
      {42, 0, false},    // IDAT's data cut short
      {59, 0x40, false},  // IDAT states 1 GiB in a 59-byte file
  };
  for (const auto& c : cases) {
    png[33] = static_cast<unsigned char>(c.idatLengthByte);
    EXPECT_EQ(dz::ImageBytesHoldPixels(png, c.size, 2, 2), c.ok) << c.size << " bytes";
  }
}

// A Huffman table of more than 256 codes is refused wherever the decoder
// would meet it: after fill or stray bytes, after a scan's entropy-coded data. Bytes
// that only look like one (inside a comment, after the end of the image) and
// tables the decoder refuses first are left to the decoder.
TEST(ImageBytes, JpegHuffmanTablesAgainstTheirCodes) {
  using B = std::vector<unsigned char>;
  const auto table = [](unsigned classAndSlot, unsigned codes) {
    B t = {0xFF, 0xC4, static_cast<unsigned char>((19 + codes) >> 8),
           static_cast<unsigned char>(19 + codes), static_cast<unsigned char>(classAndSlot)};
    for (int i = 0; i < 16; ++i) {
      const unsigned n = codes > 255 ? 255 : codes;
      t.push_back(static_cast<unsigned char>(n));
      codes -= n;
    }
    t.resize(t.size() + 300, 0x11);  // the values, and more
    return t;
  };
  const auto join = [](std::initializer_list<B> parts, size_t fill = 0) {
    B all(fill, 0xFF);
    all.insert(all.end(), {0xFF, 0xD8});
    for (const B& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const B eoi = {0xFF, 0xD9}, stray = {0x00, 0x13, 0xFF, 0xFF};
  const B comment = {0xFF, 0xFE, 0x00, 0x08, 0xFF, 0xC4, 0x00, 0xFF, 0xFF, 0xFF};
  const B scan = {0xFF, 0xDA, 0x00, 0x03, 0x01, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56};
  const struct {
    B bytes;
    bool ok;
  } cases[] = {
      {join({table(0x00, 256), eoi}), true},
      {join({table(0x13, 257), eoi}), false},
      {join({table(0x13, 257), eoi}, 3), false},  // fill bytes before the start
      {join({stray, table(0x01, 300)}), false},
      {join({scan, table(0x10, 257)}), false},
      {join({comment, eoi}), true},
      {join({eoi, table(0x00, 4000)}), true},
      {join({table(0x24, 4000)}), true},  // no such class: the decoder refuses it
      {B{0xFF, 0xD8, 0xFF, 0xC4, 0x00}, true},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(dz::JpegHuffmanTablesFit(cases[i].bytes.data(), cases[i].bytes.size()), cases[i].ok)
        << "case " << i;
}

// A TGA header (18 bytes) with run-length packets: at most 128 pixels in two
// bytes. A 20-byte file can hold 20 x 64 pixels, not a million.
TEST(ImageBytes, TgaRunsAgainstTheirBytes) {
  unsigned char tga[20] = {0, 0, 10};  // no id, no colour map, run-length true colour
  tga[18] = 0xFF;                        // one packet: 128 copies of the next pixel
  const struct {
    int width, height;
    bool ok;
  } cases[] = {{128, 1, true}, {32, 40, true}, {1000, 1000, false}, {1281, 1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(dz::ImageBytesHoldPixels(tga, sizeof(tga), c.width, c.height), c.ok) << c.width;
  // Other formats keep the general bound: the same bytes behind a JPEG start.
  tga[0] = 0xFF;
  tga[1] = 0xD8;
  EXPECT_TRUE(dz::ImageBytesHoldPixels(tga, sizeof(tga), 1000, 100));
}

TEST(SimdShim, MissingIntrinsics) {
  const float in[4] = {2.5f, -2.5f, 3.5f, std::numeric_limits<float>::quiet_NaN()};
  float32x4_t v = vld1q_f32(in);
  int32_t n[4], a[4];
  vst1q_s32(n, vcvtnq_s32_f32(v));
  vst1q_s32(a, vcvtaq_s32_f32(v));
  EXPECT_EQ(n[0], 2);
  EXPECT_EQ(n[1], -2);
  EXPECT_EQ(n[2], 4);
  EXPECT_EQ(n[3], 0);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], -3);
  EXPECT_EQ(a[2], 4);
  EXPECT_EQ(a[3], 0);
  float r[4];
  vst1q_f32(r, vrndaq_f32(v));
  EXPECT_EQ(r[0], 3.0f);
  EXPECT_EQ(r[1], -3.0f);
  vst1q_f32(r, vdivq_f32(vdupq_n_f32(1.0f), vdupq_n_f32(3.0f)));
  EXPECT_EQ(r[2], 1.0f / 3.0f);
  vst1q_f32(r, vsqrtq_f32(vdupq_n_f32(2.0f)));
  EXPECT_EQ(r[1], std::sqrt(2.0f));
  // Saturating conversion that SIMDe provides natively must follow Arm too.
  const float big[4] = {3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN(), -1.5f};
  vst1q_s32(n, vcvtq_s32_f32(vld1q_f32(big)));
  EXPECT_EQ(n[0], INT_MAX);
  EXPECT_EQ(n[1], INT_MIN);
  EXPECT_EQ(n[2], 0);
  EXPECT_EQ(n[3], -1);
}

TEST(SimdShim, ArmReciprocalEstimate) {
  EXPECT_EQ(dz::frecpe_f32(1.0f), 0.998046875f);
  EXPECT_EQ(dz::frecpe_f32(2.0f), 0.4990234375f);
  EXPECT_EQ(dz::frecpe_f32(-4.0f), -0.24951171875f);
  EXPECT_EQ(dz::frecpe_f32(3.0f), 0.3330078125f);
  EXPECT_TRUE(std::isinf(dz::frecpe_f32(0.0f)));
  EXPECT_EQ(dz::frecpe_f32(std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(Assertions, PrintAndThrow) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(DZ_CHECK(1 + 1 == 3), std::invalid_argument);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WARNING ["), std::string::npos);
  EXPECT_NE(err.find("]: Assert failed: 1 + 1 == 3\n"), std::string::npos);
  EXPECT_NO_THROW(DZ_CHECK(true));
}

TEST(AssertionsDeathTest, AbortNamesTheCase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(DZ_ASSERT(!"unsupported case"), "Assert failed: !\"unsupported case\"");
}

}  // namespace
