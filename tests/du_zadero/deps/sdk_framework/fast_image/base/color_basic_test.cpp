// Grey, channel-order, RGB565 and ABGR conversions: every entry point against
// a per-pixel reference, across the vector/tail widths, and its status table.
#include <cmath>

#include "velrix_color_basic.h"
#include "velrix_test_kit.h"

using namespace velrix_test;

namespace {

using Entry = mvr_status (*)(const FastImageMat*, const FastImageMat*);
// Reference: one source pixel (values as doubles) to one destination pixel.
using PixelRef = std::function<std::vector<double>(const std::vector<double>&)>;

double grey8(double b, double g, double r) {
  return static_cast<double>((29 * static_cast<int>(b) + 150 * static_cast<int>(g) +
                               77 * static_cast<int>(r) + 128) >> 8);
}
double greyf(double b, double g, double r) {
  // Products rounded to float before each sum.
  const float pr = 0.299f * static_cast<float>(r);
  const float pg = 0.587f * static_cast<float>(g);
  const float pb = 0.114f * static_cast<float>(b);
  return (pr + pg) + pb;
}
PixelRef pick(std::vector<int> map, double alpha) {
  return [map, alpha](const std::vector<double>& s) {
    std::vector<double> d;
    for (int m : map) d.push_back(m < 0 ? alpha : s[m]);
    return d;
  };
}
PixelRef grey_u8_ref(int b, int g, int r) {
  return [=](const std::vector<double>& s) { return std::vector<double>{grey8(s[b], s[g], s[r])}; };
}
PixelRef grey_f32_ref(int b, int g, int r) {
  return [=](const std::vector<double>& s) { return std::vector<double>{greyf(s[b], s[g], s[r])}; };
}
std::vector<double> rgb565(const std::vector<double>& s) {
  const int b0 = static_cast<int>(s[0]), b1 = static_cast<int>(s[1]);
  const int r = b0 & 0xF8, g = ((b0 & 7) << 5) | ((b1 & 0xE0) >> 3), b = (b1 & 0x1F) << 3;
  return {static_cast<double>(b), static_cast<double>(g), static_cast<double>(r)};
}

struct EntryCase {
  const char* name;
  Entry fn;
  Layout src, dst;
  PixelRef ref;  // null for validate-only entry points
};

const std::vector<EntryCase>& entries() {
  static const std::vector<EntryCase> t = {
      {"gray_to_c3", velrix_gray_to_c3, U8(1), U8(3), pick({0, 0, 0}, 0)},
      {"gray_to_c4", velrix_gray_to_c4, U8(1), U8(4), pick({0, 0, 0, -1}, 255)},
      {"bgr24_to_gray", velrix_bgr24_to_gray, U8(3), U8(1), grey_u8_ref(0, 1, 2)},
      {"bgra_to_gray", velrix_bgra_to_gray, U8(4), U8(1), grey_u8_ref(0, 1, 2)},
      {"rgb24_to_gray", velrix_rgb24_to_gray, U8(3), U8(1), grey_u8_ref(2, 1, 0)},
      {"rgba_to_gray", velrix_rgba_to_gray, U8(4), U8(1), grey_u8_ref(2, 1, 0)},
      {"c3_to_c4", velrix_c3_to_c4, U8(3), U8(4), pick({0, 1, 2, -1}, 255)},
      {"c4_to_c3", velrix_c4_to_c3, U8(4), U8(3), pick({0, 1, 2}, 0)},
      {"swap_rb_c3", velrix_swap_rb_c3, U8(3), U8(3), pick({2, 1, 0}, 0)},
      {"c3_to_c4_swap_rb", velrix_c3_to_c4_swap_rb, U8(3), U8(4), pick({2, 1, 0, -1}, 255)},
      {"c4_to_c3_swap_rb", velrix_c4_to_c3_swap_rb, U8(4), U8(3), pick({2, 1, 0}, 0)},
      {"swap_rb_c4", velrix_swap_rb_c4, U8(4), U8(4), pick({2, 1, 0, 3}, 0)},
      {"gray_to_c3_f32", velrix_gray_to_c3_f32, F32(1), F32(3), pick({0, 0, 0}, 0)},
      {"gray_to_c4_f32", velrix_gray_to_c4_f32, F32(1), F32(4), pick({0, 0, 0, -1}, 1.0)},
      {"bgr_to_gray_f32", velrix_bgr_to_gray_f32, F32(3), F32(1), grey_f32_ref(0, 1, 2)},
      {"bgra_to_gray_f32", velrix_bgra_to_gray_f32, F32(4), F32(1), grey_f32_ref(0, 1, 2)},
      {"rgb_to_gray_f32", velrix_rgb_to_gray_f32, F32(3), F32(1), grey_f32_ref(2, 1, 0)},
      {"rgba_to_gray_f32", velrix_rgba_to_gray_f32, F32(4), F32(1), grey_f32_ref(2, 1, 0)},
      {"c3_to_c4_f32", velrix_c3_to_c4_f32, F32(3), F32(4), pick({0, 1, 2, -1}, 1.0)},
      {"c4_to_c3_f32", velrix_c4_to_c3_f32, F32(4), F32(3), pick({0, 1, 2}, 0)},
      {"swap_rb_c3_f32", velrix_swap_rb_c3_f32, F32(3), F32(3), pick({2, 1, 0}, 0)},
      {"c3_to_c4_swap_rb_f32", velrix_c3_to_c4_swap_rb_f32, F32(3), F32(4), pick({2, 1, 0, -1}, 1.0)},
      {"c4_to_c3_swap_rb_f32", velrix_c4_to_c3_swap_rb_f32, F32(4), F32(3), pick({2, 1, 0}, 0)},
      {"swap_rb_c4_f32", velrix_swap_rb_c4_f32, F32(4), F32(4), pick({2, 1, 0, 3}, 0)},
      {"rgb565_to_gray", velrix_rgb565_to_gray, U8(2), U8(1),
       [](const std::vector<double>& s) {
         const auto bgr = rgb565(s);
         return std::vector<double>{grey8(bgr[0], bgr[1], bgr[2])};
       }},
      {"rgb565_to_bgr24", velrix_rgb565_to_bgr24, U8(2), U8(3), rgb565},
      {"abgr_to_bgr24", velrix_abgr_to_bgr24, U8(4), U8(3), pick({1, 2, 3}, 0)},
      {"bgr24_to_abgr", velrix_bgr24_to_abgr, U8(3), U8(4), pick({-1, 0, 1, 2}, 255)},
      {"abgr_to_bgr_f32", velrix_abgr_to_bgr_f32, F32(4), F32(3), pick({1, 2, 3}, 0)},
      {"bgr_to_abgr_f32", velrix_bgr_to_abgr_f32, F32(3), F32(4), pick({-1, 0, 1, 2}, 1.0)},
      {"abgr_to_gray", velrix_abgr_to_gray, U8(4), U8(1), grey_u8_ref(1, 2, 3)},
      {"gray_to_abgr", velrix_gray_to_abgr, U8(1), U8(4), pick({-1, 0, 0, 0}, 255)},
      {"abgr_to_gray_f32", velrix_abgr_to_gray_f32, F32(4), F32(1), grey_f32_ref(1, 2, 3)},
      {"gray_to_abgr_f32", velrix_gray_to_abgr_f32, F32(1), F32(4), pick({-1, 0, 0, 0}, 1.0)},
      {"reserved_f32_c1_to_c3", velrix_reserved_f32_c1_to_c3, F32(1), F32(3), nullptr},
      {"reserved_f32_c1_to_c4", velrix_reserved_f32_c1_to_c4, F32(1), F32(4), nullptr},
      {"reserved_u8_c1_to_c3", velrix_reserved_u8_c1_to_c3, U8(1), U8(3), nullptr},
      {"reserved_u8_c1_to_c4", velrix_reserved_u8_c1_to_c4, U8(1), U8(4), nullptr},
  };
  return t;
}

CallFn call_of(Entry fn) {
  return [fn](Call& c) { return fn(c.s[0], c.d[0]); };
}

TEST(VelrixColorBasic, EveryEntryMatchesItsPixelRule) {
  std::mt19937 rng(3);
  for (const EntryCase& e : entries()) {
    if (!e.ref) continue;
    SCOPED_TRACE(e.name);
    const int cols = 37, rows = 3;
    GuardedImage src(e.src, cols, rows), dst(e.dst, cols, rows);
    src.fill_random(rng, -2.0, 3.0);
    FastImageMat s = src.mat(), d = dst.mat();
    ASSERT_EQ(e.fn(&s, &d), MVR_SUCCESS);
    EXPECT_TRUE(dst.guards_intact());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        std::vector<double> px;
        for (int k = 0; k < e.src.channels; ++k) px.push_back(src.value(r, c * e.src.channels + k));
        const std::vector<double> want = e.ref(px);
        for (int k = 0; k < e.dst.channels; ++k)
          ASSERT_EQ(dst.value(r, c * e.dst.channels + k), want[k]) << "pixel " << r << "," << c;
      }
  }
}

