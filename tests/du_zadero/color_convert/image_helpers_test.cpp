#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "color_convert/color_convert.h"
#include "du_zadero_color_convert.h"

namespace {

using dovoradad::ConvertBufferToBGR;
using dovoradad::ConvertBufferToRGBA;
using dovoradad::PackImageRows;

std::vector<unsigned char> Ramp(size_t n) {
  std::vector<unsigned char> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

TEST(PackImageRowsTest, PacksPaddedRowsAndPassesTightOnes) {
  std::vector<unsigned char> padded = Ramp(32 * 3);
  unsigned char* out = nullptr;
  ASSERT_EQ(PackImageRows(padded.data(), 5, 10, 3, 32, &out), 0);
  ASSERT_NE(out, padded.data());
  std::unique_ptr<unsigned char[]> owned(out);
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 30; ++i) EXPECT_EQ(out[r * 30 + i], padded[r * 32 + i]);
  }
  ASSERT_EQ(PackImageRows(padded.data(), 5, 10, 3, 30, &out), 0);
  EXPECT_EQ(out, padded.data());

  // 4:2:0 frames carry half as many chroma rows again.
  std::vector<unsigned char> nv21 = Ramp(6 * 6);
  ASSERT_EQ(PackImageRows(nv21.data(), 3, 4, 4, 6, &out), 0);
  std::unique_ptr<unsigned char[]> owned_nv21(out);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(out[r * 4 + 3], nv21[r * 6 + 3]);
}

TEST(PackImageRowsTest, PadsI420ChromaRowsAtHalfTheStride) {
  // 4 x 2 I420 at stride 6: luma rows at 0 and 6, then one U row of 2 bytes
  // at 12 and one V row at 15, each half a stride long.
  std::vector<unsigned char> i420 = Ramp(18);
  unsigned char* out = nullptr;
  ASSERT_EQ(PackImageRows(i420.data(), 1, 4, 2, 6, &out), 0);
  std::unique_ptr<unsigned char[]> owned(out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 12),
            (std::vector<unsigned char>{0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 15, 16}));

  const std::vector<unsigned char> packed(out, out + 12);
  std::vector<unsigned char> expected(4 * 2 * 3);
  ASSERT_EQ(du_zadero_color_convert(packed.data(), expected.data(), 4, 2, GX_YUV420P_BGR), 0);
  unsigned char* bgr = nullptr;
  ASSERT_EQ(ConvertBufferToBGR(i420.data(), 1, 4, 2, 6, &bgr), 0);
  std::unique_ptr<unsigned char[]> owned_bgr(bgr);
  EXPECT_EQ(std::vector<unsigned char>(bgr, bgr + expected.size()), expected);
}

TEST(PackImageRowsTest, RefusesBadRows) {
  std::vector<unsigned char> buf(256);
  unsigned char* out = nullptr;
  EXPECT_EQ(PackImageRows(nullptr, 0, 4, 4, 4, &out), -1);
  EXPECT_EQ(PackImageRows(buf.data(), 0, 0, 4, 4, &out), -1);
  EXPECT_EQ(PackImageRows(buf.data(), 0, 4, -1, 4, &out), -1);
  EXPECT_EQ(PackImageRows(buf.data(), 5, 10, 2, 29, &out), -1);  // BGR rows of 30 bytes
  EXPECT_EQ(PackImageRows(buf.data(), 4, 10, 2, 39, &out), -1);
  // Float rows are four bytes a pixel: a grey-sized stride would be overread.
  EXPECT_EQ(PackImageRows(buf.data(), 8, 10, 2, 20, &out), -1);
}

