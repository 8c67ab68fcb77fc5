/*
 * Turns small synthetic 4:2:0 frames through the public rotate calls and compares the result, byte
 * by byte, with a plain per-pixel model. A frame is held as separate planes, written into one
 * buffer by the layout rules, rotated by the library, and read back by those same rules against
 * the planes turned by the model. The model turns luma and chroma independently, which works
 * because the chroma grid is the luma grid halved in both directions. Sizes must be even, since
 * halves are taken by integer division.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velrix_rotate.h"
#include "velrix_test_kit.h"
#include "yuv_test_util.h"

namespace {

using velrix_test::Call;
using velrix_test::StatusCase;
using yuv_test::Buffer;

// A plane of R x C pixels of `px` bytes each.
struct Plane {
  // A px of 2 keeps an interleaved chroma pair together as one pixel.
  int rows = 0, cols = 0, px = 1;
  std::vector<uint8_t> bytes;
  uint8_t* at(int r, int c) { return bytes.data() + (static_cast<size_t>(r) * cols + c) * px; }
};

// The seed offsets the whole plane, so swapped planes show up: seeds 1, 2 and 3 start at 31, 62
// and 93. The i / 13 term stops the pattern from repeating after 256 bytes, as i * 7 alone would.
Plane coded_plane(int rows, int cols, int px, int seed) {
  Plane p{rows, cols, px, std::vector<uint8_t>(static_cast<size_t>(rows) * cols * px)};
  for (size_t i = 0; i < p.bytes.size(); ++i)
    p.bytes[i] = static_cast<uint8_t>(i * 7 + seed * 31 + (i / 13) * 3);
  return p;
}

// Walks the destination and pulls each pixel from its source place. For 2 rows x 3 columns at 90,
// the result is 3 x 2 and its (0, 0) comes from source (1, 0), the bottom left, so the turn is
// clockwise. Angles other than 90 and 180 take the 270 branch.
Plane turn(Plane& s, int angle) {
  Plane d{angle == 180 ? s.rows : s.cols, angle == 180 ? s.cols : s.rows, s.px, {}};
  d.bytes.resize(s.bytes.size());
  for (int r = 0; r < d.rows; ++r)
    for (int c = 0; c < d.cols; ++c) {
      const uint8_t* from = angle == 90    ? s.at(s.rows - 1 - c, r)
                            : angle == 180 ? s.at(s.rows - 1 - r, s.cols - 1 - c)
                                           : s.at(c, s.cols - 1 - r);
      // Copies whole pixels, so the two bytes of a chroma pair move together and keep their order.
      std::memcpy(d.at(r, c), from, s.px);
    }
  return d;
}

// One 4:2:0 frame as planes: luma, then interleaved chroma (px 2) for NV12
// and NV21, or U and V for I420.
struct Frame {
  Plane y, c0, c1;
};

// The NV layouts leave c1 empty, so code that touches c1 must check planar first.
Frame coded_frame(int w, int h, bool planar) {
  if (planar) return {coded_plane(h, w, 1, 1), coded_plane(h / 2, w / 2, 1, 2), coded_plane(h / 2, w / 2, 1, 3)};
  return {coded_plane(h, w, 1, 1), coded_plane(h / 2, w / 2, 2, 2), Plane{}};
}

Frame turn(Frame& f, int angle, bool planar) {
  return {turn(f.y, angle), turn(f.c0, angle), planar ? turn(f.c1, angle) : Plane{}};
}

// Writes and reads the planes of a one-header frame by its layout rules.
void store(Frame& f, Buffer& b, bool planar) {
  const int w = f.y.cols, h = f.y.rows;
  for (int r = 0; r < h; ++r) std::memcpy(b.at(r, 0), f.y.at(r, 0), w);
  for (int k = 0; k < h / 2; ++k) {
    if (planar) {
      // U and V rows are numbered as one run of half rows: with h = 6, U takes 0 to 2 and V takes
      // 3 to 5.
      std::memcpy(b.mem.data() + yuv_test::i420_half_row(h, w, b.step, k), f.c0.at(k, 0), w / 2);
      std::memcpy(b.mem.data() + yuv_test::i420_half_row(h, w, b.step, h / 2 + k), f.c1.at(k, 0), w / 2);
    } else {
      // An NV chroma row holds w / 2 pairs, hence w bytes, and follows directly after the h luma
      // rows.
      std::memcpy(b.at(h + k, 0), f.c0.at(k, 0), w / 2 * 2);
    }
  }
}

// Compares pixels only, not row padding. A failed ASSERT leaves this helper, not the calling test,
// which goes on with its next case.
void expect_frame(Frame& want, Buffer& b, bool planar) {
  const int w = want.y.cols, h = want.y.rows;
  for (int r = 0; r < h; ++r)
    ASSERT_EQ(0, std::memcmp(b.at(r, 0), want.y.at(r, 0), w)) << "luma row " << r;
  for (int k = 0; k < h / 2; ++k) {
    if (planar) {
      ASSERT_EQ(0, std::memcmp(b.mem.data() + yuv_test::i420_half_row(h, w, b.step, k),
                               want.c0.at(k, 0), w / 2)) << "U row " << k;
      ASSERT_EQ(0, std::memcmp(b.mem.data() + yuv_test::i420_half_row(h, w, b.step, h / 2 + k),
                               want.c1.at(k, 0), w / 2)) << "V row " << k;
    } else {
      ASSERT_EQ(0, std::memcmp(b.at(h + k, 0), want.c0.at(k, 0), w / 2 * 2)) << "chroma row " << k;
    }
  }
}

using RotateFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);

struct Kind {
  const char* name;
  RotateFn fn;
  bool planar;
};
const Kind kKinds[] = {{"nv12", velrix_rotate_nv12, false},
                       {"nv21", velrix_rotate_nv21, false},
                       {"i420", velrix_rotate_i420, true}};

// Contiguous and padded frames (H/2 odd puts the I420 V plane in the second
// half of a step), at sizes with and without whole 64-pixel tiles.
TEST(RotateYuv420, EveryAngleContiguousAndPadded) {
  struct Size {
    int w, h, pad;
  };
  // 4 x 6 has three chroma rows, the odd case; 130 x 66 has two whole 64-pixel tiles across and 2
  // columns left over.
  const Size sizes[] = {{4, 6, 0}, {4, 6, 4}, {8, 2, 3}, {64, 64, 0}, {130, 66, 6}, {66, 130, 0}};
  for (const Kind& k : kKinds) {
    for (const Size& s : sizes) {
      for (int angle : {90, 180, 270}) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                     " pad " + std::to_string(s.pad) + " angle " + std::to_string(angle));
        Frame f = coded_frame(s.w, s.h, k.planar);
        Buffer src(s.w, s.h * 3 / 2, s.w + s.pad);
        store(f, src, k.planar);
        Frame want = turn(f, angle, k.planar);
        // Taking the size from the model's result swaps width and height for 90 and 270 and keeps
        // them for 180.
        const int dw = want.y.cols, dh = want.y.rows;
        Buffer dst(dw, dh * 3 / 2, dw + s.pad);
        ASSERT_EQ(MVR_SUCCESS, k.fn(src.hdr(), dst.hdr(), static_cast<float>(angle)));
        expect_frame(want, dst, k.planar);
      }
    }
  }
}

// The same I420 planes in a contiguous and in a padded buffer turn into the
// same planes; four quarter turns give the input back.
TEST(RotateYuv420, I420PaddedEqualsContiguousAndFullTurn) {
  const int w = 1280, h = 720;
  Frame f = coded_frame(w, h, true);
  Buffer packed(w, h * 3 / 2, w), padded(w, h * 3 / 2, w + 64);
  store(f, packed, true);
  store(f, padded, true);
  Buffer a(h, w * 3 / 2, h), b(h, w * 3 / 2, h + 32);
  ASSERT_EQ(MVR_SUCCESS, velrix_rotate_i420(packed.hdr(), a.hdr(), 90.0f));
  ASSERT_EQ(MVR_SUCCESS, velrix_rotate_i420(padded.hdr(), b.hdr(), 90.0f));
  Frame want = turn(f, 90, true);
  expect_frame(want, a, true);
  expect_frame(want, b, true);
  // The chain continues from b, which already holds the first quarter turn. Its steps go from 752
  // to 1296, 720 and 1280 bytes, so padded and contiguous rows are both read and written on the
  // way.
  Buffer c(w, h * 3 / 2, w + 16), d(h, w * 3 / 2, h), e(w, h * 3 / 2, w);
  ASSERT_EQ(MVR_SUCCESS, velrix_rotate_i420(b.hdr(), c.hdr(), 90.0f));
  ASSERT_EQ(MVR_SUCCESS, velrix_rotate_i420(c.hdr(), d.hdr(), 90.0f));
  ASSERT_EQ(MVR_SUCCESS, velrix_rotate_i420(d.hdr(), e.hdr(), 90.0f));
  expect_frame(f, e, true);
}

TEST(RotateYuv420, NvPairsKeepTheirOrderAndBothFormatsAgree) {
  Frame f = coded_frame(10, 4, false);
  Buffer src(10, 6, 12);
  store(f, src, false);
  Buffer a(4, 15, 4), b(4, 15, 4);
  ASSERT_EQ(MVR_SUCCESS, velrix_rotate_nv12(src.hdr(), a.hdr(), 270.0f));
  ASSERT_EQ(MVR_SUCCESS, velrix_rotate_nv21(src.hdr(), b.hdr(), 270.0f));
  // Whole buffers can be compared because a step of 4 equals the width and leaves no padding.
  EXPECT_EQ(a.mem, b.mem);
  // Destination chroma pair (0, 0) is source pair (0, 4): 270 maps (r, c) to src(c, C-1-r).
  EXPECT_EQ(*a.at(10, 0), *f.c0.at(0, 4));
  EXPECT_EQ(*a.at(10, 1), *(f.c0.at(0, 4) + 1));
}

// Wraps a header change as a Call change, on the destination when dst is true. Both arguments are
// captured by value, since the closure outlives this function.
std::function<void(Call&)> edit(bool dst, std::function<void(FastImageMat&)> e) {
  return [dst, e](Call& c) { e(dst ? c.dst[0] : c.src[0]); };
}

TEST(RotateYuv420, Statuses) {
  auto call = [](Call& c) { return velrix_rotate_i420(c.s[0], c.d[0], 90.0f); };
  const std::vector<StatusCase> cases = {
      {"null destination header", velrix_test::null_dst_header(), MVR_NULL_POINTER},
      {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
      {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
      {"destination the unturned size", edit(true, [](FastImageMat& m) {
         m.cols = 8;
         m.rows = 6;
       }),
       MVR_INVALID_ARGUMENTS},
      // Checks the frame path lacked: null data and steps below the width.
      {"null source data", velrix_test::null_src_data(), MVR_NULL_POINTER},
      {"source step short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
  };
  // Source 8 x 4 (rows 6), destination 4 x 8 (rows 12).
  velrix_test::run_status_table({velrix_test::U8(1)}, {{8, 6}}, {velrix_test::U8(1)}, {{4, 12}},
                                call, cases);
  Buffer src(8, 6, 8), dst(8, 6, 8);
  // Angles are not wrapped: 360 is not taken as 0, nor -90 as 270.
  for (float a : {0.0f, 360.0f, -90.0f, 90.5f})
    EXPECT_EQ(MVR_INVALID_ARGUMENTS, velrix_rotate_nv21(src.hdr(), dst.hdr(), a)) << a;
  // The same headers pass at 180, which shows that they are valid in themselves.
  EXPECT_EQ(MVR_SUCCESS, velrix_rotate_nv21(src.hdr(), dst.hdr(), 180.0f));
}

}  // namespace