TEST(VelrixColorBasic, NoPixelDependsOnItsColumn) {
  for (const EntryCase& e : entries()) {
    if (!e.ref) continue;
    SCOPED_TRACE(e.name);
    column_sweep(e.src, e.dst, call_of(e.fn));
  }
}

TEST(VelrixColorBasic, StatusTables) {
  const auto cols_differ = [](Call& c) { c.dst[0].cols -= 1; };
  const auto rows_differ = [](Call& c) { c.dst[0].rows += 1; };
  const std::vector<StatusCase> cases = {
      {"null destination header", null_dst_header(), 7},
      {"null source header", null_src_header(), 7},
      {"null destination and dims 0", both(null_dst_header(), src_dims0()), 7},
      {"source dims 0", src_dims0(), 14},
      {"destination dims 0", dst_dims0(), 14},
      {"dims 0 before sizes", both(dst_dims0(), cols_differ), 14},
      {"null source data", null_src_data(), 6},
      {"null destination data", null_dst_data(), 6},
      {"source step short", src_step_short(), 7},
      {"destination step short", dst_step_short(), 7},
      {"cols differ", cols_differ, 7},
      {"rows differ", rows_differ, 7},
  };
  for (const EntryCase& e : entries()) {
    SCOPED_TRACE(e.name);
    run_status_table(e.src, e.dst, 9, 2, call_of(e.fn), cases,
                     e.ref ? MVR_SUCCESS : MVR_NOT_IMPLEMENTED);
  }
}

