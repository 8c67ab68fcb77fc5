/*
 * Drives the erode and dilate entry points through image headers and judges them in three ways:
 * against a brute-force scan of every neighbourhood, against results worked out by hand, and
 * against a table of expected statuses. The brute-force and status tests walk kForms, so a form
 * added there is picked up by both. An Element supplies the structuring element as bytes plus a
 * header over them, while GuardedImage supplies sources and destinations whose guard zones reveal
 * stray writes. Expected pixels come from oracle, which shares no code with the kernels.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <vector>

#include "velrix_filters.h"
#include "velrix_test_kit.h"

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

namespace {

using MorphFn = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*);

// layout and erode must describe fn truthfully: the oracle takes its element type and its
// direction from them, not from the function.
struct Form {
  const char* name;
  MorphFn fn;
  Layout layout;
  bool erode;
};
const Form kForms[] = {
    {"erode_u8_c1", velrix_erode_u8_c1, U8(1), true},
    {"erode_u8_c3", velrix_erode_u8_c3, U8(3), true},
    {"erode_u8_c4", velrix_erode_u8_c4, U8(4), true},
    {"erode_f32_c1", velrix_erode_f32_c1, F32(1), true},
    {"erode_f32_c3", velrix_erode_f32_c3, F32(3), true},
    {"erode_f32_c4", velrix_erode_f32_c4, F32(4), true},
    {"dilate_u8_c1", velrix_dilate_u8_c1, U8(1), false},
    {"dilate_u8_c3", velrix_dilate_u8_c3, U8(3), false},
    {"dilate_u8_c4", velrix_dilate_u8_c4, U8(4), false},
    {"dilate_f32_c1", velrix_dilate_f32_c1, F32(1), false},
    {"dilate_f32_c3", velrix_dilate_f32_c3, F32(3), false},
    {"dilate_f32_c4", velrix_dilate_f32_c4, F32(4), false},
};

// mat is built over bytes.data(), so bytes must not be resized or reallocated while mat is in use.
struct Element {
  int rows, cols;
  std::vector<uint8_t> bytes;
  FastImageMat mat;
  Element(int r, int c, std::vector<uint8_t> b) : rows(r), cols(c), bytes(std::move(b)) {
    // An element with zero rows or columns arrives with no bytes; one spare byte gives the header
    // real storage, so such a case tests the size and not a null pointer.
    if (bytes.empty()) bytes.push_back(0);
    mat = velrix_mat_u8(1, c, r, 0, bytes.data());
  }
};

// Minimum or maximum over the members that land inside the image, starting
// from the type's extreme.
double oracle(const GuardedImage& src, const Element& el, int y, int x, int c, bool erode) {
  const bool bytes = src.layout().elem_size == 1;
  // The start value is also the answer when no member lands inside the image: 255 or FLT_MAX for
  // erosion, 0 or -FLT_MAX for dilation.
  double v = erode ? (bytes ? 255.0 : FLT_MAX) : (bytes ? 0.0 : -FLT_MAX);
  for (int i = 0; i < el.rows; ++i)
    for (int j = 0; j < el.cols; ++j) {
      // The anchor is size / 2 rounded down, so a width of 3 reads x-1 to x+1 and a width of 4
      // reads x-2 to x+1. Dilation uses the same offsets as erosion; the element is not mirrored.
      const int sy = y - el.rows / 2 + i, sx = x - el.cols / 2 + j;
      if (!el.bytes[i * el.cols + j] || sy < 0 || sx < 0 || sy >= src.rows() || sx >= src.cols())
        continue;
      const double s = src.value(sy, sx * src.layout().channels + c);
      v = erode ? std::min(v, s) : std::max(v, s);
    }
  return v;
}

// The comparison is exact, since bytes and floats both widen to double without loss. The first
// mismatch ends this function only, and the caller carries on with its next trial.
void expect_oracle(const Form& f, const GuardedImage& src, const Element& el,
                   const GuardedImage& dst) {
  const int ch = f.layout.channels;
  for (int y = 0; y < src.rows(); ++y)
    for (int x = 0; x < src.cols(); ++x)
      for (int c = 0; c < ch; ++c)
        ASSERT_EQ(dst.value(y, x * ch + c), oracle(src, el, y, x, c, f.erode))
            << "pixel " << y << "," << x << " channel " << c;
}

}  // namespace

// Random elements (ones, 255s, sparse members, sizes past the image) on random
// images against brute force: the rectangle and general paths agree with it.
TEST(Morphology, MatchesBruteForce) {
  // One generator feeds all forms in turn, so adding or reordering forms or trials changes the
  // data of every later one.
  std::mt19937 rng(23);
  for (const Form& f : kForms)
    for (int trial = 0; trial < 14; ++trial) {
      const int kr = 1 + static_cast<int>(rng() % 7), kc = 1 + static_cast<int>(rng() % 7);
      std::vector<uint8_t> bytes(static_cast<size_t>(kr * kc));
      // Kind 0 is a full rectangle, kind 1 sets about half the positions to 255, and kind 2 sets
      // about a third to 1. The last two can come out all zero, in which case every pixel must
      // equal the start value.
      const int kind = trial % 3;
      for (auto& b : bytes)
        b = kind == 0 ? 1 : (kind == 1 ? (rng() % 2 ? 255 : 0) : (rng() % 3 == 0));
      // The last trial shrinks the image to 3x2, so even a modest element reaches past several
      // edges at once.
      const int cols = trial == 13 ? 3 : 5 + static_cast<int>(rng() % 30),
                rows = trial == 13 ? 2 : 6;
      SCOPED_TRACE(testing::Message() << f.name << " element " << kr << "x" << kc << " kind "
                                      << kind << " image " << cols << "x" << rows);
      Element el(kr, kc, bytes);
      GuardedImage src(f.layout, cols, rows), dst(f.layout, cols, rows);
      // The bounds apply to float images only; byte images draw from 0 to 255 regardless.
      src.fill_random(rng, -300, 600);
      ASSERT_EQ(f.fn(src.hdr(), &el.mat, dst.hdr()), MVR_SUCCESS);
      ASSERT_TRUE(dst.guards_intact());
      expect_oracle(f, src, el, dst);
    }
}

TEST(Morphology, EdgeCases) {
  std::mt19937 rng(29);
  // Ones and 255s give the same bytes.
  Element ones(3, 3, std::vector<uint8_t>(9, 1)), full(3, 3, std::vector<uint8_t>(9, 255));
  GuardedImage src(U8(3), 40, 9), a(U8(3), 40, 9), b(U8(3), 40, 9);
  src.fill_random(rng);
  ASSERT_EQ(velrix_erode_u8_c3(src.hdr(), &ones.mat, a.hdr()), MVR_SUCCESS);
  ASSERT_EQ(velrix_erode_u8_c3(src.hdr(), &full.mat, b.hdr()), MVR_SUCCESS);
  EXPECT_EQ(a.pixels(), b.pixels());

  // A lone member at (0, 0) shifts down and right; the uncovered top row and
  // left column get the start value.
  Element corner(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0});
  GuardedImage g(U8(1), 6, 5), e(U8(1), 6, 5), d(U8(1), 6, 5);
  // Pixels run from 10 to 39 without repeats, so none can be mistaken for the start values 0 and
  // 255, and a shift in the wrong direction shows up.
  g.fill([](int r, int i) { return 10 + r * 6 + i; });
  ASSERT_EQ(velrix_erode_u8_c1(g.hdr(), &corner.mat, e.hdr()), MVR_SUCCESS);
  ASSERT_EQ(velrix_dilate_u8_c1(g.hdr(), &corner.mat, d.hdr()), MVR_SUCCESS);
  for (int r = 0; r < 5; ++r)
    for (int i = 0; i < 6; ++i) {
      const bool uncovered = r == 0 || i == 0;
      EXPECT_EQ(e.u8(r, i), uncovered ? 255 : g.u8(r - 1, i - 1));
      EXPECT_EQ(d.u8(r, i), uncovered ? 0 : g.u8(r - 1, i - 1));
    }

  // Float values above 255 survive erosion and negatives survive dilation,
  // whatever the element.
  Element cross(3, 3, {0, 1, 0, 1, 1, 1, 0, 1, 0}), one(1, 1, {1});
  GuardedImage fs(F32(1), 9, 4), fo(F32(1), 9, 4);
  fs.fill([](int r, int i) { return r % 2 ? 1000.0 + i : -50.0 - i; });
  GuardedImage high(F32(1), 9, 4);
  high.fill([](int r, int i) { return 700.0 + r + i; });
  ASSERT_EQ(velrix_erode_f32_c1(high.hdr(), &cross.mat, fo.hdr()), MVR_SUCCESS);
  // The cross at (2, 4) covers 705, 705, 706, 707 and 707, so the minimum is 705; a start value of
  // 255 would have won instead.
  EXPECT_EQ(fo.f32(2, 4), 700.0f + 1 + 4);
  GuardedImage low(F32(1), 9, 4);
  low.fill([](int r, int i) { return -700.0 - r - i; });
  ASSERT_EQ(velrix_dilate_f32_c1(low.hdr(), &cross.mat, fo.hdr()), MVR_SUCCESS);
  EXPECT_EQ(fo.f32(2, 4), -700.0f - 1 - 4);
  // A single-member element must copy the image bit for bit, including the rows of negative
  // values.
  ASSERT_EQ(velrix_dilate_f32_c1(fs.hdr(), &one.mat, fo.hdr()), MVR_SUCCESS);
  EXPECT_EQ(fo.pixels(), fs.pixels());
}

TEST(Morphology, StatusTable) {
  using namespace velrix_test;
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    auto call = [&](int er, int ec) {
      // The sizes are captured by copy because the returned closure runs after call has returned.
      return [=](Call& c) {
        Element el(er, ec,
                   std::vector<uint8_t>(static_cast<size_t>(er > 0 && ec > 0 ? er * ec : 0), 1));
        return f.fn(c.s[0], &el.mat, c.d[0]);
      };
    };
    // The paired edits pin the order of the checks: a null header is reported before missing dims,
    // and missing dims before a size mismatch.
    run_status_table(
        f.layout, f.layout, 10, 6, call(3, 3),
        {
            {"null dst header", null_dst_header(), MVR_NULL_POINTER},
            {"null dst header beats dims", both(null_dst_header(), src_dims0()), MVR_NULL_POINTER},
            {"src dims", src_dims0(), MVR_NOT_INITIALIZED},
            {"dst dims", dst_dims0(), MVR_NOT_INITIALIZED},
            {"dims beat size", both(dst_dims0(), [](Call& c) { c.dst[0].rows = 2; }),
             MVR_NOT_INITIALIZED},
            {"null src data", null_src_data(), MVR_NULL_POINTER},
            {"cols differ", [](Call& c) { c.dst[0].cols = 9; }, MVR_INVALID_ARGUMENTS},
            {"rows differ", [](Call& c) { c.dst[0].rows = 5; }, MVR_INVALID_ARGUMENTS},
            {"short step", src_step_short(), MVR_INVALID_ARGUMENTS},
        });
    // An element without positions used to fill the image with the start value.
    run_status_table(f.layout, f.layout, 10, 6, call(0, 3), {}, MVR_INVALID_ARGUMENTS);
    // With no cases listed, only the unedited call runs; as it must fail, the table also checks
    // that the destination stayed untouched.
    run_status_table(f.layout, f.layout, 10, 6, call(3, 0), {}, MVR_INVALID_ARGUMENTS);
    // Elements larger than the image are fine: outside positions are ignored.
    run_status_table(f.layout, f.layout, 10, 6, call(15, 21), {}, MVR_SUCCESS);
    run_status_table(
        f.layout, f.layout, 10, 6,
        [&](Call& c) {
          Element el(3, 3, std::vector<uint8_t>(9, 1));
          // Cleared after construction, so size and data stay valid and dims alone causes the
          // status.
          el.mat.dims = 0;
          return f.fn(c.s[0], &el.mat, c.d[0]);
        },
        {}, MVR_NOT_INITIALIZED);
  }
}
