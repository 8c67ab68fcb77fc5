// Colour conversions of the portable engine: luma, grey expansion, channel
// order, 4:2:0 re-packing, packed 4:2:2 and BGR(A) <-> 4:2:0.
#include <gtest/gtest.h>

#include "internal_cpu/internal_funcs.h"
#include "test_images.h"

namespace sdk_cv {
namespace {

using itest::Ctx;
using itest::Get;
using itest::Image;
using itest::ImageOf;
using Bytes = std::vector<uint8_t>;

Bytes Convert(void (*fn)(const IMat&, IMat&, const Context&), const IMat& in, PixelFormat to) {
  IMat out = Image(in.Rows(), in.Cols(), to);
  fn(in, out, Ctx());
  return Get(out);
}

TEST(PortableCvtColor, LumaByTheWeightTable) {
  IMat rgb = ImageOf<uint8_t>(1, 6, PIX_FMT_RGB24,
                              {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_rgb24_to_gray8, rgb, PIX_FMT_GRAY8),
            (Bytes{76, 150, 29, 255, 0, 128}));
  IMat bgr = ImageOf<uint8_t>(1, 1, PIX_FMT_BGR24, {0, 0, 255});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgr24_to_gray8, bgr, PIX_FMT_GRAY8), (Bytes{76}));
  IMat rgba = ImageOf<uint8_t>(1, 2, PIX_FMT_RGBA, {10, 20, 30, 0, 10, 20, 30, 255});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_rgba_to_gray8, rgba, PIX_FMT_GRAY8), (Bytes{18, 18}));
  IMat bgra = ImageOf<uint8_t>(1, 1, PIX_FMT_BGRA, {30, 20, 10, 7});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgra_to_gray8, bgra, PIX_FMT_GRAY8), (Bytes{18}));
}

// Every byte value of each channel alone, and grey, against the BT.601 sum in
// 14-bit fixed point rounded to nearest.
TEST(PortableCvtColor, LumaOfEveryChannelValue) {
  IMat rgb = Image(4, 256, PIX_FMT_RGB24);
  uint8_t* p = rgb.ImageData(0);
  std::memset(p, 0, itest::ImageBytes(rgb));
  for (int v = 0; v < 256; ++v) {
    p[3 * v] = static_cast<uint8_t>(v);                    // red alone
    p[3 * (256 + v) + 1] = static_cast<uint8_t>(v);        // green alone
    p[3 * (512 + v) + 2] = static_cast<uint8_t>(v);        // blue alone
    std::memset(p + 3 * (768 + v), v, 3);                  // grey
  }
  const Bytes got = Convert(internal_cpu_cvt_color_rgb24_to_gray8, rgb, PIX_FMT_GRAY8);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(got[v], (4899 * v + 8192) >> 14) << "red " << v;
    EXPECT_EQ(got[256 + v], (9617 * v + 8192) >> 14) << "green " << v;
    EXPECT_EQ(got[512 + v], (1868 * v + 8192) >> 14) << "blue " << v;
    EXPECT_EQ(got[768 + v], v) << "grey " << v;
  }
}

TEST(PortableCvtColor, GreyExpansionAndChannelOrder) {
  IMat g = ImageOf<uint8_t>(1, 1, PIX_FMT_GRAY8, {200});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_gray8_to_bgra, g, PIX_FMT_BGRA),
            (Bytes{200, 200, 200, 255}));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_gray8_to_bgr24, g, PIX_FMT_BGR24),
            (Bytes{200, 200, 200}));
  IMat bgr = ImageOf<uint8_t>(1, 1, PIX_FMT_BGR24, {1, 2, 3});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgr24_to_rgba, bgr, PIX_FMT_RGBA), (Bytes{3, 2, 1, 255}));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgr24_to_rgb24, bgr, PIX_FMT_RGB24), (Bytes{3, 2, 1}));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgr24_to_bgra, bgr, PIX_FMT_BGRA), (Bytes{1, 2, 3, 255}));
  IMat rgba = ImageOf<uint8_t>(1, 1, PIX_FMT_RGBA, {1, 2, 3, 4});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_rgba_to_bgr24, rgba, PIX_FMT_BGR24), (Bytes{3, 2, 1}));
  IMat bgra = ImageOf<uint8_t>(1, 1, PIX_FMT_BGRA, {1, 2, 3, 4});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgra_to_bgr24, bgra, PIX_FMT_BGR24), (Bytes{1, 2, 3}));
  IMat rgb = ImageOf<uint8_t>(1, 1, PIX_FMT_RGB24, {1, 2, 3});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_rgb24_to_bgr24, rgb, PIX_FMT_BGR24), (Bytes{3, 2, 1}));
}

