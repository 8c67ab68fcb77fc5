// Layout and element-type conversion, Gaussian blur and the normalisations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Convolution2D.h"
#include "internal_cpu/internal_funcs.h"
#include "test_images.h"

namespace sdk_cv {
namespace {

using itest::Ctx;
using itest::Get;
using itest::Image;
using itest::ImageOf;

// Builds a tensor from bare extents and an element type, with no pixel format. The normalisers
// treat such an input differently from an image, as the refusals below show.
IMat Tensor(std::initializer_list<int> dims, ElementType type) {
  return IMat(DEV_CPU, IMatDims(dims), type);
}

// Copies the values as one block, so the tensor must be packed. Only byte counts are compared: T
// has to match the element type by the caller's care. A failed ASSERT_EQ leaves this helper before
// the copy, but the calling test runs on.
template <typename T>
void PutAll(IMat& m, const std::vector<T>& v) {
  ASSERT_EQ(v.size() * sizeof(T), m.TotalBytes());
  std::memcpy(m.ImageData(0), v.data(), m.TotalBytes());
}

// The counterpart of PutAll: it reads the whole tensor as one block, so padding would come back as
// elements and shift those after it.
template <typename T>
std::vector<T> GetAll(const IMat& m) {
  std::vector<T> v(m.TotalBytes() / sizeof(T));
  std::memcpy(v.data(), m.ImageData(0), m.TotalBytes());
  return v;
}

// ---- layout -------------------------------------------------------------

TEST(PortableLayout, ChannelsMoveLastAndBack) {
  IMat nchw = Tensor({1, 3, 2, 2}, ELEM_U8);
  // The tens digit names the channel and the units digit the pixel, so a misplaced element can be
  // read off the result: pixel 0 gathers 0, 10, 20.
  PutAll<uint8_t>(nchw, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23});
  // The caller allocates the output with the permuted extents, here {1, 3, 2, 2} to {1, 2, 2, 3}.
  // The converter checks them and dies on a mismatch.
  IMat nhwc = Tensor({1, 2, 2, 3}, ELEM_U8);
  internal_cpu_convert_layout_0_to_1(nchw, LAYOUT_NCHW, LAYOUT_NHWC, nhwc, Ctx());
  EXPECT_EQ(GetAll<uint8_t>(nhwc),
            (std::vector<uint8_t>{0, 10, 20, 1, 11, 21, 2, 12, 22, 3, 13, 23}));
  IMat back = Tensor({1, 3, 2, 2}, ELEM_U8);
  internal_cpu_convert_layout_1_to_0(nhwc, LAYOUT_NHWC, LAYOUT_NCHW, back, Ctx());
  EXPECT_EQ(GetAll<uint8_t>(back), GetAll<uint8_t>(nchw));

