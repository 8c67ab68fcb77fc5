#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "color_convert/color_convert.h"
#include "color_convert/export_guard.h"
#include "du_zadero_color_convert.h"
#include "velrix_color_basic.h"
#include "velrix_yuv.h"

namespace {

std::vector<unsigned char> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

// Each kernel type with its channel counts (0 = whole 4:2:0 frame) and the
// fast-library entry it must match.
struct KernelCase {
  int type;
  int src_channels;
  int dst_channels;
  mvr_status (*kernel)(const FastImageMat*, const FastImageMat*);
};

const KernelCase kKernelCases[] = {
    {0, 4, 0, velrix_bgra_to_i420},      {1, 3, 0, velrix_bgr24_to_i420},
    {2, 4, 0, velrix_bgra_to_nv12},      {3, 3, 0, velrix_bgr24_to_nv12},
    {4, 4, 0, velrix_bgra_to_nv21},      {5, 3, 0, velrix_bgr24_to_nv21},
    {6, 0, 4, velrix_i420_to_bgra},      {7, 0, 3, velrix_i420_to_bgr24},
    {8, 0, 4, velrix_nv12_to_bgra},      {9, 0, 3, velrix_nv12_to_bgr24},
    {10, 0, 4, velrix_nv21_to_bgra},     {11, 0, 3, velrix_nv21_to_bgr24},
    {12, 4, 1, velrix_bgra_to_gray},     {13, 3, 4, velrix_c3_to_c4},
    {14, 4, 3, velrix_c4_to_c3},         {18, 3, 1, velrix_bgr24_to_gray},
    {24, 0, 4, velrix_nv21_to_rgba},     {25, 3, 4, velrix_c3_to_c4_swap_rb},
    {26, 4, 4, velrix_swap_rb_c4},       {27, 4, 4, velrix_swap_rb_c4},
    {28, 1, 3, velrix_gray_to_c3},       {29, 1, 4, velrix_gray_to_c4},
    {30, 0, 4, velrix_nv12_to_rgba},     {31, 0, 3, velrix_nv12_to_rgb24},
    {32, 4, 0, velrix_rgba_to_nv12},     {33, 3, 0, velrix_rgb24_to_nv12},
    {34, 4, 3, velrix_c4_to_c3_swap_rb}, {35, 4, 3, velrix_c4_to_c3_swap_rb},
    {36, 4, 1, velrix_rgba_to_gray},     {37, 3, 1, velrix_rgb24_to_gray},
    {38, 3, 3, velrix_swap_rb_c3},       {39, 3, 3, velrix_swap_rb_c3},
    {40, 0, 4, velrix_i420_to_rgba},     {41, 4, 0, velrix_rgba_to_i420},
    {42, 4, 0, velrix_rgba_to_nv21},
};

size_t Bytes(int channels, int w, int h) {
  return channels == 0 ? static_cast<size_t>(w) * h * 3 / 2 : static_cast<size_t>(w) * h * channels;
}

FastImageMat Mat(int channels, int w, int h, unsigned char* data) {
  if (channels == 0) return velrix_mat_u8(1, w, h * 3 / 2, w, data);
  return velrix_mat_u8(channels, w, h, 0, data);
}

TEST(ColorConvertTest, KernelTypesMatchTheFastLibrary) {
  const int w = 18, h = 6;
  for (const KernelCase& c : kKernelCases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    std::vector<unsigned char> src = RandomBytes(Bytes(c.src_channels, w, h), c.type);
    std::vector<unsigned char> ours(Bytes(c.dst_channels, w, h), 0xCD);
    std::vector<unsigned char> peer(ours.size(), 0xCD);
    ASSERT_EQ(du_zadero_color_convert(src.data(), ours.data(), w, h, c.type), 0);
    const FastImageMat in = Mat(c.src_channels, w, h, src.data());
    const FastImageMat out = Mat(c.dst_channels, w, h, peer.data());
    ASSERT_EQ(c.kernel(&in, &out), MVR_SUCCESS);
    EXPECT_EQ(ours, peer);
    // Where both sides have one layout the caller may pass one buffer: the
    // kernel then reads a copy of exactly the source's bytes.
    if (c.src_channels == c.dst_channels) {
      std::vector<unsigned char> same = src;
      ASSERT_EQ(du_zadero_color_convert(same.data(), same.data(), w, h, c.type), 0);
      EXPECT_EQ(same, peer);
    }
  }
}

size_t LayoutBytes(dovoradad::ColorLayout layout, int w, int h) {
  switch (layout) {
    case dovoradad::ColorLayout::kYuv420: return Bytes(0, w, h);
    case dovoradad::ColorLayout::kC3: return Bytes(3, w, h);
    case dovoradad::ColorLayout::kC4: return Bytes(4, w, h);
    default: return Bytes(1, w, h);
  }
}

// A caller short of memory puts the converted frame a few rows (or bytes)
// before or after its source in one buffer, or converts in place: every type
// must give what it gives into a separate buffer, not pixels overwritten
// before they were read (in place the source copy holds the source's bytes,
// however many the destination takes).
TEST(ColorConvertTest, OverlappingBuffersGiveTheSeparateResult) {
  const int w = 16, h = 8;
  const std::ptrdiff_t row = w * 4;
  for (int type = 0; type < dovoradad::kColorConvertTypeCount; ++type) {
    const dovoradad::ColorConvertEntry* entry = dovoradad::FindColorConvertEntry(type);
    ASSERT_NE(entry, nullptr);
    const std::vector<unsigned char> src = RandomBytes(LayoutBytes(entry->src, w, h), type);
    std::vector<unsigned char> separate(LayoutBytes(entry->dst, w, h), 0xCD);
    ASSERT_EQ(du_zadero_color_convert(src.data(), separate.data(), w, h, type), 0);
    for (const std::ptrdiff_t offset : {-2 * row, -row / 4, std::ptrdiff_t{-3}, std::ptrdiff_t{0},
                                        std::ptrdiff_t{3}, row / 4, 2 * row}) {
      SCOPED_TRACE("type " + std::to_string(type) + " destination at source + " +
                   std::to_string(offset));
      const std::ptrdiff_t margin = 2 * row;
      std::vector<unsigned char> arena(
          static_cast<size_t>(margin) * 2 + std::max(src.size(), separate.size()), 0xCD);
      unsigned char* at = arena.data() + margin;
      std::copy(src.begin(), src.end(), at);
      ASSERT_EQ(du_zadero_color_convert(at, at + offset, w, h, type), 0);
      EXPECT_TRUE(std::equal(separate.begin(), separate.end(), at + offset));
    }
  }
}

TEST(ColorConvertTest, LumaCopyAndGreyFill) {
  const int w = 4, h = 2;
  std::vector<unsigned char> frame = RandomBytes(w * h * 3 / 2, 1);
  for (int type : {15, 16, 17}) {
    std::vector<unsigned char> grey(w * h, 0);
    ASSERT_EQ(du_zadero_color_convert(frame.data(), grey.data(), w, h, type), 0);
    EXPECT_EQ(grey, std::vector<unsigned char>(frame.begin(), frame.begin() + w * h));
    // The same buffer on both sides: the luma is already where it belongs.
    std::vector<unsigned char> same = frame;
    EXPECT_EQ(du_zadero_color_convert(same.data(), same.data(), w, h, type), 0);
    EXPECT_EQ(same, frame);
  }
  const std::vector<unsigned char> grey = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int type : {19, 20, 21}) {
    std::vector<unsigned char> out(12, 0);
    ASSERT_EQ(du_zadero_color_convert(grey.data(), out.data(), w, h, type), 0);
    EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 128, 128, 128, 128}));
  }
}