TEST(PortableCvtColor, GreyInAndOutOf420) {
  IMat g = ImageOf<uint8_t>(2, 4, PIX_FMT_GRAY8, {1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes want{1, 2, 3, 4, 5, 6, 7, 8, 128, 128, 128, 128};
  for (PixelFormat f : {PIX_FMT_NV12, PIX_FMT_NV21, PIX_FMT_YUV420P}) {
    IMat yuv = Image(2, 4, f);
    internal_cpu_cvt_color_gray8_to_yuv420(g, yuv, Ctx());
    EXPECT_EQ(Get(yuv), want);
    EXPECT_EQ(Convert(internal_cpu_cvt_color_yuv420_to_gray8, yuv, PIX_FMT_GRAY8), Get(g));
  }
}

TEST(PortableCvtColor, ChromaRepacking) {
  const Bytes luma{1, 2, 3, 4, 5, 6, 7, 8};
  auto with = [&](const Bytes& chroma) {
    Bytes b = luma;
    b.insert(b.end(), chroma.begin(), chroma.end());
    return b;
  };
  // U0 = 10, V0 = 20, U1 = 11, V1 = 21.
  IMat nv12 = ImageOf(2, 4, PIX_FMT_NV12, with({10, 20, 11, 21}));
  IMat nv21 = ImageOf(2, 4, PIX_FMT_NV21, with({20, 10, 21, 11}));
  const Bytes i420 = with({10, 11, 20, 21});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuv420sp_to_yuv420p, nv12, PIX_FMT_YUV420P), i420);
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuv420sp_to_yuv420p, nv21, PIX_FMT_YUV420P), i420);
  IMat p = ImageOf(2, 4, PIX_FMT_YUV420P, i420);
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuv420p_to_yuv420sp, p, PIX_FMT_NV21), Get(nv21));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuv420p_to_yuv420sp, p, PIX_FMT_NV12), Get(nv12));
  // NV12 -> NV21 -> NV12.
  IMat mid = Image(2, 4, PIX_FMT_NV21), back = Image(2, 4, PIX_FMT_NV12);
  internal_cpu_cvt_color_swap_uv_yuv420sp(nv12, mid, Ctx());
  EXPECT_EQ(Get(mid), Get(nv21));
  internal_cpu_cvt_color_swap_uv_yuv420sp(mid, back, Ctx());
  EXPECT_EQ(Get(back), Get(nv12));
}

TEST(PortableCvtColor, Packed422) {
  IMat yuyv = ImageOf<uint8_t>(1, 2, PIX_FMT_YUYV, {16, 128, 235, 128});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuyv_to_bgr24, yuyv, PIX_FMT_BGR24),
            (Bytes{0, 0, 0, 254, 254, 254}));
  IMat uyvy = ImageOf<uint8_t>(1, 2, PIX_FMT_UYVY, {128, 16, 128, 235});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_uyvy_to_bgr24, uyvy, PIX_FMT_BGR24),
            (Bytes{0, 0, 0, 254, 254, 254}));
  IMat mid = ImageOf<uint8_t>(1, 2, PIX_FMT_YUYV, {128, 128, 128, 128});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuyv_to_bgr24, mid, PIX_FMT_BGR24), Bytes(6, 130));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_uyvy_to_gray8, uyvy, PIX_FMT_GRAY8), (Bytes{16, 235}));

  // 3 x 3: one run of nine pixels; the ninth has no pair and keeps its bytes.
  Bytes raw(18);
  for (int k = 0; k < 18; ++k) raw[k] = static_cast<uint8_t>(100 + k);
  IMat odd = ImageOf(3, 3, PIX_FMT_YUYV, raw);
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuyv_to_gray8, odd, PIX_FMT_GRAY8),
            (Bytes{100, 102, 104, 106, 108, 110, 112, 114, 116}));
  IMat bgr = Image(3, 3, PIX_FMT_BGR24);
  std::memset(bgr.ImageData(0), 0x5A, 27);
  internal_cpu_cvt_color_yuyv_to_bgr24(odd, bgr, Ctx());
  const Bytes got = Get(bgr);
  EXPECT_EQ(Bytes(got.begin() + 24, got.end()), Bytes(3, 0x5A));
}