uint8_t convert1_u8(Entry fn, std::vector<uint8_t> px, int dst_ch, int k = 0) {
  std::vector<uint8_t> out(dst_ch, 0xEE);
  FastImageMat s = velrix_mat_u8(static_cast<int>(px.size()), 1, 1, 0, px.data());
  FastImageMat d = velrix_mat_u8(dst_ch, 1, 1, 0, out.data());
  EXPECT_EQ(fn(&s, &d), MVR_SUCCESS);
  return out[k];
}

TEST(VelrixColorBasic, ByteGreyValues) {
  EXPECT_EQ(convert1_u8(velrix_bgr24_to_gray, {255, 255, 255}, 1), 255);
  EXPECT_EQ(convert1_u8(velrix_bgr24_to_gray, {0, 0, 1}, 1), 0);
  EXPECT_EQ(convert1_u8(velrix_bgr24_to_gray, {1, 1, 1}, 1), 1);
  EXPECT_EQ(convert1_u8(velrix_bgr24_to_gray, {255, 0, 0}, 1), 29);
  EXPECT_EQ(convert1_u8(velrix_bgr24_to_gray, {10, 20, 30}, 1), 22);
  EXPECT_EQ(convert1_u8(velrix_rgb24_to_gray, {10, 20, 30}, 1), 18);
  // Alpha never reaches grey.
  EXPECT_EQ(convert1_u8(velrix_rgba_to_gray, {10, 20, 30, 0}, 1), 18);
  EXPECT_EQ(convert1_u8(velrix_rgba_to_gray, {10, 20, 30, 255}, 1), 18);
  EXPECT_EQ(convert1_u8(velrix_abgr_to_gray, {0, 255, 255, 255}, 1), 255);
}

