// Resize, crop, rotate, flip and warp of the portable engine on tiny images.
#include <gtest/gtest.h>

#include <cmath>

#include "ImageAPI/ImageAPI.h"
#include "ImageResize.h"
#include "internal_cpu/imgbase_extras.h"
#include "internal_cpu/internal_funcs.h"
#include "test_images.h"

namespace sdk_cv {
namespace {

using itest::Ctx;
using itest::Get;
using itest::Image;
using itest::ImageOf;

// ---- resize -------------------------------------------------------------

TEST(PortableResize, Gray16EnlargementIsBilinearAndReplicatesTheEdge) {
  const int n = 100;
  std::vector<uint16_t> src(n * n);
  // The ramp has different slopes in x and y, so swapped axes would show. Its largest value is
  // 9900 + 693 + 5 = 10598, which fits 16 bits and stays clear of the 32767 mentioned below.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) src[y * n + x] = static_cast<uint16_t>(100 * x + 7 * y + 5);
  IMat in = ImageOf(n, n, PIX_FMT_GRAY16, src);
  IMat out = Image(2 * n, 2 * n, PIX_FMT_GRAY16);
  internal_cpu_resize_gray16(in, out, INTERP_BILINEAR, Ctx());
  const auto got = Get<uint16_t>(out);
  float M[9];
  // M takes an output pixel to its source position, so doubling the size gives a scale of 0.5. The
  // expected values share this matrix with the helper library, but the blending below is written
  // out independently.
  imgbase::get_rect_crop_affine(2 * n, 2 * n, imgbase::Rect{0, 0, n, n}, 0, M);
  EXPECT_NEAR(M[0], 0.5f, 1e-6f);
  EXPECT_NEAR(M[4], 0.5f, 1e-6f);
  for (int y = 0; y < 2 * n; ++y) {
    for (int x = 0; x < 2 * n; ++x) {
      const float sx = M[0] * x + M[1] * y + M[2], sy = M[3] * x + M[4] * y + M[5];
      // The cast truncates towards zero, which equals the floor only while the source position is
      // not negative.
      int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      const float fx = sx - x0, fy = sy - y0;
      // Clamping the neighbour replicates the edge. A sample at 99.5 has x0 = 99 and x1 = min(100,
      // 99) = 99, so both weights fall on the last pixel.
      const int x1 = std::min(x0 + 1, n - 1), y1 = std::min(y0 + 1, n - 1);
      x0 = std::min(x0, n - 1);
      y0 = std::min(y0, n - 1);
      auto S = [&](int r, int c) { return static_cast<float>(src[r * n + c]); };
      const float v = fx * fy * S(y1, x1) + (1 - fx) * fy * S(y1, x0) +
                      (1 - fx) * (1 - fy) * S(y0, x0) + fx * (1 - fy) * S(y0, x1);
      // The blend is truncated to 16 bits, not rounded. ASSERT stops at the first mismatch, which
      // avoids up to 40000 failure messages.
      ASSERT_EQ(got[y * 2 * n + x], static_cast<uint16_t>(v)) << x << "," << y;
    }
  }
  // The last row and column repeat the edge instead of 32767.
  EXPECT_EQ(got[(2 * n - 1) * 2 * n + 2 * n - 1], src[n * n - 1]);
}

TEST(PortableResize, Yuv420pIsPlaneByPlane) {
  IMat in = Image(8, 12, PIX_FMT_YUV420P, 2);
  itest::Randomize(in, 1, 0);
  // The two images get different contents, so reading image 0 twice would be noticed.
  itest::Randomize(in, 2, 1);
  IMat out = Image(4, 6, PIX_FMT_YUV420P, 2);
  internal_cpu_resize_yuv420p(in, out, INTERP_BILINEAR, Ctx());
  for (int i = 0; i < 2; ++i) {
    const uint8_t* s = in.ImageData(i);
    // A 6 x 4 YUV420P image takes 24 luma bytes and two chroma planes of 3 x 2, so 24 + 6 + 6 =
    // 36.
    std::vector<uint8_t> want(36);
    imgbase::resizeBilinear(s, 12, 8, want.data(), 6, 4, 12, 6);
    // In the source the luma takes 12 * 8 = 96 bytes and each chroma plane 6 * 4 = 24, which puts
    // the planes at 96 and 120. In the output they start at 24 and 30.
    imgbase::resizeBilinear(s + 96, 6, 4, want.data() + 24, 3, 2, 6, 3);
    imgbase::resizeBilinear(s + 120, 6, 4, want.data() + 30, 3, 2, 6, 3);
    EXPECT_EQ(Get(out, i), want);
  }
}

// ---- crop ---------------------------------------------------------------

TEST(PortableCrop, Nv12OddOriginTakesTheChromaPairBelow) {
  // 8 x 4 NV12: chroma row 0 holds pairs 0..3 as (10,11) (20,21) (30,31) (40,41).
  std::vector<uint8_t> bytes(48);
  for (int k = 0; k < 32; ++k) bytes[k] = static_cast<uint8_t>(k);
  const uint8_t chroma[16] = {10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61, 70, 71, 80, 81};
  std::copy(chroma, chroma + 16, bytes.begin() + 32);
  IMat in = ImageOf(4, 8, PIX_FMT_NV12, bytes);
  IMat out = Image(2, 4, PIX_FMT_NV12);
  // Left 3 and top 1 start the luma at byte 1 * 8 + 3 = 11. The chroma origin is halved downwards
  // to pair 1 of row 0, so the output opens with (20,21), although luma column 3 is the second of
  // its pair.
  internal_cpu_crop_yuv420sp(in, 3, 1, out, Ctx());
  EXPECT_EQ(Get(out), (std::vector<uint8_t>{11, 12, 13, 14, 19, 20, 21, 22, 20, 21, 30, 31}));
}

TEST(PortableCrop, PaddedRowsUseTheFormatPixelSize) {
  // 3 x 4 BGR24 with 20-byte rows (12 used); the output is packed.
  const int step = 20;
  // The pixel bytes stay at or below 2 * 16 + 11 = 43, so a 0xEE in the result would come from the
  // row padding.
  std::vector<uint8_t> buffer(3 * step, 0xEE);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 12; ++k) buffer[r * step + k] = static_cast<uint8_t>(r * 16 + k);
  IMat in(DEV_CPU, 1, 3, 4, PIX_FMT_BGR24, buffer.data(), IMatSteps{3 * step, step, 3, 1});
  IMat out = Image(2, 2, PIX_FMT_BGR24);
  // The window starts one 3-byte pixel into row 1, at value 16 + 3 = 19. The next row must be
  // reached by the 20-byte step, which gives 32 + 3 = 35.
  internal_cpu_crop_u8(in, 1, 1, out, Ctx());
  EXPECT_EQ(Get(out), (std::vector<uint8_t>{19, 20, 21, 22, 23, 24, 35, 36, 37, 38, 39, 40}));
}

// Windows one row or one column thin, of every packed crop, against a plain
// copy of the window's bytes.
TEST(PortableCrop, ThinWindowsOfThePackedCrops) {
  using CropFn = void (*)(const IMat&, int, int, IMat&, const Context&);
  const struct {
    PixelFormat format;
    CropFn fn;
  } formats[] = {{PIX_FMT_GRAY8, internal_cpu_crop_u8},     {PIX_FMT_BGR24, internal_cpu_crop_u8},
                 {PIX_FMT_BGRA, internal_cpu_crop_u8},      {PIX_FMT_GRAY16, internal_cpu_crop_u16},
                 {PIX_FMT_GRAYF32, internal_cpu_crop_grayf32}};
  // A single row, a column of the full height, and the bottom right pixel alone. Each stays inside
  // the 4 x 5 image, with the last one touching both far edges.
  const struct {
    int left, top, rows, cols;
  } windows[] = {{1, 2, 1, 3}, {2, 0, 4, 1}, {4, 3, 1, 1}};
  for (const auto& f : formats) {
    IMat in = Image(4, 5, f.format);
    itest::Randomize(in, 7, 0);
    const auto all = Get(in);
    // The bytes per pixel follow from the packed size over 4 * 5 = 20 pixels, so one loop serves
    // formats of one to four bytes.
    const size_t pixel = all.size() / 20;
    for (const auto& w : windows) {
      IMat out = Image(w.rows, w.cols, f.format);
      f.fn(in, w.left, w.top, out, Ctx());
      std::vector<uint8_t> want;
      for (int r = 0; r < w.rows; ++r) {
        // The 5 is the source width. For BGR24 at left 1, top 2 the first row starts at (2 * 5 +
        // 1) * 3 = 33.
        const size_t start = (static_cast<size_t>(w.top + r) * 5 + w.left) * pixel;
        want.insert(want.end(), all.begin() + start, all.begin() + start + w.cols * pixel);
      }
      EXPECT_EQ(Get(out), want) << f.format << " at " << w.left << "," << w.top;
    }
  }
}

// ---- rotate -------------------------------------------------------------

TEST(PortableRotate, QuarterTurnsOfATinyGreyImage) {
  IMat in = ImageOf<uint8_t>(2, 3, PIX_FMT_GRAY8, {'a', 'b', 'c', 'd', 'e', 'f'});
  // Quarter turns swap the extents, so the 2 x 3 input needs 3 x 2 outputs, while turns by 0 and
  // 180 keep the shape.
  IMat r90 = Image(3, 2, PIX_FMT_GRAY8), r270 = Image(3, 2, PIX_FMT_GRAY8);
  IMat r180 = Image(2, 3, PIX_FMT_GRAY8), r0 = Image(2, 3, PIX_FMT_GRAY8);
  internal_cpu_rotate_u8(in, 90, r90, Ctx());
  internal_cpu_rotate_u8(in, 270, r270, Ctx());
  internal_cpu_rotate_u8(in, 180, r180, Ctx());
  internal_cpu_rotate_u8(in, 0, r0, Ctx());
  // The turn is clockwise: the left column, read upwards as d, a, becomes the first row.
  EXPECT_EQ(Get(r90), (std::vector<uint8_t>{'d', 'a', 'e', 'b', 'f', 'c'}));
  EXPECT_EQ(Get(r270), (std::vector<uint8_t>{'c', 'f', 'b', 'e', 'a', 'd'}));
  EXPECT_EQ(Get(r180), (std::vector<uint8_t>{'f', 'e', 'd', 'c', 'b', 'a'}));
  EXPECT_EQ(Get(r0), Get(in));
}

TEST(PortableRotate, PaddedBgraRowsMoveFourBytePixels) {
  // 2 x 3 BGRA with 16-byte rows (12 used) into a packed 3 x 2 output.
  std::vector<uint8_t> buffer(32, 0xEE);
  // Pixel (r, c) starts with the value 12 * r + 4 * c, so the result shows both where a pixel went
  // and whether its four bytes kept their order.
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 12; ++k) buffer[r * 16 + k] = static_cast<uint8_t>(r * 12 + k);
  IMat in(DEV_CPU, 1, 2, 3, PIX_FMT_BGRA, buffer.data(), IMatSteps{32, 16, 4, 1});
  IMat out = Image(3, 2, PIX_FMT_BGRA);
  // The first output pixel is the start of row 1, bytes 12 to 15. It lies 16 bytes into the
  // buffer, so stepping by the 12 used bytes would pick up padding.
  internal_cpu_rotate_u8(in, 90, out, Ctx());
  EXPECT_EQ(Get(out), (std::vector<uint8_t>{12, 13, 14, 15, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6,
                                            7, 20, 21, 22, 23, 8, 9, 10, 11}));
}

