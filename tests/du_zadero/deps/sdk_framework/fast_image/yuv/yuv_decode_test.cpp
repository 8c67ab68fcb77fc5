/*
 * Checks the decoders that turn NV12, NV21 and I420 frames into packed RGB, BGR, RGBA and BGRA,
 * together with the luma-only extraction. The coordinate-coded tests build a frame from per-sample
 * functions, decode it into a guarded image and compare the pixels with reference formulas;
 * even-sized frames then go through the per-plane form, which must give the same image. The
 * decoder tables keep the byte order and pixel format beside the function pointers, so the frame
 * builder, the decoder and the checker agree on them. The status tests start from sizes that fit
 * together, alter one or two headers and compare the returned code.
 */
#include <gtest/gtest.h>

#include <string>

#include "velrix_test_kit.h"
#include "velrix_yuv.h"
#include "yuv_test_util.h"

namespace {

using namespace yuv_test;
using velrix_test::GuardedImage;
using velrix_test::U8;

using DecodeFn = mvr_status (*)(const FastImageMat*, const FastImageMat*);
using NvPlanesFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*);
using I420PlanesFn = mvr_status (*)(const FastImageMat*, const FastImageMat*,
                                    const FastImageMat*, const FastImageMat*);

// One row of the NV test table. The vu flag steers both nv_frame and expect_nv_decoded, so it must
// match the two functions in the row: true means V comes first in each chroma pair. With a wrong
// flag the frame would be built with U and V swapped relative to what the decoder reads.
struct NvDecoder {
  DecodeFn one;
  NvPlanesFn planes;
  bool vu;
  ColorFormat fmt;
};

const NvDecoder kNvDecoders[] = {
    {velrix_nv12_to_rgb24, velrix_nv12_to_rgb24_planes, false, kRgb24},
    {velrix_nv12_to_bgr24, velrix_nv12_to_bgr24_planes, false, kBgr24},
    {velrix_nv12_to_rgba, velrix_nv12_to_rgba_planes, false, kRgba},
    {velrix_nv12_to_bgra, velrix_nv12_to_bgra_planes, false, kBgra},
    {velrix_nv21_to_rgb24, velrix_nv21_to_rgb24_planes, true, kRgb24},
    {velrix_nv21_to_bgr24, velrix_nv21_to_bgr24_planes, true, kBgr24},
    {velrix_nv21_to_rgba, velrix_nv21_to_rgba_planes, true, kRgba},
    {velrix_nv21_to_bgra, velrix_nv21_to_bgra_planes, true, kBgra},
};

// There is no byte-order flag here, because the I420 chroma planes are separate and the tests lay
// them out as U followed by V. The per-plane function therefore takes three source headers and a
// destination.
struct I420Decoder {
  DecodeFn one;
  I420PlanesFn planes;
  ColorFormat fmt;
};

const I420Decoder kI420Decoders[] = {
    {velrix_i420_to_rgb24, velrix_i420_to_rgb24_planes, kRgb24},
    {velrix_i420_to_bgr24, velrix_i420_to_bgr24_planes, kBgr24},
    {velrix_i420_to_rgba, velrix_i420_to_rgba_planes, kRgba},
    {velrix_i420_to_bgra, velrix_i420_to_bgra_planes, kBgra},
};

std::string name_of(bool vu, const ColorFormat& f) {
  return std::string(vu ? "nv21_to_" : "nv12_to_") + f.name;
}