TEST(VelrixColorBasic, Rgb565Values) {
  struct C {
    uint8_t b0, b1, b, g, r, grey;
  };
  const C cases[] = {{0xFF, 0xFF, 248, 252, 248, 250}, {0xF8, 0x00, 0, 0, 248, 75},
                     {0x07, 0xE0, 0, 252, 0, 148},     {0x00, 0x1F, 248, 0, 0, 28},
                     {0x84, 0x10, 128, 128, 128, 128}};
  for (const C& c : cases) {
    EXPECT_EQ(convert1_u8(velrix_rgb565_to_bgr24, {c.b0, c.b1}, 3, 0), c.b);
    EXPECT_EQ(convert1_u8(velrix_rgb565_to_bgr24, {c.b0, c.b1}, 3, 1), c.g);
    EXPECT_EQ(convert1_u8(velrix_rgb565_to_bgr24, {c.b0, c.b1}, 3, 2), c.r);
    EXPECT_EQ(convert1_u8(velrix_rgb565_to_gray, {c.b0, c.b1}, 1), c.grey);
  }
}

TEST(VelrixColorBasic, FloatGreyIsExactAndUnclamped) {
  const int cols = 20;
  GuardedImage src(F32(3), cols, 1), grey(F32(1), cols, 1), back(F32(3), cols, 1);
  src.fill([](int, int) { return 1.0; });
  FastImageMat s = src.mat(), g = grey.mat(), b = back.mat();
  ASSERT_EQ(velrix_bgr_to_gray_f32(&s, &g), 0);
  ASSERT_EQ(velrix_rgb_to_gray_f32(&s, &g), 0);
  for (int c = 0; c < cols; ++c) EXPECT_EQ(grey.f32(0, c), 1.0f);
  grey.fill([](int, int) { return -1.0; });
  ASSERT_EQ(velrix_gray_to_c3_f32(&g, &b), 0);
  for (int i = 0; i < cols * 3; ++i) EXPECT_EQ(back.f32(0, i), -1.0f);
  src.fill([](int, int) { return 300.0; });
  ASSERT_EQ(velrix_bgr_to_gray_f32(&s, &g), 0);
  EXPECT_GT(grey.f32(0, 0), 299.0f);
}

TEST(VelrixColorBasic, FloatMovesKeepBits) {
  const int cols = 11;
  GuardedImage src(F32(4), cols, 1), dst(F32(4), cols, 1), abgr(F32(3), cols, 1);
  const float nan = std::nanf("0x123"), inf = INFINITY;
  src.fill([&](int, int i) { return i % 3 == 0 ? nan : (i % 3 == 1 ? -inf : -0.0); });
  FastImageMat s = src.mat(), d = dst.mat(), a = abgr.mat();
  ASSERT_EQ(velrix_swap_rb_c4_f32(&s, &d), 0);
  for (int c = 0; c < cols; ++c)
    for (int k = 0; k < 4; ++k) {
      const int from = k == 3 ? 3 : 2 - k;
      EXPECT_EQ(0, std::memcmp(dst.row(0) + 4 * (4 * c + k), src.row(0) + 4 * (4 * c + from), 4));
    }
  // A NaN alpha plays no part.
  ASSERT_EQ(velrix_abgr_to_bgr_f32(&s, &a), 0);
  for (int c = 0; c < cols; ++c)
    EXPECT_EQ(0, std::memcmp(abgr.row(0) + 12 * c, src.row(0) + 16 * c + 4, 12));
}

TEST(VelrixColorBasic, RoundTripsAndAlpha) {
  const int cols = 19;
  std::mt19937 rng(5);
  GuardedImage bgr(U8(3), cols, 2), abgr(U8(4), cols, 2), back(U8(3), cols, 2);
  bgr.fill_random(rng);
  FastImageMat a = bgr.mat(), b = abgr.mat(), c = back.mat();
  ASSERT_EQ(velrix_bgr24_to_abgr(&a, &b), 0);
  ASSERT_EQ(velrix_abgr_to_bgr24(&b, &c), 0);
  EXPECT_EQ(bgr.pixels(), back.pixels());
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < cols; ++x) EXPECT_EQ(abgr.u8(r, 4 * x), 255);
}

}  // namespace
