/*
 * Checks the encoders from packed RGB, BGR, RGBA and BGRA to NV12, NV21 and I420, in their
 * one-header and per-plane forms. Source images are filled from a colour table, from coordinate
 * patterns or from a sweep over colours, then encoded, and the planes are compared with table
 * values or with the reference formulas applied to the source pixels. Chroma is expected from
 * pixels at even rows and columns only. The status tests alter headers of calls whose sizes fit
 * together, and a final test sends red through an encoder and back through a decoder.
 */
#include <gtest/gtest.h>

#include <string>

#include "velrix_test_kit.h"
#include "velrix_yuv.h"
#include "yuv_test_util.h"

namespace yuv_encode_test {
namespace {

using namespace yuv_test;
using velrix_test::Call;
using velrix_test::GuardedImage;
using velrix_test::StatusCase;
using velrix_test::U8;

using EncodeFn = mvr_status (*)(const FastImageMat*, const FastImageMat*);
using NvPlanesFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*);
using I420PlanesFn = mvr_status (*)(const FastImageMat*, const FastImageMat*,
                                    const FastImageMat*, const FastImageMat*);

// The vu flag must agree with both functions of the row, since the checks use it to find U and V
// within a pair: U is at offset 1 when it is true and at offset 0 otherwise. The per-plane form
// takes the source first, then luma and chroma.
struct NvEncoder {
  EncodeFn one;
  NvPlanesFn planes;
  bool vu;
  ColorFormat fmt;
};

const NvEncoder kNvEncoders[] = {
    {velrix_rgb24_to_nv12, velrix_rgb24_to_nv12_planes, false, kRgb24},
    {velrix_bgr24_to_nv12, velrix_bgr24_to_nv12_planes, false, kBgr24},
    {velrix_rgba_to_nv12, velrix_rgba_to_nv12_planes, false, kRgba},
    {velrix_bgra_to_nv12, velrix_bgra_to_nv12_planes, false, kBgra},
    {velrix_rgb24_to_nv21, velrix_rgb24_to_nv21_planes, true, kRgb24},
    {velrix_bgr24_to_nv21, velrix_bgr24_to_nv21_planes, true, kBgr24},
    {velrix_rgba_to_nv21, velrix_rgba_to_nv21_planes, true, kRgba},
    {velrix_bgra_to_nv21, velrix_bgra_to_nv21_planes, true, kBgra},
};

// The per-plane function writes three destinations in the order Y, U, V. No byte-order flag is
// needed because U and V do not share pairs.
struct I420Encoder {
  EncodeFn one;
  I420PlanesFn planes;
  ColorFormat fmt;
};

const I420Encoder kI420Encoders[] = {
    {velrix_rgb24_to_i420, velrix_rgb24_to_i420_planes, kRgb24},
    {velrix_bgr24_to_i420, velrix_bgr24_to_i420_planes, kBgr24},
    {velrix_rgba_to_i420, velrix_rgba_to_i420_planes, kRgba},
    {velrix_bgra_to_i420, velrix_bgra_to_i420_planes, kBgra},
};

// A packed colour image with coordinate-coded R, G, B (alpha a fourth pattern
// that must not matter).
Buffer coded_image(int w, int h, int step, const ColorFormat& f) {
  // Buffer takes its step in bytes, and at() takes a byte offset within the row, hence c * f.bytes
  // below. The step must be at least w * f.bytes; a larger one leaves padding between the rows.
  Buffer img(w, h, step, f.bytes);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      uint8_t* p = img.at(r, c * f.bytes);
      put_rgb(p, f, Rgb{code_y(r, c), code_u(r, c), code_v(r, c)});
      // Alpha is set after put_rgb so that the pattern replaces whatever that call left in the
      // fourth byte. Because it varies from pixel to pixel, an encoder that mixed alpha into a
      // colour would miss the expected values.
      if (f.bytes == 4) p[3] = static_cast<uint8_t>(r * 5 + c);
    }
  return img;
}