// A one-header NV frame of width w, luma height h and the given step; chroma
// pair j of chroma row k holds (U, V) in the frame's byte order.
template <class Fy, class Fu, class Fv>
Buffer nv_frame(int w, int h, int step, bool vu, Fy y_of, Fu u_of, Fv v_of) {
  // Chroma takes h / 2 rows rounded up, so height 3 gives 3 + 2 = 5 rows. The frame keeps cols = w
  // even for an odd width, although a chroma row then fills w + 1 bytes; the caller must pass a
  // step of at least w + 1 in that case, or the last pair would spill into the next row.
  Buffer f(w, h + (h + 1) / 2, step);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) *f.at(r, c) = y_of(r, c);
  // Both bounds round up, so the last column or row of an odd size still has a chroma pair. For w
  // = 5, j runs from 0 to 2 and the last pair lands in bytes 4 and 5, one byte beyond the visible
  // width.
  for (int k = 0; k < (h + 1) / 2; ++k)
    for (int j = 0; j < (w + 1) / 2; ++j) {
      *f.at(h + k, 2 * j + (vu ? 1 : 0)) = u_of(k, j);
      *f.at(h + k, 2 * j + (vu ? 0 : 1)) = v_of(k, j);
    }
  return f;
}

// Every pixel of dst against the formula, reading the frame by its layout.
void expect_nv_decoded(Buffer& f, int h, bool vu, const ColorFormat& fmt, GuardedImage& dst) {
  // The guards come first, since matching pixels would say nothing about a write outside the
  // image. A failed ASSERT or FAIL in this helper returns from the helper alone, so the calling
  // test continues with its next check.
  ASSERT_TRUE(dst.guards_intact());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < f.cols; ++c) {
      // c / 2 * 2 rounds the column down to the start of its pair. Pixel (3, 5) of a frame of
      // height 4 thus reads chroma row 4 + 1 = 5, bytes 4 and 5, the same pair as pixels (2, 4),
      // (2, 5) and (3, 4).
      const uint8_t* pair = f.at(h + r / 2, c / 2 * 2);
      const int U = vu ? pair[1] : pair[0], V = vu ? pair[0] : pair[1];
      uint8_t want[4];
      put_rgb(want, fmt, nv_decode_px(*f.at(r, c), U, V));
      // Plain comparisons over the 720p frames: an assertion per pixel cost
      // more than the decoding.
      if (std::memcmp(dst.row(r) + c * fmt.bytes, want, fmt.bytes) != 0)
        FAIL() << "pixel (" << r << ", " << c << ")";
    }
}

// Y, U, V -> R, G, B of the full-range decoder.
TEST(NvDecode, SampleTableInVectorBlocksAndTails) {
  // The last sample's red and green terms, 7808 and 5728, sit on and half
  // way between multiples of 64: a rounding term off by one shows in them.
  const int samples[10][6] = {{0, 128, 128, 0, 0, 0},     {255, 128, 128, 255, 255, 255},
                              {16, 128, 128, 16, 16, 16}, {128, 128, 128, 128, 128, 128},
                              {76, 84, 255, 247, 5, 0},   {147, 42, 18, 0, 255, 0},
                              {32, 255, 104, 0, 1, 250},  {0, 0, 0, 0, 136, 0},
                              {255, 255, 255, 255, 120, 255}, {100, 128, 144, 122, 89, 100}};
  // 23 pairs: 32 columns go through the vector blocks, the last 7 pairs
  // (samples 6 ... 9, 0 ... 2) through the tail.
  const int w = 46, h = 3;
  for (const NvDecoder& d : kNvDecoders) {
    SCOPED_TRACE(name_of(d.vu, d.fmt));
    // Luma is indexed by c / 2 and chroma by j, so both planes change sample at the same pair and
    // a pair of columns shows one table entry. Column 27 belongs to pair 13 and gets sample 3. The
    // rows are identical, and with height 3 the last one reads a second chroma row that no other
    // luma row uses.
    Buffer f = nv_frame(
        w, h, w, d.vu, [&](int, int c) { return samples[(c / 2) % 10][0]; },
        [&](int, int j) { return samples[j % 10][1]; }, [&](int, int j) { return samples[j % 10][2]; });
    GuardedImage dst(U8(d.fmt.bytes), w, h);
    ASSERT_EQ(MVR_SUCCESS, d.one(f.hdr(), dst.hdr()));
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const int* s = samples[(c / 2) % 10];
        const uint8_t* p = dst.row(r) + c * d.fmt.bytes;
        // blue is the byte offset of the blue channel, 0 or 2, and red sits at the mirrored offset
        // 2 - blue. Green stays at byte 1 in either order, so one set of checks serves the four
        // formats.
        EXPECT_EQ(p[2 - d.fmt.blue], s[3]) << r << "," << c;
        EXPECT_EQ(p[1], s[4]) << r << "," << c;
        EXPECT_EQ(p[d.fmt.blue], s[5]) << r << "," << c;
        if (d.fmt.bytes == 4) {
          EXPECT_EQ(p[3], 255);
        }
      }
  }
}

