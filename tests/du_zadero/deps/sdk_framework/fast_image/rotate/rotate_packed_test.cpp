/*
 * Checks the public packed-pixel rotations by 90, 180 and 270 degrees for bytes and floats with
 * one to four channels. Sources are filled with a coded pattern, turned into a destination of the
 * matching shape, and compared byte by byte with the mapping written out per pixel. Chains of
 * turns that add up to a full circle must restore the input. The remaining tests cover the status
 * codes for bad headers and the rejection of other angles, which must leave the destination
 * untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "velrix_rotate.h"
#include "velrix_test_kit.h"

namespace {

using velrix_test::Call;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::StatusCase;

using RotateFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);

// One entry point with its pixel layout. The layout must match the function, since the tests build
// both images from it.
struct Packed {
  const char* name;
  RotateFn fn;
  Layout layout;
};

const Packed kPacked[] = {
    {"u8_c1", velrix_rotate_u8_c1, velrix_test::U8(1)},
    {"u8_c2", velrix_rotate_u8_c2, velrix_test::U8(2)},
    {"u8_c3", velrix_rotate_u8_c3, velrix_test::U8(3)},
    {"u8_c4", velrix_rotate_u8_c4, velrix_test::U8(4)},
    {"f32_c1", velrix_rotate_f32_c1, velrix_test::F32(1)},
    {"f32_c2", velrix_rotate_f32_c2, velrix_test::F32(2)},
    {"f32_c3", velrix_rotate_f32_c3, velrix_test::F32(3)},
    {"f32_c4", velrix_rotate_f32_c4, velrix_test::F32(4)},
};

size_t pixel_bytes(const Layout& l) { return static_cast<size_t>(l.channels) * l.elem_size; }

// Every pixel gets distinct bytes derived from (r, c); floats get varied bit
// patterns including NaNs with payloads, which must survive bit for bit.
void code_pixels(GuardedImage& img) {
  const size_t px = pixel_bytes(img.layout());
  for (int r = 0; r < img.rows(); ++r)
    for (int c = 0; c < img.cols(); ++c)
      for (size_t b = 0; b < px; ++b)
        img.row(r)[c * px + b] = static_cast<uint8_t>(r * 131 + c * 7 + b * 29 + (r * c) % 5);
  // The NaN goes into the first channel of pixel (1, 1), so images with a single row or column go
  // without it. Its bits are copied with memcpy, so no float operation can change the payload.
  if (img.layout().elem_size == 4 && img.rows() > 1 && img.cols() > 1) {
    const uint32_t nan = 0x7FC01234u;
    std::memcpy(img.row(1) + px, &nan, 4);
  }
}

// Destination (r, c) against the mapping, for every pixel.
void expect_turned(const GuardedImage& src, const GuardedImage& dst, int angle) {
  const size_t px = pixel_bytes(src.layout());
  const int R = src.rows(), C = src.cols();
  ASSERT_TRUE(dst.guards_intact());
  for (int r = 0; r < dst.rows(); ++r)
    for (int c = 0; c < dst.cols(); ++c) {
      int sr, sc;
      // A quarter turn here is clockwise: the top destination row is the left source column read
      // from the bottom up. For a source of 5 columns and 3 rows, destination (0, 0) comes from
      // source (2, 0).
      if (angle == 90) {
        sr = R - 1 - c;
        sc = r;
      } else if (angle == 180) {
        sr = R - 1 - r;
        sc = C - 1 - c;
      } else {
        // The remaining case is 270, where destination (0, 0) comes from the top right source
        // pixel (0, C - 1).
        sr = c;
        sc = C - 1 - r;
      }
      // Comparing bytes instead of floats matters because a NaN would not equal itself.
      ASSERT_EQ(0, std::memcmp(dst.row(r) + c * px, src.row(sr) + sc * px, px))
          << "angle " << angle << " pixel (" << r << ", " << c << ")";
    }
}

GuardedImage turned_image(const GuardedImage& src, int angle) {
  // The constructor takes columns first, so passing rows and then columns swaps the shape for
  // quarter turns.
  return angle == 180 ? GuardedImage(src.layout(), src.cols(), src.rows())
                      : GuardedImage(src.layout(), src.rows(), src.cols());
}

// Sizes below, at and across the 64-pixel tiles, with remainders both ways.
TEST(RotatePacked, MappingOfEveryAngleAndSize) {
  // Given as columns, then rows. 65 leaves one pixel past a 64-pixel tile, and 130 leaves two past
  // the second.
  const std::pair<int, int> sizes[] = {{1, 1}, {5, 3}, {64, 64}, {65, 130}, {130, 65}};
  for (const Packed& p : kPacked) {
    for (auto [cols, rows] : sizes) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(cols) + "x" + std::to_string(rows));
      GuardedImage src(p.layout, cols, rows);
      code_pixels(src);
      for (int angle : {90, 180, 270}) {
        GuardedImage dst = turned_image(src, angle);
        ASSERT_EQ(MVR_SUCCESS, p.fn(src.hdr(), dst.hdr(), static_cast<float>(angle)));
        expect_turned(src, dst, angle);
      }
    }
  }
}

// Four quarter turns, and 90 then 270, give back the input bit for bit.
TEST(RotatePacked, FullTurnsReturnTheInput) {
  for (const Packed& p : kPacked) {
    for (auto [cols, rows] : {std::pair{65, 130}, std::pair{64, 64}}) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(cols) + "x" + std::to_string(rows));
      GuardedImage src(p.layout, cols, rows);
      code_pixels(src);
      // After each 90-degree step the shape swaps, so a and c have the turned shape while b and d
      // have the source's.
      GuardedImage a = turned_image(src, 90), b(p.layout, cols, rows);
      GuardedImage c = turned_image(src, 90), d(p.layout, cols, rows);
      ASSERT_EQ(MVR_SUCCESS, p.fn(src.hdr(), a.hdr(), 90.0f));
      ASSERT_EQ(MVR_SUCCESS, p.fn(a.hdr(), b.hdr(), 90.0f));
      ASSERT_EQ(MVR_SUCCESS, p.fn(b.hdr(), c.hdr(), 90.0f));
      ASSERT_EQ(MVR_SUCCESS, p.fn(c.hdr(), d.hdr(), 90.0f));
      EXPECT_EQ(src.pixels(), d.pixels());
      GuardedImage back(p.layout, cols, rows);
      // The first result already holds the source turned by 90, so 270 more completes the circle.
      ASSERT_EQ(MVR_SUCCESS, p.fn(a.hdr(), back.hdr(), 270.0f));
      EXPECT_EQ(src.pixels(), back.pixels());
    }
  }
}

// Wraps a change to a matrix header as a change to a whole call, applied to its first destination.
std::function<void(Call&)> edit_dst(std::function<void(FastImageMat&)> e) {
  return [e](Call& c) { e(c.dst[0]); };
}

TEST(RotatePacked, Statuses) {
  for (float angle : {90.0f, 180.0f}) {
    SCOPED_TRACE(angle);
    auto call = [angle](Call& c) { return velrix_rotate_u8_c3(c.s[0], c.d[0], angle); };
    const std::vector<StatusCase> cases = {
        {"null source data", velrix_test::null_src_data(), MVR_NULL_POINTER},
        {"null destination data", velrix_test::null_dst_data(), MVR_NULL_POINTER},
        {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
        {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
        {"dims 0 with null data", velrix_test::both(velrix_test::src_dims0(),
                                                    velrix_test::null_src_data()),
         MVR_NULL_POINTER},
        {"destination not turned", edit_dst([](FastImageMat& m) { std::swap(m.rows, m.cols); }),
         MVR_INVALID_ARGUMENTS},
        // Rows that cannot hold their pixels would send the walk outside them.
        {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
        {"source step short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
    };
    const int sc = 6, sr = 4;
    // The valid call the cases start from has a source of 6 columns and 4 rows. Its destination is
    // 4 x 6 for 90 degrees and 6 x 4 for 180, so swapping rows and columns makes either one wrong.
    const int dc = angle == 90.0f ? sr : sc, dr = angle == 90.0f ? sc : sr;
    velrix_test::run_status_table({velrix_test::U8(3)}, {{sc, sr}}, {velrix_test::U8(3)},
                                  {{dc, dr}}, call, cases);
  }
}

TEST(RotatePacked, OnlyQuarterTurnsAreAccepted) {
  // The images are square, so their shape fits every quarter turn and the angle alone can cause
  // the rejection.
  GuardedImage src(velrix_test::F32(1), 4, 4), dst(velrix_test::F32(1), 4, 4);
  code_pixels(src);
  const std::vector<uint8_t> before = dst.raw();
  // Angles are neither wrapped nor rounded: -90 is not taken as 270, 360 is not taken as a full
  // turn, and a value just below 90 is refused. NaN has to be refused as well, although it
  // compares unequal to everything.
  for (float a : {0.0f, 360.0f, -90.0f, 90.5f, 89.99999f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(MVR_INVALID_ARGUMENTS, velrix_rotate_f32_c1(src.hdr(), dst.hdr(), a)) << a;
  }
  // The comparison takes in padding and guards too, so a rejected call must not have written
  // anything.
  EXPECT_EQ(before, dst.raw());
  // A square image turns into a destination of the same size.
  EXPECT_EQ(MVR_SUCCESS, velrix_rotate_f32_c1(src.hdr(), dst.hdr(), 270.0f));
}

}  // namespace