TEST(PortableRotate, Nv12ChromaPairsTurnAsUnits) {
  std::vector<uint8_t> bytes(24);
  for (int k = 0; k < 16; ++k) bytes[k] = static_cast<uint8_t>(k);
  const uint8_t chroma[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // pairs A B / C D
  std::copy(chroma, chroma + 8, bytes.begin() + 16);
  IMat in = ImageOf(4, 4, PIX_FMT_NV12, bytes);
  IMat out = Image(4, 4, PIX_FMT_NV12);
  // The pairs A B / C D turn clockwise into C A / D B with each pair's bytes in order, hence 5, 6,
  // 1, 2, 7, 8, 3, 4.
  internal_cpu_rotate_yuv420sp(in, 90, out, Ctx());
  const auto got = Get(out);
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 16, got.end()),
            (std::vector<uint8_t>{5, 6, 1, 2, 7, 8, 3, 4}));
  // The luma turns the same way: the bottom left sample 12 moves to the top left, and the top left
  // sample 0 to the top right.
  EXPECT_EQ(got[0], 12);
  EXPECT_EQ(got[3], 0);
}

// The two turns add up to 360 degrees, so the input must return byte for byte. This does not fix
// the direction of a turn; the tests with literal results do that.
TEST(PortableRotate, NinetyThenTwoSeventyRestoresEveryFormat) {
  for (PixelFormat f : {PIX_FMT_RGB24, PIX_FMT_GRAY16, PIX_FMT_GRAYF32, PIX_FMT_YUV420P,
                        PIX_FMT_NV21}) {
    // The middle image has swapped extents. Both sides are even because NV21 is refused at odd
    // sizes.
    IMat in = Image(6, 4, f), mid = Image(4, 6, f), back = Image(6, 4, f);
    itest::Randomize(in, 9, 0);
    auto& fn = rotate_funcs().at(f).at(internal_cpu_engine());
    fn(in, 90, mid, Ctx());
    fn(mid, 270, back, Ctx());
    EXPECT_EQ(Get(back), Get(in)) << f;
  }
}