// The caller's frame is read, never turned in place: callers that had to
// copy it first copied whole strides past the end of their last row.
TEST(ConvertBufferToRGBATest, TightBgraLeavesTheCallerBuffer) {
  std::vector<unsigned char> bgra = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<unsigned char> before = bgra;
  unsigned char* out = nullptr;
  ASSERT_EQ(ConvertBufferToRGBA(bgra.data(), 4, 2, 1, 8, &out), 0);
  ASSERT_NE(out, bgra.data());
  std::unique_ptr<unsigned char[]> owned(out);
  EXPECT_EQ(bgra, before);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 8),
            (std::vector<unsigned char>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(ConvertBufferToRGBATest, PaddedBgraLeavesTheCallerBuffer) {
  std::vector<unsigned char> bgra = {1, 2, 3, 4, 5, 6, 7, 8, 99, 99};
  const std::vector<unsigned char> before = bgra;
  unsigned char* out = nullptr;
  ASSERT_EQ(ConvertBufferToRGBA(bgra.data(), 4, 2, 1, 10, &out), 0);
  std::unique_ptr<unsigned char[]> owned(out);
  EXPECT_EQ(bgra, before);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 8),
            (std::vector<unsigned char>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(ConvertBufferToRGBATest, EachFormatMatchesItsConversion) {
  const int w = 4, h = 2;
  struct Case {
    int format;
    int bpp;
    int type;
  };
  // Grey spreads into the colour channels, so either order of B and R fits.
  for (const Case& c : {Case{0, 1, GX_GRAY_BGRA}, Case{1, 1, GX_YUV420P_RGBA},
                        Case{2, 1, GX_NV12_RGBA}, Case{3, 1, GX_NV21_RGBA},
                        Case{5, 3, GX_BGR_RGBA}, Case{7, 3, GX_BGR_BGRA}}) {
    SCOPED_TRACE(c.format);
    const bool yuv = c.format >= 1 && c.format <= 3;
    const size_t bytes = yuv ? w * h * 3 / 2 : w * h * c.bpp;
    std::vector<unsigned char> in = Ramp(bytes);
    // A reddish 4:2:0 frame (U 60, V 200 in each format's order), so a
    // red-blue swap shows: every pixel's red must then stay above its blue.
    if (yuv) {
      for (size_t i = w * h; i < bytes; ++i) {
        const bool first_half = i < w * h + w * h / 4;
        const bool even = (i - w * h) % 2 == 0;
        const bool is_u = c.format == 1 ? first_half : (c.format == 2) == even;
        in[i] = is_u ? 60 : 200;
      }
    }
    std::vector<unsigned char> expected(w * h * 4);
    ASSERT_EQ(du_zadero_color_convert(in.data(), expected.data(), w, h, c.type), 0);
    unsigned char* out = nullptr;
    ASSERT_EQ(ConvertBufferToRGBA(in.data(), c.format, w, h, w * c.bpp, &out), 0);
    std::unique_ptr<unsigned char[]> owned(out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + w * h * 4), expected);
    for (int i = 0; yuv && i < w * h; ++i) EXPECT_GT(out[4 * i], out[4 * i + 2] + 50) << i;
  }
  // RGBA rows already are the result: tight ones come back as they are.
  std::vector<unsigned char> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char* same = nullptr;
  ASSERT_EQ(ConvertBufferToRGBA(rgba.data(), 6, 2, 1, 8, &same), 0);
  EXPECT_EQ(same, rgba.data());
  EXPECT_EQ(rgba, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
  unsigned char* out = nullptr;
  std::vector<unsigned char> f(64);
  EXPECT_EQ(ConvertBufferToRGBA(f.data(), 8, 4, 1, 16, &out), -1);
}

TEST(ConvertBufferToBGRTest, EachPackedFormatLandsInBgrOrder) {
  struct Case {
    int format;
    std::vector<unsigned char> in, bgr;
  };
  const Case cases[] = {
      {0, {10, 200}, {10, 10, 10, 200, 200, 200}},
      {4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}},
      {6, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 7, 6, 5}},
      {7, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    unsigned char* out = nullptr;
    const int stride = static_cast<int>(c.in.size());  // one row of two pixels
    ASSERT_EQ(ConvertBufferToBGR(c.in.data(), c.format, 2, 1, stride, &out), 0);
    std::unique_ptr<unsigned char[]> owned(out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 6), c.bgr);
  }
}

TEST(ConvertBufferToBGRTest, FramesPastTheLimitAreRefusedEvenWhenPassedThrough) {
  // 50000 x 20000 is 1e9 pixels: within the limit as grey, past it as
  // colour. 50000 x 12000 (6e8 pixels) fits as BGR and passes it as RGBA:
  // each helper counts its own copy's bytes. The formats that need no
  // conversion would otherwise hand the caller's buffer straight back.
  std::vector<unsigned char> small(64, 0);
  const struct {
    bool rgba;
    int format, height, stride;
  } cases[] = {{false, 5, 20000, 150000}, {true, 6, 20000, 200000}, {true, 6, 12000, 200000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " x " + std::to_string(c.height));
    unsigned char* out = nullptr;
    EXPECT_EQ((c.rgba ? ConvertBufferToRGBA : ConvertBufferToBGR)(small.data(), c.format, 50000,
                                                                  c.height, c.stride, &out),
              -1);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(ConvertBufferToBGRTest, ConvertsOrPassesThrough) {
  unsigned char* out = nullptr;
  EXPECT_EQ(ConvertBufferToBGR(nullptr, 5, 4, 4, 12, &out), -1);
  std::vector<unsigned char> bgr = Ramp(12 * 2);
  ASSERT_EQ(ConvertBufferToBGR(bgr.data(), 5, 4, 2, 12, &out), 0);
  EXPECT_EQ(out, bgr.data());

  std::vector<unsigned char> nv21 = Ramp(8 * 4 * 3 / 2);
  std::vector<unsigned char> expected(8 * 4 * 3);
  ASSERT_EQ(du_zadero_color_convert(nv21.data(), expected.data(), 8, 4, GX_NV21_BGR), 0);
  ASSERT_EQ(ConvertBufferToBGR(nv21.data(), 3, 8, 4, 8, &out), 0);
  std::unique_ptr<unsigned char[]> owned(out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + expected.size()), expected);
  // An odd 4:2:0 frame passes the conversion's refusal on, with no buffer.
  unsigned char* none = nullptr;
  EXPECT_EQ(ConvertBufferToBGR(nv21.data(), 3, 7, 4, 7, &none), -1);
  EXPECT_EQ(none, nullptr);
  // Float rows have no BGR conversion: bad input, as for the RGBA helper.
  std::vector<unsigned char> f(64);
  EXPECT_EQ(ConvertBufferToBGR(f.data(), 8, 4, 1, 16, &none), -1);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