// Reads a pixel back as R, G, B whatever its byte order. With blue at offset 0 red is taken from
// byte 2, and with blue at offset 2 from byte 0. Alpha is dropped.
Rgb rgb_at(Buffer& img, const ColorFormat& f, int r, int c) {
  const uint8_t* p = img.at(r, c * f.bytes);
  return {p[2 - f.blue], p[1], p[f.blue]};
}

// Each row gives a colour and its expected Y, U, V for the two encoder families, which use
// different ranges. White has luma 255 in NV and 235 in I420, black has 0 and 16, and red gives
// (76, 84, 255) against (82, 90, 240). The nv triple is in U, V order even for NV21; the tests
// swap the positions.
const struct {
  uint8_t rgb[3];
  uint8_t nv[3];
  uint8_t i420[3];
} kSamples[] = {
    {{0, 0, 0}, {0, 128, 128}, {16, 128, 128}},
    {{255, 255, 255}, {255, 128, 128}, {235, 128, 128}},
    {{128, 128, 128}, {128, 128, 128}, {126, 128, 128}},
    {{255, 0, 0}, {76, 84, 255}, {82, 90, 240}},
    {{0, 255, 0}, {147, 42, 18}, {145, 54, 34}},
    {{0, 0, 255}, {32, 255, 104}, {41, 240, 110}},
    {{255, 255, 0}, {223, 0, 152}, {210, 16, 146}},
};

// Sample colour i fills columns 2i and 2i + 1 (modulo the table).
Buffer sample_image(int w, int h, const ColorFormat& f) {
  Buffer img(w, h, w * f.bytes, f.bytes);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // The colour depends on the column pair alone, so the four pixels of a 2x2 block are equal
      // and the choice of chroma pixel cannot affect the result. At width 20 the ten pairs show
      // samples 0 to 6 and then 0 to 2, which puts samples 1 and 2 into columns 16 to 19.
      const uint8_t* s = kSamples[(c / 2) % 7].rgb;
      put_rgb(img.at(r, c * f.bytes), f, Rgb{s[0], s[1], s[2]});
    }
  return img;
}

// Each sample colour fills one 2x2 block; 20 columns cover a vector block of
// 8 (and of 16 for I420) plus tails.
TEST(NvEncode, SampleTable) {
  const int w = 20, h = 2;
  for (const NvEncoder& e : kNvEncoders) {
    SCOPED_TRACE(std::string(e.vu ? "nv21 " : "nv12 ") + e.fmt.name);
    Buffer img = sample_image(w, h, e.fmt);
    // Two luma rows and one chroma row, packed, so row 2 holds the ten pairs of the image.
    Buffer frame(w, 3, w);
    ASSERT_EQ(MVR_SUCCESS, e.one(img.hdr(), frame.hdr()));
    for (int c = 0; c < w; ++c) {
      const uint8_t* want = kSamples[(c / 2) % 7].nv;
      EXPECT_EQ(*frame.at(0, c), want[0]) << c;
      EXPECT_EQ(*frame.at(1, c), want[0]) << c;
      // A chroma pair starts at an even column and serves the odd one after it, so it is checked
      // once. At c = 6 the NV12 frame has U in byte 6 and V in byte 7, and the NV21 frame has them
      // the other way round.
      if (c % 2 == 0) {
        EXPECT_EQ(*frame.at(2, c + (e.vu ? 1 : 0)), want[1]) << c;
        EXPECT_EQ(*frame.at(2, c + (e.vu ? 0 : 1)), want[2]) << c;
      }
    }
  }
}