// ---- flip ---------------------------------------------------------------

TEST(PortableFlip, EdgesOfTheFlips) {
  IMat column = ImageOf<uint8_t>(3, 1, PIX_FMT_GRAY8, {1, 2, 3});
  // With true the columns are mirrored, which changes nothing in an image one column wide; with
  // false the rows are reversed. The flip works in place.
  internal_cpu_flip_gray8(column, true, Ctx());
  EXPECT_EQ(Get(column), (std::vector<uint8_t>{1, 2, 3}));
  internal_cpu_flip_gray8(column, false, Ctx());
  EXPECT_EQ(Get(column), (std::vector<uint8_t>{3, 2, 1}));
  IMat row = ImageOf<uint8_t>(1, 3, PIX_FMT_RGB24, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  internal_cpu_flip_u8c3(row, false, Ctx());
  EXPECT_EQ(Get(row), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Whole pixels change places while the three bytes inside each keep their order, so 7, 8, 9
  // comes first and not 9, 8, 7.
  internal_cpu_flip_u8c3(row, true, Ctx());
  EXPECT_EQ(Get(row), (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(PortableFlip, Nv21MirrorKeepsVBeforeU) {
  std::vector<uint8_t> bytes(12);
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(k);
  const uint8_t chroma[4] = {1, 2, 3, 4};  // (V0 U0) (V1 U1)
  std::copy(chroma, chroma + 4, bytes.begin() + 8);
  IMat img = ImageOf(2, 4, PIX_FMT_NV21, bytes);
  // Each luma row is reversed sample by sample, but the chroma moves in pairs: 1, 2, 3, 4 becomes
  // 3, 4, 1, 2. Reversing single bytes would give 4, 3, 2, 1 and swap V with U.
  internal_cpu_flip_yuv420sp(img, true, Ctx());
  EXPECT_EQ(Get(img), (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 3, 4, 1, 2}));
}

TEST(PortableFlip, TwiceRestoresEveryFormat) {
  // Walking the registry brings a newly registered format under the test by itself. Formats for
  // which this engine has no entry are skipped.
  for (const auto& entry : flip_funcs()) {
    auto it = entry.second.find(internal_cpu_engine());
    if (it == entry.second.end()) continue;
    for (bool horizontal : {true, false}) {
      IMat img = Image(6, 4, entry.first);
      itest::Randomize(img, 4, 0);
      const auto before = Get(img);
      it->second.second(img, horizontal, Ctx());
      // Without this check a flip that did nothing would pass, since applying it twice also
      // restores the image.
      if (Get(img) == before) ADD_FAILURE() << "flip changed nothing for " << entry.first;
      it->second.second(img, horizontal, Ctx());
      EXPECT_EQ(Get(img), before) << entry.first;
    }
  }
}

// ---- warp ---------------------------------------------------------------

Matx33f Shift(float dx, float dy) {
  // The matrix maps output to source: output pixel (x, y) reads from (x + dx, y + dy), so a
  // positive dx moves the content left. The entries not set here must start at 0 in a default
  // Matx33f.
  Matx33f m;
  m(0, 0) = 1;
  m(1, 1) = 1;
  m(2, 2) = 1;
  m(0, 2) = dx;
  m(1, 2) = dy;
  return m;
}

TEST(PortableWarp, BorderValuesAndModes) {
  IMat in = ImageOf<uint8_t>(2, 2, PIX_FMT_GRAY8, {10, 20, 30, 40});
  IMat out = Image(2, 2, PIX_FMT_GRAY8);
  Vec4d value;
  value[0] = 300.0;
  // A shift of 5 puts every sample outside the 2 x 2 source, so only the border is seen. The
  // border value wraps when narrowed to a byte: 300 - 256 = 44, not 255.
  internal_cpu_warp_gray8(in, Shift(5, 5), out, INTERP_BILINEAR, BORDER_CONSTANT, value, Ctx());
  EXPECT_EQ(Get(out), (std::vector<uint8_t>{44, 44, 44, 44}));
  value[0] = 255.9;
  // The reflecting mode is expected to fill with the given value and not with mirrored pixels.
  // 255.9 is truncated to 255.
  internal_cpu_warp_gray8(in, Shift(5, 5), out, INTERP_BILINEAR, BORDER_REFLECT_101, value, Ctx());
  EXPECT_EQ(Get(out), (std::vector<uint8_t>{255, 255, 255, 255}));
  // The output still holds 255 from the call before, so the zeros show that this mode writes 0 and
  // does not leave the pixels alone.
  internal_cpu_warp_gray8(in, Shift(5, 5), out, INTERP_BILINEAR, BORDER_TRANSPARENT, value, Ctx());
  EXPECT_EQ(Get(out), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Every sample lies beyond the bottom right corner, so the pixel repeated is 40 and the border
  // value plays no part.
  internal_cpu_warp_gray8(in, Shift(5, 5), out, INTERP_BILINEAR, BORDER_REPLICATE, value, Ctx());
  EXPECT_EQ(Get(out), (std::vector<uint8_t>{40, 40, 40, 40}));

  IMat bgra = Image(2, 2, PIX_FMT_BGRA), bout = Image(1, 1, PIX_FMT_BGRA);
  const double v4[4] = {10, 20, 30, 40};
  for (int k = 0; k < 4; ++k) value[k] = v4[k];
  // The sample at x = -9 is outside, so the contents of the source do not matter. Each channel
  // takes its own element of the border value.
  internal_cpu_warp_bgra(bgra, Shift(-9, 0), bout, INTERP_BILINEAR, BORDER_CONSTANT, value, Ctx());
  EXPECT_EQ(Get(bout), (std::vector<uint8_t>{10, 20, 30, 40}));

  // Grey to float: the border is element 0 as a float, neither truncated nor
  // taken from another element.
  IMat fout = Image(2, 2, PIX_FMT_GRAYF32);
  value[0] = 7.5;
  internal_cpu_warp_gray8_to_grayf32(in, Shift(5, 5), fout, INTERP_BILINEAR, BORDER_CONSTANT, value, Ctx());
  EXPECT_EQ(Get<float>(fout), (std::vector<float>{7.5f, 7.5f, 7.5f, 7.5f}));
}

TEST(PortableWarp, AffineAndPerspectiveEntriesAgreeAndFloatOutputHasItsOwnSize) {
  IMat in = Image(8, 8, PIX_FMT_GRAY8);
  itest::Randomize(in, 5, 0);
  // Together with the next line this gives a source position of (0.75 * x + 0.5, y + 0.25). The
  // third row stays (0, 0, 1), so the perspective entry divides by 1 and must agree with the
  // affine one.
  Matx33f m = Shift(0.5f, 0.25f);
  m(0, 0) = 0.75f;
  Vec4d value;
  for (auto* reg : {&warp_affine_funcs(), &warp_perspective_funcs()}) {
    IMat a = Image(4, 6, PIX_FMT_GRAYF32);
    // The registries are keyed by the pair of input and output formats, then by engine. Both take
    // the same arguments, so one call serves for the two.
    reg->at({PIX_FMT_GRAY8, PIX_FMT_GRAYF32}).at(internal_cpu_engine())(
        in, m, a, INTERP_BILINEAR, BORDER_CONSTANT, value, Ctx());
    const auto f = Get<float>(a);
    ASSERT_EQ(f.size(), 24u);
    // Pixel (1, 1) samples (1.25, 1.25): the bilinear mean of four bytes.
    const uint8_t* s = in.ImageData(0);
    // Rows are 8 bytes, so s[9], s[10], s[17] and s[18] are the pixels (1, 1), (2, 1), (1, 2) and
    // (2, 2). The fractions of 0.25 give the weights 0.75 * 0.75 = 0.5625, 0.25 * 0.75 = 0.1875
    // and 0.0625.
    const float want = 0.0625f * s[18] + 0.1875f * s[17] + 0.5625f * s[9] + 0.1875f * s[10];
    // The output is 6 wide, so pixel (1, 1) is element 1 * 6 + 1 = 7.
    EXPECT_NEAR(f[7], want, 1e-3f);
  }
}

// WarpAffine reads only the first two rows of its matrix, as the fast
// engine's affine routines do: a third row left at zero, or holding anything
// else, samples as (0, 0, 1). Moving two columns left puts source column
// c + 2 at column c; column 7 samples past the right edge.
TEST(PortableWarp, AffineIgnoresTheThirdMatrixRow) {
  IMat in = Image(6, 8, PIX_FMT_GRAY8);
  itest::Randomize(in, 9, 0);
  // If these rows were used, the first would give a divisor of 0 and the second one of 3 at the
  // origin, and the samples would move.
  const float third_rows[][3] = {{0.f, 0.f, 0.f}, {0.01f, -0.02f, 3.f}};
  for (const auto& row : third_rows) {
    Matx33f m = Shift(2, 0);
    for (int c = 0; c < 3; ++c) m(2, c) = row[c];
    // WarpAffine takes no engine argument, so the choice is made through the shared default
    // context. It has to be set back to nullptr after the call, or later tests would run with this
    // engine as well.
    GetDefaultContext().engine_warp_affine = internal_cpu_engine();
    IMat out = WarpAffine(in, m, Size{8, 6}, PIX_FMT_GRAY8, INTERP_BILINEAR, BORDER_CONSTANT,
                          Vec4d{{9, 0, 0, 0}});
    GetDefaultContext().engine_warp_affine = nullptr;
    // The last row is left out because it has no row below to blend with. Columns stop at 4 for
    // the same reason: column 5 would read source column 7, which has no right neighbour.
    for (int r = 0; r < 5; ++r) {
      const uint8_t* s = in.ImageData(0) + r * 8;
      const uint8_t* d = out.ImageData(0) + r * 8;
      for (int c = 0; c <= 4; ++c) EXPECT_EQ(d[c], s[c + 2]) << r << "," << c << " third row " << row[2];
      // Column 7 reads source column 9, past the last column 7, so it holds the border value 9.
      EXPECT_EQ(d[7], 9) << r;
    }
  }
}

// ---- refusals -------------------------------------------------------------

class PortableGeometryDeath : public ::testing::Test {
 protected:
  void SetUp() override { itest::UseThreadsafeDeathTests(); }
};

TEST_F(PortableGeometryDeath, RefusedArguments) {
  IMat g16 = Image(4, 4, PIX_FMT_GRAY16), g16o = Image(8, 8, PIX_FMT_GRAY16);
  EXPECT_DEATH(internal_cpu_resize_gray16(g16, g16o, INTERP_AREA, Ctx()),
               "Assert failed: !\"unregistered interpolation method\"");
  IMat g = Image(4, 4, PIX_FMT_GRAY8), go = Image(2, 2, PIX_FMT_GRAY8);
  EXPECT_DEATH(internal_cpu_resize_u8(g, go, static_cast<InterpType>(2), Ctx()),
               "unregistered interpolation method");
  // Only the input's width of 5 breaks the rule here. The outputs have even sides, so the refusal
  // can come from nothing else.
  IMat odd = Image(4, 5, PIX_FMT_NV21), nv = Image(2, 2, PIX_FMT_NV21);
  // The text of the condition as a regular expression, with the parentheses escaped so that they
  // match literally.
  const char* even =
      "in.Rows\\(\\) % 2 == 0 && in.Cols\\(\\) % 2 == 0 && out.Rows\\(\\) % 2 == 0 && "
      "out.Cols\\(\\) % 2 == 0";
  EXPECT_DEATH(internal_cpu_resize_yuv420sp(odd, nv, INTERP_BILINEAR, Ctx()), even);
  EXPECT_DEATH(internal_cpu_crop_yuv420sp(odd, 0, 0, nv, Ctx()), even);
  IMat r90 = Image(4, 4, PIX_FMT_NV21);
  EXPECT_DEATH(internal_cpu_rotate_yuv420sp(odd, 90, r90, Ctx()), even);
  EXPECT_DEATH(internal_cpu_rotate_u8(g, 45, go, Ctx()), "!\"Unsupported rotate degree\"");
  // The flip has no separate output, so its condition names the input alone. The closing newline
  // pins the end of the text, so the longer four-part condition would not match.
  EXPECT_DEATH(internal_cpu_flip_yuv420sp(odd, true, Ctx()),
               "in.Rows\\(\\) % 2 == 0 && in.Cols\\(\\) % 2 == 0\n");
}

TEST_F(PortableGeometryDeath, NonContiguousImages) {
  std::vector<uint8_t> buffer(4 * 16 * 2);
  // Four pixels are used of each 16-byte row. The extents match those of g, which leaves the row
  // step as the only obstacle.
  IMat padded(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8, buffer.data(), IMatSteps{128, 16, 1, 1});
  ASSERT_FALSE(padded.Contiguous());
  IMat g = Image(4, 4, PIX_FMT_GRAY8);
  Vec4d value;
  EXPECT_DEATH(internal_cpu_flip_gray8(padded, true, Ctx()), "Assert failed: in.Contiguous\\(\\)\n");
  EXPECT_DEATH(internal_cpu_warp_gray8(padded, Shift(0, 0), g, INTERP_BILINEAR, BORDER_CONSTANT,
                                       value, Ctx()),
               "in.Contiguous\\(\\) && out.Contiguous\\(\\)");
  // The interpolation is checked before contiguity.
  EXPECT_DEATH(internal_cpu_warp_gray8(padded, Shift(0, 0), g, INTERP_AREA, BORDER_CONSTANT, value,
                                       Ctx()),
               "type == INTERP_BILINEAR");
  std::vector<uint8_t> yuv(4 * 8 * 3);
  // The sides are even, so the check for even sizes passes and the 8-byte rows, of which 4 are
  // used, cause the refusal.
  IMat nv(DEV_CPU, 1, 4, 4, PIX_FMT_NV12, yuv.data(), IMatSteps{96, 8, 1, 1});
  IMat nvo = Image(4, 4, PIX_FMT_NV12);
  EXPECT_DEATH(internal_cpu_rotate_yuv420sp(nv, 180, nvo, Ctx()),
               "in.Contiguous\\(\\) && out.Contiguous\\(\\)");
}

}  // namespace
}  // namespace sdk_cv