TEST(ColorConvertTest, SemiPlanarChromaSplitsIntoPlanes) {
  // Luma 8 bytes, chroma pairs: NV21 V0 U0 V1 U1, NV12 U0 V0 U1 V1.
  const std::vector<unsigned char> nv21 = {1, 2, 3, 4, 5, 6, 7, 8, 20, 10, 21, 11};
  std::vector<unsigned char> out(12, 0);
  ASSERT_EQ(du_zadero_color_convert(nv21.data(), out.data(), 4, 2, 23), 0);
  EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21}));
  const std::vector<unsigned char> nv12 = {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 11, 21};
  ASSERT_EQ(du_zadero_color_convert(nv12.data(), out.data(), 4, 2, 22), 0);
  EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21}));
  // Larger frame: every U and V sample lands in its plane.
  const int w = 8, h = 4, n = w * h;
  std::vector<unsigned char> frame = RandomBytes(n * 3 / 2, 3);
  std::vector<unsigned char> planar(n * 3 / 2);
  ASSERT_EQ(dovoradad::SplitChromaToPlanar(frame.data(), planar.data(), w, h, 22), 0);
  for (int i = 0; i < n / 4; ++i) {
    EXPECT_EQ(planar[n + i], frame[n + 2 * i]);
    EXPECT_EQ(planar[n + n / 4 + i], frame[n + 2 * i + 1]);
  }
  // In place (one buffer for both) each type gives what it gives into a
  // buffer of its own.
  for (int type : {22, 23}) {
    std::vector<unsigned char> apart(n * 3 / 2), same = frame;
    ASSERT_EQ(du_zadero_color_convert(frame.data(), apart.data(), w, h, type), 0);
    ASSERT_EQ(du_zadero_color_convert(same.data(), same.data(), w, h, type), 0);
    EXPECT_EQ(same, apart) << "type " << type;
  }
}