// Chroma far from neutral on both sides: U and V each move their own
// channels with their own signs, and the clamp keeps 255 and 0 at the ends.
// Expected bytes: B = 1.164 (Y - 16) + 2.018 (U - 128), G = 1.164 (Y - 16) -
// 0.391 (U - 128) - 0.813 (V - 128), R = 1.164 (Y - 16) + 1.596 (V - 128),
// truncated and clamped, worked out by hand.
TEST(PortableCvtColor, Packed422StrongChromaInBothByteOrders) {
  const Bytes expected = {255, 156, 0, 196, 86, 0, 134, 159, 255, 0, 0, 99};
  IMat yuyv = ImageOf<uint8_t>(1, 4, PIX_FMT_YUYV, {120, 200, 60, 50, 180, 100, 30, 180});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_yuyv_to_bgr24, yuyv, PIX_FMT_BGR24), expected);
  IMat uyvy = ImageOf<uint8_t>(1, 4, PIX_FMT_UYVY, {200, 120, 50, 60, 100, 180, 180, 30});
  EXPECT_EQ(Convert(internal_cpu_cvt_color_uyvy_to_bgr24, uyvy, PIX_FMT_BGR24), expected);
}

TEST(PortableCvtColor, BgrToYuvWhiteBlackAndSaturatedRed) {
  IMat white_rows = ImageOf(2, 4, PIX_FMT_BGR24, Bytes(24, 255));
  const Bytes p = Convert(internal_cpu_cvt_color_bgr24_to_yuv420p, white_rows, PIX_FMT_YUV420P);
  EXPECT_EQ(p, (Bytes{254, 254, 254, 254, 254, 254, 254, 254, 128, 128, 127, 127}));
  const Bytes nv = Convert(internal_cpu_cvt_color_bgr24_to_nv12, white_rows, PIX_FMT_NV12);
  EXPECT_EQ(Bytes(nv.begin() + 8, nv.end()), (Bytes{128, 127, 128, 127}));
  IMat black = ImageOf(2, 4, PIX_FMT_BGR24, Bytes(24, 0));
  const Bytes k21 = Convert(internal_cpu_cvt_color_bgr24_to_nv21, black, PIX_FMT_NV21);
  EXPECT_EQ(k21, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 128, 128}));

  // Pure red: V is 284 before narrowing and must saturate, not wrap to 28.
  Bytes red;
  for (int k = 0; k < 8; ++k) red.insert(red.end(), {0, 0, 255, 255});
  IMat bgra = ImageOf(2, 4, PIX_FMT_BGRA, red);
  const Bytes n12 = Convert(internal_cpu_cvt_color_bgra_to_nv12, bgra, PIX_FMT_NV12);
  EXPECT_EQ(n12[0], 76);
  EXPECT_EQ(n12[8], 90);
  EXPECT_EQ(n12[9], 255);
}