  // A batch of two with height 1 and width 2, so swapped extents or a wrong batch stride would
  // show. Image 1 starts at element 6, and its first pixel gathers 6, 8 and 10.
  IMat f = Tensor({2, 3, 1, 2}, ELEM_F32), fo = Tensor({2, 1, 2, 3}, ELEM_F32);
  PutAll<float>(f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  internal_cpu_convert_layout_0_to_1(f, LAYOUT_NCHW, LAYOUT_NHWC, fo, Ctx());
  EXPECT_EQ(GetAll<float>(fo), (std::vector<float>{0, 2, 4, 1, 3, 5, 6, 8, 10, 7, 9, 11}));
}

// ---- element type -------------------------------------------------------

TEST(PortableConvertType, BytesToFloatsAndBackWithSaturation) {
  IMat g = ImageOf<uint8_t>(1, 4, PIX_FMT_GRAY8, {0, 1, 200, 255});
  IMat f = Image(1, 4, PIX_FMT_GRAYF32);
  internal_cpu_convert_type_u8_to_f32(g, f, Ctx());
  EXPECT_EQ(Get<float>(f), (std::vector<float>{0.f, 1.f, 200.f, 255.f}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  IMat t = Tensor({1, 8}, ELEM_F32), b = Tensor({1, 8}, ELEM_U8);
  // 254.99 gives 254 where rounding would give 255. 1e10 fits no 32-bit integer, so the range has
  // to be limited before any cast to one. NaN fails every ordered comparison, yet the result
  // expected for it is 0.
  PutAll<float>(t, {0.9f, 254.99f, 255.9f, -0.5f, 256.f, -1.f, 1e10f, nan});
  internal_cpu_convert_type_f32_to_u8(t, b, Ctx());
  // Truncation; out of range saturates instead of wrapping.
  EXPECT_EQ(GetAll<uint8_t>(b), (std::vector<uint8_t>{0, 254, 255, 0, 255, 0, 255, 0}));
}

TEST(PortableConvertType, PaddedRowsConvertOnlyRealElements) {
  // 2 x 3 grey with 8-byte rows in, 16-byte float rows of which 12 are used out.
  std::vector<uint8_t> in_buf = {1, 2, 3, 9, 9, 9, 9, 9, 4, 5, 6, 9, 9, 9, 9, 9};
  // The image is a view of in_buf, with steps in bytes from the outermost inwards: 16 per image, 8
  // per row, 1 per pixel and 1 per element. The 9s are padding, and one in the output would mean
  // that padding was read.
  IMat in(DEV_CPU, 1, 2, 3, PIX_FMT_GRAY8, in_buf.data(), IMatSteps{16, 8, 1, 1});
  // No input converts to -7, so finding it still at indices 3 and 7 shows that nothing was written
  // past the three used floats of each row.
  std::vector<float> out_buf(8, -7.f);
  IMat out(DEV_CPU, 1, 2, 3, PIX_FMT_GRAYF32, out_buf.data(), IMatSteps{32, 16, 4, 4});
  internal_cpu_convert_type_u8_to_f32(in, out, Ctx());
  EXPECT_EQ(out_buf, (std::vector<float>{1, 2, 3, -7, 4, 5, 6, -7}));
}

// A packed input into a padded output still goes element by element: the
// output's padding stays as it was, in both directions.
TEST(PortableConvertType, PackedInputIntoPaddedOutput) {
  IMat g = ImageOf<uint8_t>(2, 3, PIX_FMT_GRAY8, {1, 2, 3, 4, 5, 6});
  std::vector<float> floats(8, -7.f);
  IMat f(DEV_CPU, 1, 2, 3, PIX_FMT_GRAYF32, floats.data(), IMatSteps{32, 16, 4, 4});
  internal_cpu_convert_type_u8_to_f32(g, f, Ctx());
  EXPECT_EQ(floats, (std::vector<float>{1, 2, 3, -7, 4, 5, 6, -7}));

  // Each row ends in a value that tests the cast: 300 saturates to 255 and 6.9 truncates to 6. The
  // -4 that opens the second row becomes 0.
  IMat packed = ImageOf<float>(2, 3, PIX_FMT_GRAYF32, {1.5f, 2.f, 300.f, -4.f, 5.f, 6.9f});
  // 0xEE is 238, which none of the six inputs converts to, so bytes 3 and 7 must keep it.
  std::vector<uint8_t> bytes(8, 0xEE);
  IMat b(DEV_CPU, 1, 2, 3, PIX_FMT_GRAY8, bytes.data(), IMatSteps{8, 4, 1, 1});
  internal_cpu_convert_type_f32_to_u8(packed, b, Ctx());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 255, 0xEE, 0, 5, 6, 0xEE}));
}

// ---- Gaussian blur -------------------------------------------------------

TEST(PortableBlur, FourChannelsEachBlurLikeGrey) {
  IMat in = Image(7, 9, PIX_FMT_BGRA);
  itest::Randomize(in, 11, 0);
  IMat out = Image(7, 9, PIX_FMT_BGRA);
  internal_cpu_gaussian_blur_u8c4(in, out, 5, 0.f, BORDER_DEFAULT, Ctx());
  const auto src = Get(in), got = Get(out);
  // The grey blur serves as the reference, so this proves agreement between the two routines and
  // not the weights themselves. Channel 3 is included: alpha is blurred like the colours.
  for (int c = 0; c < 4; ++c) {
    IMat plane = Image(7, 9, PIX_FMT_GRAY8), blurred = Image(7, 9, PIX_FMT_GRAY8);
    // The images are packed, so k runs over all 7 * 9 = 63 pixels with no row step, and byte 4 * k
    // + c is channel c of pixel k.
    for (int k = 0; k < 63; ++k) plane.ImageData(0)[k] = src[4 * k + c];
    internal_cpu_gaussian_blur_gray8(plane, blurred, 5, 0.f, BORDER_DEFAULT, Ctx());
    const auto want = Get(blurred);
    for (int k = 0; k < 63; ++k) ASSERT_EQ(got[4 * k + c], want[k]) << "channel " << c;
  }
  // Three-channel images blur like grey too.
  IMat bgr = Image(7, 9, PIX_FMT_BGR24), bgro = Image(7, 9, PIX_FMT_BGR24);
  itest::Randomize(bgr, 12, 0);
  internal_cpu_gaussian_blur_u8c3(bgr, bgro, 3, 0.8f, BORDER_DEFAULT, Ctx());
  IMat plane = Image(7, 9, PIX_FMT_GRAY8), blurred = Image(7, 9, PIX_FMT_GRAY8);
  // Only the middle channel is compared here, taken from byte 3 * k + 1 of each pixel.
  for (int k = 0; k < 63; ++k) plane.ImageData(0)[k] = bgr.ImageData(0)[3 * k + 1];
  internal_cpu_gaussian_blur_gray8(plane, blurred, 3, 0.8f, BORDER_DEFAULT, Ctx());
  for (int k = 0; k < 63; ++k) ASSERT_EQ(bgro.ImageData(0)[3 * k + 1], blurred.ImageData(0)[k]);
}

TEST(PortableBlur, UniformStaysUniformAndInPlaceMatchesSeparateOutput) {
  IMat flat = Image(5, 6, PIX_FMT_RGBA), flat_out = Image(5, 6, PIX_FMT_RGBA);
  // All bytes can stay exactly 77 only if the weights add up to one after rounding and the samples
  // beyond the edge come from the image. Zeros read there would darken the border.
  std::memset(flat.ImageData(0), 77, itest::ImageBytes(flat));
  internal_cpu_gaussian_blur_u8c4(flat, flat_out, 5, 0.f, BORDER_DEFAULT, Ctx());
  for (uint8_t v : Get(flat_out)) ASSERT_EQ(v, 77);

  for (PixelFormat f : {PIX_FMT_GRAY8, PIX_FMT_BGR24, PIX_FMT_BGRA, PIX_FMT_GRAYF32}) {
    IMat img = Image(12, 10, f), sep = Image(12, 10, f);
    if (f == PIX_FMT_GRAYF32) itest::RandomizeFloats(img, 13, 0);
    else itest::Randomize(img, 13, 0);
    // The function is looked up in the registry, so the test also needs the engine to be
    // registered for each listed format; at() throws if it is not.
    auto& fn = gaussian_blur_funcs().at(f).at(internal_cpu_engine());
    // The separate output has to be made first, because the next call overwrites img and the
    // unblurred input is then gone.
    fn(img, sep, 7, 1.5f, BORDER_DEFAULT, Ctx());
    fn(img, img, 7, 1.5f, BORDER_DEFAULT, Ctx());
    // Get without a type returns bytes, so the float image is compared bit for bit, with no
    // tolerance.
    EXPECT_EQ(Get(img), Get(sep)) << f;
  }
}

// ---- normalisation ---------------------------------------------------------

Vec4d V(double a, double b = 0, double c = 0, double d = 0) {
  Vec4d v;
  v[0] = a;
  v[1] = b;
  v[2] = c;
  v[3] = d;
  return v;
}

TEST(PortableNormalize, GreyAndPlanarPerChannel) {
  IMat g = ImageOf<uint8_t>(1, 3, PIX_FMT_GRAY8, {0, 255, 51});
  IMat f = Image(1, 3, PIX_FMT_GRAYF32);
  // The range 0 to 255 is mapped to -1 to 1: (0 - 127.5) / 127.5 = -1 and (255 - 127.5) / 127.5 =
  // 1.
  internal_cpu_normalize_u8(g, f, V(127.5), V(127.5), Ctx());
  const auto v = Get<float>(f);
  EXPECT_FLOAT_EQ(v[0], -1.f);
  EXPECT_FLOAT_EQ(v[1], 1.f);

  IMat p = ImageOf<uint8_t>(1, 2, PIX_FMT_BGRP24, {10, 20, 30, 40, 50, 60});
  IMat pf = Image(1, 2, PIX_FMT_BGRPF);
  // Plane by plane, with the matching mean and divisor: (10 - 10) / 1 = 0, (30 - 20) / 2 = 5 and
  // (60 - 30) / 4 = 7.5. Divisors that are powers of two keep the results exact, so they can be
  // compared with ==.
  internal_cpu_normalize_u8(p, pf, V(10, 20, 30), V(1, 2, 4), Ctx());
  EXPECT_EQ(Get<float>(pf), (std::vector<float>{0, 10, 5, 10, 5, 7.5f}));
}

TEST(PortableNormalize, PaddedPlanarTakesTheFirstMeanEverywhere) {
  // dims (1, 3, 1, 2); rows padded to 4 bytes.
  std::vector<uint8_t> buf = {10, 20, 0, 0, 30, 40, 0, 0, 50, 60, 0, 0};
  IMat p(DEV_CPU, 1, 1, 2, PIX_FMT_BGRP24, buf.data(), IMatSteps{24, 4, 4, 1});
  // Guards the premise of the test: if the steps counted as contiguous, the per-channel path would
  // run instead.
  ASSERT_FALSE(p.Contiguous());
  IMat pf = Image(1, 2, PIX_FMT_BGRPF);
  // Every mean and divisor differs, so only the first pair gives these.
  internal_cpu_normalize_u8(p, pf, V(10, 20, 30), V(2, 5, 4), Ctx());
  // The third value is (30 - 10) / 2 = 10. With the second plane's own pair it would be (30 - 20)
  // / 5 = 2.
  EXPECT_EQ(Get<float>(pf), (std::vector<float>{0, 5, 10, 15, 20, 25}));
}

// A packed input into a padded output also takes the element walk: the first
// mean and divisor everywhere, the output's padding left as it was.
TEST(PortableNormalize, PackedInputIntoPaddedOutputTakesTheFirstMean) {
  IMat p = ImageOf<uint8_t>(1, 2, PIX_FMT_BGRP24, {10, 20, 30, 40, 50, 60});
  std::vector<float> buf(9, -7.f);
  // Each plane is one row of 12 bytes, or three floats, of which two are used. That leaves
  // elements 2, 5 and 8 as padding.
  IMat pf(DEV_CPU, 1, 1, 2, PIX_FMT_BGRPF, buf.data(), IMatSteps{36, 12, 12, 4});
  ASSERT_FALSE(pf.Contiguous());
  internal_cpu_normalize_u8(p, pf, V(10, 20, 30), V(2, 5, 4), Ctx());
  EXPECT_EQ(buf, (std::vector<float>{0, 5, -7, 10, 15, -7, 20, 25, -7}));
}

TEST(PortableNormalize, InPlaceFloatAndTensor) {
  IMat f = ImageOf<float>(1, 2, PIX_FMT_GRAYF32, {3.f, 5.f});
  // Input and output are the same image, so each element has to be read before its result is
  // stored: (3 - 1) / 2 = 1 and (5 - 1) / 2 = 2.
  internal_cpu_normalize_f32(f, f, V(1), V(2), Ctx());
  EXPECT_EQ(Get<float>(f), (std::vector<float>{1.f, 2.f}));
  // A float tensor is accepted with the first mean and divisor, whereas a byte tensor is refused.
  IMat t = Tensor({1, 3}, ELEM_F32), to = Tensor({1, 3}, ELEM_F32);
  PutAll<float>(t, {1, 2, 3});
  internal_cpu_normalize_f32(t, to, V(1), V(0.5), Ctx());
  EXPECT_EQ(GetAll<float>(to), (std::vector<float>{0, 2, 4}));
}

TEST(PortableZScore, PlanarPooledAndConstant) {
  IMat flat = ImageOf<uint8_t>(2, 2, PIX_FMT_GRAY8, {9, 9, 9, 9});
  IMat out = Image(2, 2, PIX_FMT_GRAYF32);
  internal_cpu_zscore_normalize_u8(flat, out, Ctx());
  // Both the numerator and the deviation are 0 here. A plain 0 / 0 would be NaN, which compares
  // unequal to 0 and would fail.
  for (float v : Get<float>(out)) EXPECT_EQ(v, 0.f);

  // Two contiguous images are scored each on its own.
  IMat two = Image(1, 2, PIX_FMT_GRAYF32, 2);
  // The means are 2 and 20. The squared distances sum to 2 and 200 and are divided by n - 1 = 1,
  // hence the square roots of 2 and 200 below.
  const float a[2] = {1, 3}, b[2] = {10, 30};
  std::memcpy(two.ImageData(0), a, 8);
  std::memcpy(two.ImageData(1), b, 8);
  IMat two_out = Image(1, 2, PIX_FMT_GRAYF32, 2);
  internal_cpu_zscore_normalize_f32(two, two_out, Ctx());
  const float sd = std::sqrt(2.f) + 1e-6f;
  EXPECT_FLOAT_EQ(Get<float>(two_out, 0)[0], -1.f / sd);
  EXPECT_FLOAT_EQ(Get<float>(two_out, 1)[1], 10.f / (std::sqrt(200.f) + 1e-6f));

  // The same values with padded rows pool one mean and deviation.
  std::vector<float> buf = {1, 3, 0, 0, 10, 30, 0, 0};
  // Two images of one 16-byte row each, with 8 bytes used. If the zero padding were counted, the
  // mean would be 44 / 8 = 5.5 instead of 44 / 4 = 11.
  IMat padded(DEV_CPU, 2, 1, 2, PIX_FMT_GRAYF32, buf.data(), IMatSteps{16, 16, 4, 4});
  ASSERT_FALSE(padded.Contiguous());
  IMat pooled = Image(1, 2, PIX_FMT_GRAYF32, 2);
  internal_cpu_zscore_normalize_f32(padded, pooled, Ctx());
  const float mean = 11.f;
  const float q = 1 + 9 + 100 + 900;
  // The sample variance from the sum of squares: (1010 - 11 * 44) / 3 = 526 / 3, so the deviation
  // is about 13.24. The scores are then about -0.755 for 1 and 1.435 for 30.
  const float psd = std::sqrt((q - mean * (4.f * mean)) / 3.f) + 1e-6f;
  EXPECT_FLOAT_EQ(Get<float>(pooled, 0)[0], (1.f - mean) / psd);
  EXPECT_FLOAT_EQ(Get<float>(pooled, 1)[1], (30.f - mean) / psd);
}

// Padded constant data pools a deviation of 0: the 1e-6 keeps every score 0.
TEST(PortableZScore, PooledConstantScoresZero) {
  // The zeros are padding. Counting them would give a deviation above 0 and scores other than 0.
  std::vector<uint8_t> buf = {9, 9, 0, 0, 9, 9, 0, 0};
  IMat padded(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8, buf.data(), IMatSteps{8, 4, 1, 1});
  ASSERT_FALSE(padded.Contiguous());
  IMat out = Image(2, 2, PIX_FMT_GRAYF32);
  internal_cpu_zscore_normalize_u8(padded, out, Ctx());
  EXPECT_EQ(Get<float>(out), (std::vector<float>{0, 0, 0, 0}));
}

// A contiguous planar image scores every plane with its own mean and sample
// deviation: {1, 2, 3, 4} and {10, 20, 30, 40} give the same scores, sd
// sqrt(5/3) and sqrt(500/3); {7, 7, 7, 9} has mean 7.5 and sd exactly 1.
TEST(PortableZScore, EveryPlaneOnItsOwn) {
  IMat planar = ImageOf<uint8_t>(2, 2, PIX_FMT_BGRP24, {1, 2, 3, 4, 10, 20, 30, 40, 7, 7, 7, 9});
  IMat out = Image(2, 2, PIX_FMT_BGRPF);
  internal_cpu_zscore_normalize_u8(planar, out, Ctx());
  const float s = std::sqrt(5.f / 3.f);
  // The distances from the mean 2.5, divided by the deviation. The second plane has ten times the
  // distances and ten times the deviation, so it shares this list.
  const std::vector<float> ramp = {-1.5f / s, -0.5f / s, 0.5f / s, 1.5f / s};
  const std::vector<float> got = Get<float>(out);
  // Stops the test before the loop can index past the end, since it reads up to got[11].
  ASSERT_EQ(got.size(), 12u);
  for (int k = 0; k < 4; ++k) {
    // The tolerance leaves room for the 1e-6 added to the deviation, which moves a score of 1.5 by
    // about 1.5e-6 when the deviation is 1.
    EXPECT_NEAR(got[k], ramp[k], 1e-5f) << k;
    EXPECT_NEAR(got[4 + k], ramp[k], 1e-5f) << k;
    EXPECT_NEAR(got[8 + k], k < 3 ? -0.5f : 1.5f, 1e-5f) << k;
  }
}

// ---- refusals ---------------------------------------------------------------

class PortableConversionDeath : public ::testing::Test {
 protected:
  void SetUp() override { itest::UseThreadsafeDeathTests(); }
};

TEST_F(PortableConversionDeath, RefusedArguments) {
  // The output has the input's own extents, and so the same 12 bytes as the right shape {1, 2, 2,
  // 3}. A check of the size alone would let it pass.
  IMat nchw = Tensor({1, 3, 2, 2}, ELEM_U8), wrong = Tensor({1, 3, 2, 2}, ELEM_U8);
  EXPECT_DEATH(internal_cpu_convert_layout_0_to_1(nchw, LAYOUT_NCHW, LAYOUT_NHWC, wrong, Ctx()),
               "out_dims_are_permuted_in_dims");
  IMat bgr = Image(2, 2, PIX_FMT_BGR24), bgrf = Image(2, 2, PIX_FMT_BGRF);
  // The expected text is a regular expression matched against stderr. It holds the asserted
  // condition as source text, including the leading ! and the quotes.
  EXPECT_DEATH(internal_cpu_normalize_u8(bgr, bgrf, V(0), V(1), Ctx()),
               "!\"normalizing packed-format image is not implemented by ENGINE_INTERNAL\"");
  EXPECT_DEATH(internal_cpu_zscore_normalize_u8(bgr, bgrf, Ctx()),
               "!\"zscore-normalizing packed-format image is not implemented by ENGINE_INTERNAL\"");
  IMat t8 = Tensor({1, 4}, ELEM_U8), tf = Tensor({1, 4}, ELEM_F32);
  EXPECT_DEATH(internal_cpu_normalize_u8(t8, tf, V(0), V(1), Ctx()),
               "!\"pixel_norm_uchar_general NotImplemented\"");
  EXPECT_DEATH(internal_cpu_zscore_normalize_u8(t8, tf, Ctx()),
               "!\"pixel_zscore_norm_uchar_general NotImplemented\"");
  // One element has no sample deviation.
  IMat one = Image(1, 1, PIX_FMT_GRAY8), onef = Image(1, 1, PIX_FMT_GRAYF32);
  EXPECT_DEATH(internal_cpu_zscore_normalize_u8(one, onef, Ctx()), "no standard deviation");
  std::vector<uint8_t> buf(32);
  IMat padded(DEV_CPU, 1, 2, 2, PIX_FMT_GRAY8, buf.data(), IMatSteps{32, 16, 1, 1});
  IMat g = Image(2, 2, PIX_FMT_GRAY8);
  EXPECT_DEATH(internal_cpu_gaussian_blur_gray8(padded, g, 3, 0.f, BORDER_DEFAULT, Ctx()),
               "in.Contiguous\\(\\) && out.Contiguous\\(\\)");
  // This output has the right permuted shape, so the padded input is the only thing left to
  // refuse.
  IMat t4 = Tensor({1, 2, 2, 3}, ELEM_U8);
  std::vector<uint8_t> tb(64);
  IMat t4p(DEV_CPU, IMatDims{1, 3, 2, 2}, ELEM_U8, tb.data(), IMatSteps{64, 16, 4, 1});
  EXPECT_DEATH(internal_cpu_convert_layout_0_to_1(t4p, LAYOUT_NCHW, LAYOUT_NHWC, t4, Ctx()),
               "in.Contiguous\\(\\) && out.Contiguous\\(\\)");
}

// The output must have exactly the permuted extents and the input's element
// type: each differing dimension, and the type, is refused.
TEST_F(PortableConversionDeath, LayoutOutputOfAnyOtherShapeOrType) {
  IMat nchw = Tensor({1, 3, 2, 4}, ELEM_U8);
  // The accepted output would be {1, 2, 4, 3} in bytes. Each entry departs from it in one respect:
  // channels, width, height, then element type.
  const struct {
    IMatDims dims;
    ElementType type;
  } outputs[] = {{{1, 2, 4, 4}, ELEM_U8},
                 {{1, 2, 5, 3}, ELEM_U8},
                 {{1, 3, 4, 3}, ELEM_U8},
                 {{1, 2, 4, 3}, ELEM_F32}};
  for (const auto& o : outputs) {
    IMat out(DEV_CPU, o.dims, o.type);
    EXPECT_DEATH(internal_cpu_convert_layout_0_to_1(nchw, LAYOUT_NCHW, LAYOUT_NHWC, out, Ctx()),
                 "out_dims_are_permuted_in_dims");
  }
  // The same rule in the other direction: the input calls for {1, 3, 2, 4}, and a width of 5 is
  // refused.
  IMat nhwc = Tensor({1, 2, 4, 3}, ELEM_U8), back = Tensor({1, 3, 2, 5}, ELEM_U8);
  EXPECT_DEATH(internal_cpu_convert_layout_1_to_0(nhwc, LAYOUT_NHWC, LAYOUT_NCHW, back, Ctx()),
               "out_dims_are_permuted_in_dims");
}

// One element has no sample deviation in any of the three forms: planar,
// pooled (padded) and a float tensor.
TEST_F(PortableConversionDeath, SingleElementsHaveNoDeviation) {
  IMat one = Image(1, 1, PIX_FMT_GRAY8), onef = Image(1, 1, PIX_FMT_GRAYF32);
  std::vector<uint8_t> buf(8);
  // A single pixel in an 8-byte row. The assertion below makes sure that the row step alone makes
  // it non-contiguous, so the pooled form is reached.
  IMat padded(DEV_CPU, 1, 1, 1, PIX_FMT_GRAY8, buf.data(), IMatSteps{8, 8, 1, 1});
  ASSERT_FALSE(padded.Contiguous());
  IMat t = Tensor({1, 1}, ELEM_F32), to = Tensor({1, 1}, ELEM_F32);
  // All three forms must stop with the same text. The sample deviation divides by n - 1, which is
  // 0 for one element.
  const char* message = "!\"zscore of a single element has no standard deviation\"";
  EXPECT_DEATH(internal_cpu_zscore_normalize_u8(one, onef, Ctx()), message);
  EXPECT_DEATH(internal_cpu_zscore_normalize_u8(padded, onef, Ctx()), message);
  EXPECT_DEATH(internal_cpu_zscore_normalize_f32(t, to, Ctx()), message);
}

}  // namespace
}  // namespace sdk_cv