// Coordinate-coded frames in the layouts callers hand over, including odd
// sizes (pixel (4, 2) of 5 x 3 reads chroma row 1, bytes 4 and 5), one row,
// a one-column frame (its chroma pair in bytes 0 and 1 of a 2-byte step) and
// a padded camera frame; one-header and per-plane forms.
TEST(NvDecode, CoordinateCodedLayouts) {
  struct Layout {
    int w, h, step;
  };
  const Layout layouts[] = {{4, 2, 8}, {4, 6, 4}, {5, 3, 6}, {5, 1, 6},
                            {1, 3, 2}, {33, 5, 40}, {1280, 720, 1344}};
  for (const Layout& l : layouts) {
    for (const NvDecoder& d : kNvDecoders) {
      SCOPED_TRACE(name_of(d.vu, d.fmt) + " " + std::to_string(l.w) + "x" + std::to_string(l.h));
      Buffer f = nv_frame(l.w, l.h, l.step, d.vu, code_y, code_u, code_v);
      GuardedImage dst(U8(d.fmt.bytes), l.w, l.h);
      ASSERT_EQ(MVR_SUCCESS, d.one(f.hdr(), dst.hdr()));
      expect_nv_decoded(f, l.h, d.vu, d.fmt, dst);
      // The per-plane form refuses odd rows, as PlaneStatuses shows, and l.h / 2 below would drop
      // the last chroma row of an odd height. Odd layouts are therefore covered by the one-header
      // form alone.
      if (l.w % 2 || l.h % 2) continue;
      // The same planes through the per-plane form.
      FastImageMat luma = velrix_mat_u8(1, l.w, l.h, l.step, f.at(0, 0));
      // Both headers are views into the memory of f, so f has to outlive the call. Chroma starts
      // right after the l.h luma rows, its width is given in bytes rather than pairs, and it uses
      // the luma step because the per-plane form requires equal steps.
      FastImageMat chroma = velrix_mat_u8(1, l.w, l.h / 2, l.step, f.at(l.h, 0));
      GuardedImage dst2(U8(d.fmt.bytes), l.w, l.h);
      ASSERT_EQ(MVR_SUCCESS, d.planes(&luma, &chroma, dst2.hdr()));
      EXPECT_EQ(dst.pixels(), dst2.pixels());
    }
  }
}

TEST(NvDecode, NeutralChromaIsGreyAndEqualForBothOrders) {
  // With U and V both 128 the byte order of a pair makes no difference, so the same buffer can be
  // handed to the NV12 and the NV21 decoder. Any difference between the two images would come from
  // the decoders and not from the input.
  Buffer f = nv_frame(
      18, 2, 18, false, code_y, [](int, int) { return 128; }, [](int, int) { return 128; });
  GuardedImage a(U8(3), 18, 2), b(U8(3), 18, 2);
  ASSERT_EQ(MVR_SUCCESS, velrix_nv12_to_rgb24(f.hdr(), a.hdr()));
  ASSERT_EQ(MVR_SUCCESS, velrix_nv21_to_rgb24(f.hdr(), b.hdr()));
  EXPECT_EQ(a.pixels(), b.pixels());
  // Neutral chroma must leave the luma value unchanged in the colour channels. Red and blue, bytes
  // 0 and 2 of a pixel, are compared because they would move first if the two chroma offsets were
  // not removed exactly.
  for (int c = 0; c < 18; ++c) {
    EXPECT_EQ(a.row(1)[3 * c], code_y(1, c));
    EXPECT_EQ(a.row(1)[3 * c + 2], code_y(1, c));
  }
}