TEST(PortableCvtColor, BgraDriversAgreeWithTheBgrDrivers) {
  IMat bgra = Image(6, 8, PIX_FMT_BGRA), bgr = Image(6, 8, PIX_FMT_BGR24);
  itest::Randomize(bgra, 21, 0);
  for (int k = 0; k < 48; ++k) std::memcpy(bgr.ImageData(0) + 3 * k, bgra.ImageData(0) + 4 * k, 3);
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgra_to_yuv420p, bgra, PIX_FMT_YUV420P),
            Convert(internal_cpu_cvt_color_bgr24_to_yuv420p, bgr, PIX_FMT_YUV420P));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgra_to_nv12, bgra, PIX_FMT_NV12),
            Convert(internal_cpu_cvt_color_bgr24_to_nv12, bgr, PIX_FMT_NV12));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_bgra_to_nv21, bgra, PIX_FMT_NV21),
            Convert(internal_cpu_cvt_color_bgr24_to_nv21, bgr, PIX_FMT_NV21));

  IMat yuv = Image(6, 8, PIX_FMT_YUV420P);
  itest::Randomize(yuv, 22, 0);
  const Bytes four = Convert(internal_cpu_cvt_color_yuv420p_to_bgra, yuv, PIX_FMT_BGRA);
  const Bytes three = Convert(internal_cpu_cvt_color_yuv420p_to_bgr24, yuv, PIX_FMT_BGR24);
  for (int k = 0; k < 48; ++k) {
    ASSERT_EQ(Bytes(four.begin() + 4 * k, four.begin() + 4 * k + 3),
              Bytes(three.begin() + 3 * k, three.begin() + 3 * k + 3));
    ASSERT_EQ(four[4 * k + 3], 255);
  }
  for (PixelFormat f : {PIX_FMT_NV12, PIX_FMT_NV21}) {
    IMat nv = Image(6, 8, f);
    itest::Randomize(nv, 23, 0);
    auto to4 = f == PIX_FMT_NV12 ? internal_cpu_cvt_color_nv12_to_bgra : internal_cpu_cvt_color_nv21_to_bgra;
    auto to3 = f == PIX_FMT_NV12 ? internal_cpu_cvt_color_nv12_to_bgr24 : internal_cpu_cvt_color_nv21_to_bgr24;
    const Bytes a = Convert(to4, nv, PIX_FMT_BGRA), b = Convert(to3, nv, PIX_FMT_BGR24);
    for (int k = 0; k < 48; ++k)
      ASSERT_EQ(Bytes(a.begin() + 4 * k, a.begin() + 4 * k + 3), Bytes(b.begin() + 3 * k, b.begin() + 3 * k + 3));
  }
}

TEST(PortableCvtColor, Nv12ExtremesToBgra) {
  Bytes dark(8, 0), light(8, 255);
  dark.insert(dark.end(), 4, 128);
  light.insert(light.end(), 4, 128);
  EXPECT_EQ(Convert(internal_cpu_cvt_color_nv12_to_bgra, ImageOf(2, 4, PIX_FMT_NV12, dark),
                    PIX_FMT_BGRA),
            (Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
                   255, 0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(Convert(internal_cpu_cvt_color_nv12_to_bgra, ImageOf(2, 4, PIX_FMT_NV12, light),
                    PIX_FMT_BGRA),
            Bytes(32, 255));
}

class PortableColorDeath : public ::testing::Test {
 protected:
  void SetUp() override { itest::UseThreadsafeDeathTests(); }
};

TEST_F(PortableColorDeath, OddColumnsAndGapsAreRefused) {
  const char* even =
      "in.Rows\\(\\) % 2 == 0 && in.Cols\\(\\) % 2 == 0 && out.Rows\\(\\) % 2 == 0 && "
      "out.Cols\\(\\) % 2 == 0";
  IMat nv = Image(4, 3, PIX_FMT_NV12), p = Image(4, 3, PIX_FMT_YUV420P);
  EXPECT_DEATH(internal_cpu_cvt_color_yuv420sp_to_yuv420p(nv, p, Ctx()), even);
  IMat bgr = Image(4, 3, PIX_FMT_BGR24), bgra = Image(4, 3, PIX_FMT_BGRA);
  EXPECT_DEATH(internal_cpu_cvt_color_bgr24_to_nv12(bgr, nv, Ctx()), even);
  EXPECT_DEATH(internal_cpu_cvt_color_yuv420p_to_bgra(p, bgra, Ctx()), even);
  std::vector<uint8_t> buf(64);
  IMat padded(DEV_CPU, 1, 2, 2, PIX_FMT_BGR24, buf.data(), IMatSteps{64, 32, 3, 1});
  IMat g = Image(2, 2, PIX_FMT_GRAY8);
  EXPECT_DEATH(internal_cpu_cvt_color_bgr24_to_gray8(padded, g, Ctx()),
               "in.Contiguous\\(\\) && out.Contiguous\\(\\)");
}

}  // namespace
}  // namespace sdk_cv