TEST(I420Encode, SampleTable) {
  const int w = 20, h = 2;
  for (const I420Encoder& e : kI420Encoders) {
    SCOPED_TRACE(e.fmt.name);
    Buffer img = sample_image(w, h, e.fmt);
    Buffer frame(w, 3, w);
    ASSERT_EQ(MVR_SUCCESS, e.one(img.hdr(), frame.hdr()));
    for (int c = 0; c < w; ++c) {
      const uint8_t* want = kSamples[(c / 2) % 7].i420;
      EXPECT_EQ(*frame.at(1, c), want[0]) << c;
      if (c % 2 == 0) {
        // With height 2 there is one half row for each chroma plane, so index 0 is U and index 1
        // is V. In this packed frame of width 20, U fills bytes 40 to 49 and V bytes 50 to 59.
        EXPECT_EQ(frame.mem[i420_half_row(h, w, w, 0) + c / 2], want[1]) << c;
        EXPECT_EQ(frame.mem[i420_half_row(h, w, w, 1) + c / 2], want[2]) << c;
      }
    }
  }
}

// Chroma comes from the top-left pixel of each block, never an average.
TEST(NvEncode, ChromaFromTopLeftPixel) {
  Buffer img(2, 2, 6, 3);
  // Pixel i goes to row i / 2 and column i % 2 of a packed image with 6-byte rows. Only the
  // top-left pixel is red. Averaging the block would give V = (255 + 3 * 104) / 4, about 142, and
  // U = (84 + 3 * 255) / 4, about 212, far from the 255 and 84 expected below.
  for (int i = 0; i < 4; ++i) put_rgb(img.mem.data() + (i / 2) * 6 + (i % 2) * 3, kRgb24,
                                      i == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255});
  Buffer frame(2, 3, 2);
  ASSERT_EQ(MVR_SUCCESS, velrix_rgb24_to_nv21(img.hdr(), frame.hdr()));
  EXPECT_EQ(*frame.at(0, 0), 76);
  EXPECT_EQ(*frame.at(0, 1), 32);
  EXPECT_EQ(*frame.at(1, 0), 32);
  EXPECT_EQ(*frame.at(2, 0), 255);  // V of red
  EXPECT_EQ(*frame.at(2, 1), 84);   // U of red
}

// Luma and chroma come as separate pointers, so the same check serves a one-header frame, where
// chroma points at row h, and two separate planes. Both must use the one step passed in. For an
// odd width the chroma rows need cols + 1 readable bytes, as the last pair extends past the last
// column.
void expect_nv_frame(Buffer& img, const ColorFormat& f, bool vu, int step, uint8_t* luma,
                     uint8_t* chroma) {
  for (int r = 0; r < img.rows; ++r)
    for (int c = 0; c < img.cols; ++c) {
      const Rgb p = rgb_at(img, f, r, c);
      const Yuv want = nv_encode_px(p[0], p[1], p[2]);
      // Plain comparisons over the 720p frames: an assertion per value cost
      // more than the encoding.
      if (luma[static_cast<size_t>(r) * step + c] != want[0]) FAIL() << "luma " << r << "," << c;
      // Even coordinates mark the top-left pixel of a block, and c is then also the byte offset of
      // its pair. In a 5 x 3 image pixel (2, 4) is a block of its own: its pair is in chroma row
      // 1, bytes 4 and 5.
      if (r % 2 == 0 && c % 2 == 0) {
        const uint8_t* pair = chroma + static_cast<size_t>(r / 2) * step + c;
        if (pair[vu ? 1 : 0] != want[1] || pair[vu ? 0 : 1] != want[2])
          FAIL() << "chroma " << r << "," << c << ": U " << int(pair[vu ? 1 : 0]) << " V "
                 << int(pair[vu ? 0 : 1]) << " != " << int(want[1]) << " " << int(want[2]);
      }
    }
}