using velrix_test::Call;
using velrix_test::StatusCase;

// The lambda captures e by value because the returned function is stored in a case table and run
// after this parameter has gone. The edit changes the header itself, c.src[0], while the tested
// call goes through the pointers in c.s.
std::function<void(Call&)> edit_src(std::function<void(FastImageMat&)> e) {
  return [e](Call& c) { e(c.src[0]); };
}
std::function<void(Call&)> edit_dst(std::function<void(FastImageMat&)> e) {
  return [e](Call& c) { e(c.dst[0]); };
}

TEST(NvDecode, OneHeaderStatuses) {
  auto call = [](Call& c) { return velrix_nv21_to_rgb24(c.s[0], c.d[0]); };
  // A null destination combined with zero source dimensions must report MVR_INVALID_ARGUMENTS,
  // which fixes the order: null headers are judged before empty dimensions. A frame of 5 rows has
  // remainder 2 when divided by 3 and so passes the remainder test; it is refused because height 4
  // needs 4 + 2 = 6 rows.
  const std::vector<StatusCase> cases = {
      {"null destination header", velrix_test::null_dst_header(), MVR_INVALID_ARGUMENTS},
      {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
      {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
      {"null destination, dims 0", velrix_test::both(velrix_test::null_dst_header(),
                                                     velrix_test::src_dims0()),
       MVR_INVALID_ARGUMENTS},
      {"source rows 7 (remainder 1)", edit_src([](FastImageMat& m) { m.rows = 7; }),
       MVR_INVALID_ARGUMENTS},
      {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
      {"source step below cols", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
      {"widths differ", edit_dst([](FastImageMat& m) { m.cols = 6; }), MVR_INVALID_ARGUMENTS},
      // The frame header must hold the rows the destination's height implies.
      {"frame shorter than destination height", edit_dst([](FastImageMat& m) { m.rows = 6; }),
       MVR_INVALID_ARGUMENTS},
      {"source rows 5 for height 4", edit_src([](FastImageMat& m) { m.rows = 5; }),
       MVR_INVALID_ARGUMENTS},
  };
  // The unedited sizes fit exactly: an 8 x 6 one-channel frame holds 4 luma and 2 chroma rows for
  // the 8 x 4 destination. An edit therefore breaks the rule its case is named after, for instance
  // a destination height of 6, which would need 9 frame rows.
  velrix_test::run_status_table({U8(1)}, {{8, 6}}, {U8(3)}, {{8, 4}}, call, cases);
}

TEST(NvDecode, RowCountRules) {
  // Rows 3, 5 and 6 pass the remainder test; 4 and 7 do not. A frame with
  // more rows than needed is fine.
  struct Case {
    int src_rows, h;
    mvr_status want;
  };
  // An even height 2m needs 3m rows and an odd height 2m + 1 needs 3m + 2, so a count of the form
  // 3m + 1 fits no height exactly. That is why 4 rows for height 2 and 7 rows for height 4 are
  // refused although they are large enough. The last case passes the remainder test but has 3 rows
  // where height 3 needs 3 + 2 = 5.
  const Case cases[] = {{3, 2, MVR_SUCCESS}, {5, 3, MVR_SUCCESS}, {6, 4, MVR_SUCCESS},
                        {6, 2, MVR_SUCCESS}, {4, 2, MVR_INVALID_ARGUMENTS},
                        {7, 4, MVR_INVALID_ARGUMENTS}, {2, 1, MVR_SUCCESS},
                        {3, 3, MVR_INVALID_ARGUMENTS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src_rows) + " rows, height " + std::to_string(c.h));
    Buffer f(6, c.src_rows, 6);
    GuardedImage dst(U8(4), 6, c.h);
    EXPECT_EQ(c.want, velrix_nv12_to_rgba(f.hdr(), dst.hdr()));
    EXPECT_TRUE(dst.guards_intact());
  }
}

// An odd width reads chroma rows of W + 1 bytes: a step of W cannot hold them.
TEST(NvDecode, OddWidthNeedsRoomForTheLastPair) {
  // Width 5 has three chroma pairs, 6 bytes in a row. Both frames have the 3 + 2 rows that height
  // 3 needs and differ in step alone, so the step must be what decides the result.
  Buffer tight(5, 5, 5), roomy(5, 5, 6);
  GuardedImage dst(U8(3), 5, 3);
  EXPECT_EQ(MVR_INVALID_ARGUMENTS, velrix_nv12_to_rgb24(tight.hdr(), dst.hdr()));
  EXPECT_EQ(MVR_SUCCESS, velrix_nv12_to_rgb24(roomy.hdr(), dst.hdr()));
}

TEST(NvDecode, PlaneStatuses) {
  auto call = [](Call& c) { return velrix_nv12_to_bgra_planes(c.s[0], c.s[1], c.d[0]); };
  auto edit = [](size_t i, std::function<void(FastImageMat&)> e) {
    return [i, e](Call& c) { e(c.src[i]); };
  };
  // The chroma header counts columns in bytes: width 8 needs cols = 8, and a count of pairs, 4, is
  // refused. In the odd-rows case luma and destination are both set to 3 so that their heights
  // still agree. The short-step case alters both source planes, because shortening one of them
  // would also break the rule that the two steps are equal.
  const std::vector<StatusCase> cases = {
      {"null destination header", velrix_test::null_dst_header(), MVR_INVALID_ARGUMENTS},
      {"chroma dims 0", velrix_test::src_dims0(1), MVR_NOT_INITIALIZED},
      {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
      {"chroma cols W/2", edit(1, [](FastImageMat& m) { m.cols = 4; }), MVR_INVALID_ARGUMENTS},
      {"chroma step differs", edit(1, [](FastImageMat& m) { m.step += 8; }),
       MVR_INVALID_ARGUMENTS},
      {"odd rows", both(edit(0, [](FastImageMat& m) { m.rows = 3; }),
                        edit_dst([](FastImageMat& m) { m.rows = 3; })),
       MVR_INVALID_ARGUMENTS},
      {"destination rows differ", edit_dst([](FastImageMat& m) { m.rows = 2; }),
       MVR_INVALID_ARGUMENTS},
      // Checks the per-plane form lacked: steps against widths, chroma rows.
      {"luma and chroma step below W",
       both(velrix_test::src_step_short(0), velrix_test::src_step_short(1)),
       MVR_INVALID_ARGUMENTS},
      {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
      {"chroma rows below H/2", edit(1, [](FastImageMat& m) { m.rows = 1; }),
       MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table({U8(1), U8(1)}, {{8, 4}, {8, 2}}, {U8(4)}, {{8, 4}}, call, cases);
}

// ---- I420 ----

// Packs planes into a one-header I420 frame with the given step.
template <class Fy, class Fu, class Fv>
Buffer i420_frame(int w, int h, int step, Fy y_of, Fu u_of, Fv v_of) {
  // Both sizes must be even here. The divisions round down, so an odd width or height would lose
  // its last chroma column or row, and the I420 decoders refuse such sizes anyway.
  Buffer f(w, h + h / 2, step);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) *f.at(r, c) = y_of(r, c);
  for (int k = 0; k < h / 2; ++k)
    for (int j = 0; j < w / 2; ++j) {
      // Half rows are numbered through both planes: U uses 0 to h / 2 - 1 and V continues from h /
      // 2. In the 4 x 2 frame with step 8 below, half row 0 begins at byte 16 and half row 1 at
      // byte 18, so U and V can meet within one step and plain row addressing does not work.
      f.mem[i420_half_row(h, w, step, k) + j] = u_of(k, j);
      f.mem[i420_half_row(h, w, step, h / 2 + k) + j] = v_of(k, j);
    }
  return f;
}

TEST(I420Decode, SampleTableInVectorBlocksAndTails) {
  // These values follow a limited luma range, unlike the NV table: Y = 16 decodes to black, Y =
  // 235 to white, and Y = 0 is clamped to 0. The middle also shifts, with 126 giving 128 and 128
  // giving 130.
  const int samples[10][6] = {{16, 128, 128, 0, 0, 0},      {0, 128, 128, 0, 0, 0},
                              {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
                              {128, 128, 128, 130, 130, 130}, {82, 90, 240, 255, 1, 0},
                              {145, 54, 34, 0, 255, 1},      {41, 240, 110, 0, 0, 255},
                              {0, 0, 0, 0, 154, 0},          {255, 255, 255, 255, 125, 255}};
  const int w = 38, h = 2;  // 19 chroma positions: two vector blocks and three tails
  for (const I420Decoder& d : kI420Decoders) {
    SCOPED_TRACE(d.fmt.name);
    Buffer f = i420_frame(
        w, h, w, [&](int, int c) { return samples[(c / 2) % 10][0]; },
        [&](int, int j) { return samples[j % 10][1]; }, [&](int, int j) { return samples[j % 10][2]; });
    GuardedImage dst(U8(d.fmt.bytes), w, h);
    ASSERT_EQ(MVR_SUCCESS, d.one(f.hdr(), dst.hdr()));
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const int* s = samples[(c / 2) % 10];
        uint8_t want[4];
        // The comparison covers the whole pixel, so for four-byte formats it also checks alpha
        // against the byte put_rgb writes. The casts are exact because the table entries lie
        // between 0 and 255.
        put_rgb(want, d.fmt, Rgb{uint8_t(s[3]), uint8_t(s[4]), uint8_t(s[5])});
        EXPECT_EQ(0, std::memcmp(dst.row(r) + c * d.fmt.bytes, want, d.fmt.bytes)) << r << "," << c;
      }
  }
}

// A one-header I420 frame laid out byte by byte: W = 4, H = 2, step 8. The
// chroma half rows share one step: U row 0 is bytes 16..17, V row 0 bytes
// 18..19; bytes 4..7, 12..15 and 20..23 are row padding and must not be read.
TEST(I420Decode, HalfRowLayout) {
  Buffer f(4, 3, 8);
  const uint8_t y[2][4] = {{20, 90, 160, 230}, {50, 120, 190, 250}};
  std::memcpy(f.mem.data() + 0, y[0], 4);
  std::memcpy(f.mem.data() + 8, y[1], 4);
  f.mem[16] = 60;   // U of columns 0, 1
  f.mem[17] = 200;  // U of columns 2, 3
  f.mem[18] = 180;  // V of columns 0, 1
  f.mem[19] = 40;   // V of columns 2, 3
  // The padding is given a value that differs from the real chroma, so a misplaced read shows in
  // the colours. A decoder that put V at half the step, 16 + 4 = 20, would pick up 255 instead of
  // the 180 stored at byte 18.
  for (size_t pad : {4u, 5u, 6u, 7u, 12u, 13u, 14u, 15u, 20u, 21u, 22u, 23u}) f.mem[pad] = 255;
  for (const I420Decoder& d : kI420Decoders) {
    SCOPED_TRACE(d.fmt.name);
    GuardedImage dst(U8(d.fmt.bytes), 4, 2);
    ASSERT_EQ(MVR_SUCCESS, d.one(f.hdr(), dst.hdr()));
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) {
        uint8_t want[4];
        // Both luma rows share the single chroma row. Column 3 has c / 2 = 1 and takes U from byte
        // 17 (200) and V from byte 19 (40).
        put_rgb(want, d.fmt, i420_decode_px(y[r][c], f.mem[16 + c / 2], f.mem[18 + c / 2]));
        EXPECT_EQ(0, std::memcmp(dst.row(r) + c * d.fmt.bytes, want, d.fmt.bytes))
            << r << "," << c;
      }
  }
}

TEST(I420Decode, CoordinateCodedLayoutsAndPlanes) {
  struct Layout {
    int w, h, step;
  };
  const Layout layouts[] = {{4, 2, 8}, {4, 6, 4}, {34, 6, 40}, {1280, 720, 1344}};
  for (const Layout& l : layouts) {
    for (const I420Decoder& d : kI420Decoders) {
      SCOPED_TRACE(std::string(d.fmt.name) + " " + std::to_string(l.w) + "x" + std::to_string(l.h));
      Buffer f = i420_frame(l.w, l.h, l.step, code_y, code_u, code_v);
      GuardedImage dst(U8(d.fmt.bytes), l.w, l.h);
      ASSERT_EQ(MVR_SUCCESS, d.one(f.hdr(), dst.hdr()));
      ASSERT_TRUE(dst.guards_intact());
      for (int r = 0; r < l.h; ++r)
        for (int c = 0; c < l.w; ++c) {
          uint8_t want[4];
          put_rgb(want, d.fmt,
                  i420_decode_px(code_y(r, c), code_u(r / 2, c / 2), code_v(r / 2, c / 2)));
          // This FAIL is in the test body, so the first wrong pixel ends the whole test, including
          // the remaining formats and layouts. The trace set above tells which combination it was.
          if (std::memcmp(dst.row(r) + c * d.fmt.bytes, want, d.fmt.bytes) != 0)
            FAIL() << "pixel (" << r << ", " << c << ")";  // plain, as in expect_nv_decoded
        }
      // Separate planes with their own (different) steps give the same image.
      Buffer y(l.w, l.h, l.w + 3), u(l.w / 2, l.h / 2, l.w / 2 + 5), v(l.w / 2, l.h / 2, l.w / 2 + 1);
      for (int r = 0; r < l.h; ++r)
        for (int c = 0; c < l.w; ++c) *y.at(r, c) = code_y(r, c);
      for (int k = 0; k < l.h / 2; ++k)
        for (int j = 0; j < l.w / 2; ++j) {
          *u.at(k, j) = code_u(k, j);
          *v.at(k, j) = code_v(k, j);
        }
      GuardedImage dst2(U8(d.fmt.bytes), l.w, l.h);
      // The I420 per-plane form accepts three independent steps, unlike the NV form, where chroma
      // must share the luma step. For width 4 they are 7, 7 and 3, so a decoder using one plane's
      // step for all of them would read wrong samples.
      ASSERT_EQ(MVR_SUCCESS, d.planes(y.hdr(), u.hdr(), v.hdr(), dst2.hdr()));
      EXPECT_EQ(dst.pixels(), dst2.pixels());
    }
  }
}

TEST(I420Decode, OneHeaderStatuses) {
  auto call = [](Call& c) { return velrix_i420_to_bgr24(c.s[0], c.d[0]); };
  // The unedited frame has 8 rows for a destination of height 4, which needs 4 + 2 = 6. Row counts
  // of 7 and 8 are accepted here, so the remainder rule of the NV frames does not apply. A
  // destination height of 6 would need 9 rows. In the 5-column case both headers change, so the
  // widths agree and oddness is what remains wrong.
  const std::vector<StatusCase> cases = {
      {"null destination header", velrix_test::null_dst_header(), MVR_INVALID_ARGUMENTS},
      {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
      {"destination cols 5", both(edit_dst([](FastImageMat& m) { m.cols = 5; }),
                                  edit_src([](FastImageMat& m) { m.cols = 5; })),
       MVR_INVALID_ARGUMENTS},
      {"destination rows 3", edit_dst([](FastImageMat& m) { m.rows = 3; }), MVR_INVALID_ARGUMENTS},
      {"destination rows 6 for source rows 6", edit_dst([](FastImageMat& m) { m.rows = 6; }),
       MVR_INVALID_ARGUMENTS},
      {"source rows 7", edit_src([](FastImageMat& m) { m.rows = 7; }), MVR_SUCCESS},
      {"source rows 8", edit_src([](FastImageMat& m) { m.rows = 8; }), MVR_SUCCESS},
      {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
      {"source step below cols", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table({U8(1)}, {{6, 8}}, {U8(3)}, {{6, 4}}, call, cases);
}

TEST(I420Decode, PlaneStatuses) {
  auto call = [](Call& c) { return velrix_i420_to_rgba_planes(c.s[0], c.s[1], c.s[2], c.d[0]); };
  auto edit = [](size_t i, std::function<void(FastImageMat&)> e) {
    return [i, e](Call& c) { e(c.src[i]); };
  };
  // For an 8 x 4 image each chroma plane needs 4 columns and 2 rows, and the cases go just below:
  // 3 columns for U, 1 row for V. The odd sizes are applied to luma and destination together, so
  // that a mismatch between those two is not the cause of the refusal.
  const std::vector<StatusCase> cases = {
      {"null destination header", velrix_test::null_dst_header(), MVR_INVALID_ARGUMENTS},
      {"V dims 0", velrix_test::src_dims0(2), MVR_NOT_INITIALIZED},
      // Sizes, steps and evenness, which the per-plane form did not check.
      {"odd width", both(edit_dst([](FastImageMat& m) { m.cols = 7; }),
                         edit(0, [](FastImageMat& m) { m.cols = 7; })),
       MVR_INVALID_ARGUMENTS},
      {"odd height", both(edit_dst([](FastImageMat& m) { m.rows = 3; }),
                          edit(0, [](FastImageMat& m) { m.rows = 3; })),
       MVR_INVALID_ARGUMENTS},
      {"luma smaller than destination", edit(0, [](FastImageMat& m) { m.rows = 2; }),
       MVR_INVALID_ARGUMENTS},
      {"U plane too narrow", edit(1, [](FastImageMat& m) { m.cols = 3; }), MVR_INVALID_ARGUMENTS},
      {"V plane too short", edit(2, [](FastImageMat& m) { m.rows = 1; }), MVR_INVALID_ARGUMENTS},
      {"U step below its width", velrix_test::src_step_short(1), MVR_INVALID_ARGUMENTS},
      {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table({U8(1), U8(1), U8(1)}, {{8, 4}, {4, 2}, {4, 2}}, {U8(4)}, {{8, 4}},
                                call, cases);
}

TEST(LumaExtraction, SameLumaPlaneWhateverTheChroma) {
  const int w = 20, h = 6;
  Buffer nv = nv_frame(w, h, 24, false, code_y, code_u, code_v);
  // The U and V functions are swapped relative to the NV frame and the step is 20 instead of 24.
  // The two frames thus share luma values but differ in chroma content, chroma layout and padding,
  // none of which may reach the grey image.
  Buffer i420 = i420_frame(w, h, w, code_y, code_v, code_u);
  GuardedImage a(U8(1), w, h), b(U8(1), w, h);
  ASSERT_EQ(MVR_SUCCESS, velrix_yuv420_to_gray(nv.hdr(), a.hdr()));
  ASSERT_EQ(MVR_SUCCESS, velrix_yuv420_to_gray(i420.hdr(), b.hdr()));
  EXPECT_EQ(a.pixels(), b.pixels());
  for (int c = 0; c < w; ++c) EXPECT_EQ(a.row(5)[c], code_y(5, c));
  // The header is copied, so the shortened step leaves the one belonging to a unchanged. A step of
  // 19 cannot hold 20 one-byte pixels, and the call must be refused.
  FastImageMat short_step = a.mat();
  short_step.step = w - 1;
  EXPECT_EQ(MVR_INVALID_ARGUMENTS, velrix_yuv420_to_gray(nv.hdr(), &short_step));
}

}  // namespace