// Each refusal has its code and a line that says why; a negative side is
// refused also where the other side is 0 and the byte counts come to 0.
TEST(ColorConvertTest, RefusesBadArguments) {
  std::vector<unsigned char> a(6 * 4 * 4, 7), b(6 * 4 * 4, 0);
  const struct {
    bool src, dst;
    int width, height, type, code;
    const char* logged;
  } cases[] = {
      {false, true, 4, 4, 6, -1, "du_zadero_color_convert: no source or destination"},
      {true, false, 4, 4, 6, -1, "du_zadero_color_convert: no source or destination"},
      {true, true, -2, 4, 12, -1, "size is invalid"},
      {true, true, -1, 0, 12, -1, "size is invalid"},
      {true, true, 0, -1, 12, -1, "size is invalid"},
      {true, true, 4, 4, 43, -4, "conversion type 43 refused"},
      {true, true, 4, 4, -1, -4, "conversion type -1 refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.logged) + ", " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    testing::internal::CaptureStdout();
    const int result = du_zadero_color_convert(c.src ? a.data() : nullptr, c.dst ? b.data() : nullptr,
                                               c.width, c.height, c.type);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.code);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](unsigned char v) { return v == 0; }));
  // Grey from BGRA has no chroma: odd sizes are fine.
  EXPECT_EQ(du_zadero_color_convert(a.data(), b.data(), 5, 3, 12), 0);
}

TEST(ColorConvertTest, SizesPastTheFrameLimitsAreRefused) {
  // A side past 100000 pixels, or either side's bytes past INT32_MAX, is
  // refused before any byte is touched. The one-side cases get buffers large
  // enough for the conversion, so a limit let through shows as a success;
  // the byte cases are far too large to convert at all.
  struct Case {
    int type, width, height;
  };
  const Case cases[] = {
      {12, -2, -2},         // both negative: their product is positive
      {12, 100001, 1},      // BGRA to grey, width one past the limit
      {12, 1, 100001},      // and height one past it
      {18, 100000, 7200},   // BGR source 2.16e9 bytes
      {13, 100000, 6000},   // BGR 1.8e9 bytes to BGRA 2.4e9 bytes
      {22, 100000, 20000},  // NV12 2e9 luma, 3e9 bytes with chroma
      {19, 100000, 20000},  // grey 2e9 bytes to a 3e9-byte 4:2:0 frame
  };
  std::vector<unsigned char> a(100001 * 4, 7), b(100001 * 4, 0);
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const int result = du_zadero_color_convert(a.data(), b.data(), c.width, c.height, c.type);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1) << "type " << c.type << " " << c.width << "x" << c.height;
    EXPECT_NE(log.find("size is invalid"), std::string::npos) << "type " << c.type;
  }
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](unsigned char v) { return v == 0; }));
}

TEST(ColorConvertTest, OddSizesOf420TypesAreRefusedWithTheMessage) {
  std::vector<unsigned char> a(6 * 6 * 4, 7), b(6 * 6 * 4, 0);
  const std::vector<int> types = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 15, 16, 17,
                                  19, 20, 21, 22, 23, 24, 30, 31, 32, 33, 40, 41, 42};
  for (int type : types) {
    for (auto [w, h] : {std::pair{5, 4}, std::pair{4, 5}}) {
      testing::internal::CaptureStdout();
      const int result = du_zadero_color_convert(a.data(), b.data(), w, h, type);
      const std::string log = testing::internal::GetCapturedStdout();
      EXPECT_EQ(result, -1) << "type " << type;
      EXPECT_NE(log.find("do not support odd width or odd height NV21/NV12/YUV cvtcolor"),
                std::string::npos)
          << "type " << type;
    }
  }
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](unsigned char v) { return v == 0; }));
}

TEST(ColorConvertTest, RoundTripThroughNv21StaysClose) {
  // Flat colour survives BGRA -> NV21 -> BGRA within rounding of the weights.
  const int w = 16, h = 8;
  std::vector<unsigned char> bgra(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    bgra[4 * i] = 40, bgra[4 * i + 1] = 120, bgra[4 * i + 2] = 200, bgra[4 * i + 3] = 255;
  }
  std::vector<unsigned char> nv21(w * h * 3 / 2), back(w * h * 4);
  ASSERT_EQ(du_zadero_color_convert(bgra.data(), nv21.data(), w, h, GX_BGRA_NV21), 0);
  ASSERT_EQ(du_zadero_color_convert(nv21.data(), back.data(), w, h, GX_NV21_BGRA), 0);
  for (int i = 0; i < w * h * 4; ++i) EXPECT_NEAR(back[i], bgra[i], 4) << i;
}

}  // namespace

namespace {

TEST(ExportGuardTest, ExceptionsBecomeLoggedFailures) {
  testing::internal::CaptureStdout();
  const int a = dovoradad::RunExportGuarded("op_a", []() -> int {
    throw std::runtime_error("boom");
  });
  const int b = dovoradad::RunExportGuarded("op_b", []() -> int { throw 3; });
  const int c = dovoradad::RunExportGuarded("op_d", []() -> int {
    throw dovoradad::GXException("gl object lost");
  });
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(a, -4);
  EXPECT_EQ(b, -4);
  EXPECT_NE(log.find("std exception: boom, while: op_a"), std::string::npos);
  EXPECT_NE(log.find("unknown exception while: op_b"), std::string::npos);
  EXPECT_EQ(c, -4);
  EXPECT_NE(log.find("GXException: gl object lost, while: op_d"), std::string::npos);
  EXPECT_EQ(dovoradad::RunExportGuarded("op_c", [] { return 7; }), 7);
}

}  // namespace