// Layouts: 4x2 with step 8, 4x6 packed, 5x3 odd, one row of 5, a padded
// 1280x720 frame. Nothing is written past the frame (exact buffers).
TEST(NvEncode, CoordinateCodedLayouts) {
  struct Layout {
    int w, h, step;
  };
  const Layout layouts[] = {{4, 2, 8}, {4, 6, 4}, {5, 3, 6}, {5, 1, 6}, {19, 5, 24},
                            {1280, 720, 1344}};
  for (const Layout& l : layouts) {
    for (const NvEncoder& e : kNvEncoders) {
      SCOPED_TRACE(std::string(e.vu ? "nv21 " : "nv12 ") + e.fmt.name + " " +
                   std::to_string(l.w) + "x" + std::to_string(l.h));
      // The four extra bytes per row make the source step differ from the pixel width, so an
      // encoder that assumed packed rows would drift from the second row on.
      Buffer img = coded_image(l.w, l.h, l.w * e.fmt.bytes + 4, e.fmt);
      Buffer frame(l.w, l.h + (l.h + 1) / 2, l.step);
      ASSERT_EQ(MVR_SUCCESS, e.one(img.hdr(), frame.hdr()));
      expect_nv_frame(img, e.fmt, e.vu, l.step, frame.at(0, 0), frame.at(l.h, 0));
      // The per-plane form writes the same planes.
      Buffer luma(l.w, l.h, l.step), chroma(l.w, (l.h + 1) / 2, l.step);
      // Odd sizes go through this form too, unlike in the NV decode test: the chroma plane has (h
      // + 1) / 2 rows, so 5 x 3 uses 2 of them. Its cols stay at the image width while the step
      // leaves room for the sixth byte.
      ASSERT_EQ(MVR_SUCCESS, e.planes(img.hdr(), luma.hdr(), chroma.hdr()));
      expect_nv_frame(img, e.fmt, e.vu, l.step, luma.at(0, 0), chroma.at(0, 0));
    }
  }
}

// Rows of 14 pixels are shorter than any vector block, so every pixel takes
// the per-pixel path: each colour with R in 0..255 and G, B in steps of 17
// fills one 2x2 block, and luma and chroma follow the formulas (rounding and
// both chroma clamps included).
TEST(NvEncode, EveryRedWithCoarseGreenAndBlueInTheRowTail) {
  // There are 65536 colours and a row pair holds 7 blocks, so the division rounds up to 9363 row
  // pairs and h is 18726. Without rounding up, the last 2 colours would have no block.
  const int w = 14, blocks = 256 * 16 * 16, h = 2 * ((blocks + w / 2 - 1) / (w / 2));
  for (const NvEncoder& e : kNvEncoders) {
    SCOPED_TRACE(std::string(e.vu ? "nv21 " : "nv12 ") + e.fmt.name);
    Buffer img(w, h, w * e.fmt.bytes, e.fmt.bytes);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        // The block number i is split into digits: R is i % 256, G the next 16 values and B the 16
        // after those, with 15 * 17 = 255 reaching full scale. Block 4660 gives R = 52, G = 2 * 17
        // = 34 and B = 1 * 17 = 17. The 5 blocks beyond 65535 wrap round to the first colours.
        const int i = (r / 2) * (w / 2) + c / 2;
        put_rgb(img.at(r, c * e.fmt.bytes), e.fmt,
                Rgb{static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i / 256 % 16 * 17),
                    static_cast<uint8_t>(i / 4096 % 16 * 17)});
      }
    Buffer frame(w, h + h / 2, w);
    ASSERT_EQ(MVR_SUCCESS, e.one(img.hdr(), frame.hdr()));
    expect_nv_frame(img, e.fmt, e.vu, w, frame.at(0, 0), frame.at(h, 0));
  }
}

TEST(I420Encode, CoordinateCodedLayoutsAndPlanes) {
  struct Layout {
    int w, h, step;
  };
  const Layout layouts[] = {{4, 2, 8}, {4, 6, 4}, {36, 6, 40}, {1280, 720, 1344}};
  for (const Layout& l : layouts) {
    for (const I420Encoder& e : kI420Encoders) {
      SCOPED_TRACE(std::string(e.fmt.name) + " " + std::to_string(l.w) + "x" + std::to_string(l.h));
      Buffer img = coded_image(l.w, l.h, l.w * e.fmt.bytes, e.fmt);
      Buffer frame(l.w, l.h * 3 / 2, l.step);
      ASSERT_EQ(MVR_SUCCESS, e.one(img.hdr(), frame.hdr()));
      // The three planes have different steps, w + 2, w / 2 + 3 and w / 2, so each destination
      // must be advanced by its own step. For width 4 these are 6, 5 and 2.
      Buffer y(l.w, l.h, l.w + 2), u(l.w / 2, l.h / 2, l.w / 2 + 3), v(l.w / 2, l.h / 2, l.w / 2);
      ASSERT_EQ(MVR_SUCCESS, e.planes(img.hdr(), y.hdr(), u.hdr(), v.hdr()));
      for (int r = 0; r < l.h; ++r)
        for (int c = 0; c < l.w; ++c) {
          const Rgb p = rgb_at(img, e.fmt, r, c);
          const Yuv want = i420_encode_px(p[0], p[1], p[2]);
          // Plain comparisons, as in expect_nv_frame.
          if (*frame.at(r, c) != want[0] || *y.at(r, c) != want[0])
            FAIL() << "luma " << r << "," << c << ": " << int(*frame.at(r, c)) << " (one header) "
                   << int(*y.at(r, c)) << " (planes) != " << int(want[0]);
          // Luma was compared for this pixel already; only the top-left pixel of a block goes on
          // to the chroma check. I420 follows the same no-averaging rule as the NV encoders.
          if (r % 2 || c % 2) continue;
          const int k = r / 2, j = c / 2;
          // Collects U and V from the one-header frame and then from the separate planes, so one
          // comparison covers both forms. The V half rows follow the l.h / 2 half rows of U, which
          // is why the second index is offset by that amount.
          const uint8_t got[4] = {frame.mem[i420_half_row(l.h, l.w, l.step, k) + j],
                                  frame.mem[i420_half_row(l.h, l.w, l.step, l.h / 2 + k) + j],
                                  *u.at(k, j), *v.at(k, j)};
          if (got[0] != want[1] || got[1] != want[2] || got[2] != want[1] || got[3] != want[2])
            FAIL() << "chroma " << r << "," << c << ": U " << int(got[0]) << " V " << int(got[1])
                   << " (one header), U " << int(got[2]) << " V " << int(got[3])
                   << " (planes) != " << int(want[1]) << " " << int(want[2]);
        }
    }
  }
}

std::function<void(Call&)> edit_src(std::function<void(FastImageMat&)> e) {
  return [e](Call& c) { e(c.src[0]); };
}
// The index selects the destination, because a per-plane encoder has two or three of them. It is
// captured by value along with e, as the returned function runs after both parameters are gone.
std::function<void(Call&)> edit_dst(size_t i, std::function<void(FastImageMat&)> e) {
  return [i, e](Call& c) { e(c.dst[i]); };
}

TEST(NvEncode, OneHeaderStatuses) {
  auto call = [](Call& c) { return velrix_bgra_to_nv21(c.s[0], c.d[0]); };
  // Frames of 5 and 3 rows have remainders 2 and 0 when divided by 3, so they pass the remainder
  // test and are refused for being shorter than the 4 + 2 = 6 rows needed. With 7 rows there is
  // enough room, but the remainder is 1, which no height produces.
  const std::vector<StatusCase> cases = {
      {"null destination header", velrix_test::null_dst_header(), MVR_INVALID_ARGUMENTS},
      {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
      {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
      {"destination rows 7", edit_dst(0, [](FastImageMat& m) { m.rows = 7; }),
       MVR_INVALID_ARGUMENTS},
      {"source step short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
      {"destination step below cols", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
      {"widths differ", edit_src([](FastImageMat& m) { m.cols = 6; }), MVR_INVALID_ARGUMENTS},
      // The frame must hold H + ceil(H/2) rows for the source's height.
      {"frame of 5 rows for height 4", edit_dst(0, [](FastImageMat& m) { m.rows = 5; }),
       MVR_INVALID_ARGUMENTS},
      {"frame of 3 rows for height 4", edit_dst(0, [](FastImageMat& m) { m.rows = 3; }),
       MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table({U8(4)}, {{8, 4}}, {U8(1)}, {{8, 6}}, call, cases);
}

TEST(NvEncode, OneRowOddWidth) {
  // Width 5, one row: one luma row of 5 bytes and one chroma row of 6 bytes.
  Buffer img = coded_image(5, 1, 15, kRgb24);
  // Both frames have the 1 + 1 rows that height 1 needs; only the step differs. A step of 5 cannot
  // hold the three chroma pairs.
  Buffer tight(5, 2, 5), frame(5, 2, 6);
  EXPECT_EQ(MVR_INVALID_ARGUMENTS, velrix_rgb24_to_nv21(img.hdr(), tight.hdr()));
  ASSERT_EQ(MVR_SUCCESS, velrix_rgb24_to_nv21(img.hdr(), frame.hdr()));
  const Yuv last = nv_encode_px(code_y(0, 4), code_u(0, 4), code_v(0, 4));
  // Column 4 has no right-hand neighbour, yet its pair must be complete. NV21 stores V first, so
  // want index 2 is expected in byte 4 and index 1 in byte 5.
  EXPECT_EQ(*frame.at(1, 4), last[2]);
  EXPECT_EQ(*frame.at(1, 5), last[1]);
}

TEST(NvEncode, PlaneStatuses) {
  auto call = [](Call& c) { return velrix_rgb24_to_nv12_planes(c.s[0], c.d[0], c.d[1]); };
  // The chroma plane must repeat the luma step and the full width in bytes, so cols = 4 for a
  // width of 8 is refused. Height 4 needs 2 chroma rows, and the last case offers 1.
  const std::vector<StatusCase> cases = {
      {"null luma header", velrix_test::null_dst_header(0), MVR_INVALID_ARGUMENTS},
      {"null chroma header", velrix_test::null_dst_header(1), MVR_INVALID_ARGUMENTS},
      {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
      {"chroma dims 0", velrix_test::dst_dims0(1), MVR_NOT_INITIALIZED},
      {"chroma step differs", edit_dst(1, [](FastImageMat& m) { m.step += 4; }),
       MVR_INVALID_ARGUMENTS},
      {"chroma cols differ", edit_dst(1, [](FastImageMat& m) { m.cols = 4; }),
       MVR_INVALID_ARGUMENTS},
      // Sizes and steps the per-plane form did not check.
      {"source step short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
      {"luma shorter than the source",
       edit_dst(0, [](FastImageMat& m) { m.rows = 2; }), MVR_INVALID_ARGUMENTS},
      {"chroma rows below ceil(H/2)", edit_dst(1, [](FastImageMat& m) { m.rows = 1; }),
       MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table({U8(3)}, {{8, 4}}, {U8(1), U8(1)}, {{8, 4}, {8, 2}}, call, cases);
}

TEST(I420Encode, OneHeaderStatuses) {
  auto call = [](Call& c) { return velrix_rgba_to_i420(c.s[0], c.d[0]); };
  // The accepted row counts agree with a frame height of rows / 3 * 2 in integer division: 3, 4
  // and 5 give 2, while 6 gives 4 and no longer matches the source. A larger frame is thus not
  // simply accepted. The odd-width case changes both headers so that the widths still agree.
  const std::vector<StatusCase> cases = {
      {"null destination header", velrix_test::null_dst_header(), MVR_INVALID_ARGUMENTS},
      {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
      // Source height 2 with frame rows 3, 4 or 5 is fine; 6 is not.
      {"frame rows 4", edit_dst(0, [](FastImageMat& m) { m.rows = 4; }), MVR_SUCCESS},
      {"frame rows 5", edit_dst(0, [](FastImageMat& m) { m.rows = 5; }), MVR_SUCCESS},
      {"frame rows 6", edit_dst(0, [](FastImageMat& m) { m.rows = 6; }), MVR_INVALID_ARGUMENTS},
      {"odd width", both(edit_src([](FastImageMat& m) { m.cols = 5; }),
                         edit_dst(0, [](FastImageMat& m) { m.cols = 5; })),
       MVR_INVALID_ARGUMENTS},
      {"source step short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table({U8(4)}, {{6, 2}}, {U8(1)}, {{6, 5}}, call, cases);
}

TEST(I420Encode, RowsPastTheFrameStayUntouched) {
  Buffer img = coded_image(6, 2, 24, kRgba);
  Buffer frame(6, 5, 6);
  ASSERT_EQ(MVR_SUCCESS, velrix_rgba_to_i420(img.hdr(), frame.hdr()));
  // The image uses rows 0 and 1 for luma and row 2 for chroma. Nothing in this test writes 0x5A,
  // so the check relies on a new Buffer already being filled with it; changing that fill means
  // changing this value.
  for (int r = 3; r < 5; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(*frame.at(r, c), 0x5A);
}

TEST(I420Encode, PlaneStatuses) {
  auto call = [](Call& c) {
    return velrix_bgr24_to_i420_planes(c.s[0], c.d[0], c.d[1], c.d[2]);
  };
  // The source edits change one header only, so the destination planes keep their sizes for 8 x 4.
  // U with 1 row is below the 2 that height 4 needs. The two short-step cases pick luma and V by
  // index, which shows that the steps are checked on more than the first plane.
  const std::vector<StatusCase> cases = {
      {"null U header", velrix_test::null_dst_header(1), MVR_INVALID_ARGUMENTS},
      {"null V header", velrix_test::null_dst_header(2), MVR_INVALID_ARGUMENTS},
      {"luma dims 0", velrix_test::dst_dims0(0), MVR_NOT_INITIALIZED},
      // Evenness, sizes and steps, none of which the per-plane form checked:
      // an odd height dropped a row and an odd width ran past the rows.
      {"odd source height", edit_src([](FastImageMat& m) { m.rows = 3; }), MVR_INVALID_ARGUMENTS},
      {"odd source width", edit_src([](FastImageMat& m) { m.cols = 7; }), MVR_INVALID_ARGUMENTS},
      {"U plane too small", edit_dst(1, [](FastImageMat& m) { m.rows = 1; }),
       MVR_INVALID_ARGUMENTS},
      {"luma step short", velrix_test::dst_step_short(0), MVR_INVALID_ARGUMENTS},
      {"V step short", velrix_test::dst_step_short(2), MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table({U8(3)}, {{8, 4}}, {U8(1), U8(1), U8(1)},
                                {{8, 4}, {4, 2}, {4, 2}}, call, cases);
}

// Decoding what the encoders wrote: the sets are not exact inverses, but pure
// red through I420 comes back as (255, 1, 0).
TEST(Yuv420RoundTrip, RedThroughI420) {
  Buffer img(2, 2, 6, 3);
  for (int i = 0; i < 4; ++i) put_rgb(img.mem.data() + i * 3, kRgb24, Rgb{255, 0, 0});
  Buffer frame(2, 3, 2);
  ASSERT_EQ(MVR_SUCCESS, velrix_rgb24_to_i420(img.hdr(), frame.hdr()));
  GuardedImage out(U8(3), 2, 2);
  ASSERT_EQ(MVR_SUCCESS, velrix_i420_to_rgb24(frame.hdr(), out.hdr()));
  // Offsets 3 to 5 of row 1 are the bottom-right pixel, which did not supply the chroma itself.
  // Red is encoded as (82, 90, 240), and the I420 decode table lists exactly that triple as (255,
  // 1, 0).
  EXPECT_EQ(out.row(1)[3], 255);
  EXPECT_EQ(out.row(1)[4], 1);
  EXPECT_EQ(out.row(1)[5], 0);
}

}  // namespace
}  // namespace yuv_encode_test
