#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "ColorRowKernels.h"
#include "yuv_reference.h"

namespace {

// Every RGB value once, as rows of 4096 pixels in the given byte layout.
template <typename Kernel>
void sweep_luma(Kernel k, int bpp, int ro, int go, int bo, int step) {
  const int W = 4096;
  std::vector<uint8_t> row(static_cast<size_t>(W) * bpp), y(W);
  for (int base = 0; base < (1 << 24); base += W * step) {
    int n = 0;
    for (int i = 0; i < W && base + i * step < (1 << 24); ++i, ++n) {
      const int c = base + i * step;
      row[i * bpp + ro] = static_cast<uint8_t>(c >> 16);
      row[i * bpp + go] = static_cast<uint8_t>(c >> 8);
      row[i * bpp + bo] = static_cast<uint8_t>(c);
    }
    k(row.data(), y.data(), n);
    // Plain comparisons: an assertion per value was most of the sweep's time.
    for (int i = 0; i < n; ++i) {
      const int c = base + i * step;
      const int want = yuvref::y(c >> 16, (c >> 8) & 255, c & 255);
      if (y[i] != want) FAIL() << "colour " << c << ": " << int(y[i]) << " != " << want;
    }
  }
}

}  // namespace

TEST(RgbToYuvRows, LumaSweepAllColours) {
  sweep_luma(bgra_to_y_row, 4, 2, 1, 0, 1);
  sweep_luma(argb_to_y_row, 4, 1, 2, 3, 1);
}

TEST(RgbToYuvRows, LumaSweepOtherLayoutsSampled) {
  sweep_luma(rgba_to_y_row, 4, 0, 1, 2, 13);
  sweep_luma(abgr_to_y_row, 4, 3, 2, 1, 13);
  sweep_luma(bgr24_to_y_row, 3, 2, 1, 0, 13);
  sweep_luma(rgb24_to_y_row, 3, 0, 1, 2, 13);
}

TEST(RgbToYuvRows, ChromaOfRandomBlocksMatchesRule) {
  std::mt19937 rng(7);
  const int W = 33;  // odd: last column averages its two vertical samples
  std::vector<uint8_t> rows(2 * W * 4);
  std::vector<uint8_t> u(17), v(17);
  for (int iter = 0; iter < 3000; ++iter) {
    for (auto& b : rows) b = static_cast<uint8_t>(rng());
    if (iter % 3 == 0)  // saturating reds and cyans
      for (int i = 0; i < 2 * W; ++i) {
        rows[4 * i + 2] = (iter & 2) ? 255 : 0;
        rows[4 * i + 1] = (iter & 2) ? 0 : 255;
      }
    bgra_to_uv_row(rows.data(), W * 4, u.data(), v.data(), W);
    const uint8_t* t = rows.data();
    const uint8_t* d = rows.data() + W * 4;
    for (int j = 0; j < 17; ++j) {
      int c[3];
      for (int ch = 0; ch < 3; ++ch) {
        if (2 * j + 1 < W)
          c[ch] = (t[8 * j + ch] + t[8 * j + 4 + ch] + d[8 * j + ch] + d[8 * j + 4 + ch]) >> 2;
        else
          c[ch] = (t[8 * j + ch] + d[8 * j + ch]) >> 1;
      }
      ASSERT_EQ(u[j], yuvref::u(c[2], c[1], c[0]));
      ASSERT_EQ(v[j], yuvref::v(c[2], c[1], c[0]));
    }
  }
}

TEST(RgbToYuvRows, KnownColoursAndSaturation) {
  struct Case {
    uint8_t r, g, b;
    int y, u, v;
  } cases[] = {
      {255, 255, 255, 254, 128, 127}, {0, 0, 0, 0, 128, 128}, {0, 0, 255, 29, 240, 102},
      {255, 0, 0, 76, 90, 255},  // V would be 284
      {0, 255, 255, 178, 166, 0},  // V would be -29
  };
  for (const Case& c : cases) {
    uint8_t px[8] = {c.b, c.g, c.r, 255, c.b, c.g, c.r, 255};
    uint8_t y, u, v;
    bgra_to_y_row(px, &y, 1);
    bgra_to_uv_row(px, 0, &u, &v, 2);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
  }
  // Grey blocks: U 128 always, V 128 up to 128 and 127 above.
  for (int g = 0; g < 256; ++g) {
    uint8_t px[4] = {uint8_t(g), uint8_t(g), uint8_t(g), 0};
    uint8_t u, v;
    bgra_to_uv_row(px, 0, &u, &v, 1);
    EXPECT_EQ(u, 128);
    EXPECT_EQ(v, g <= 128 ? 128 : 127) << g;
  }
  uint8_t white[4] = {255, 255, 255, 255}, yj;
  bgra_to_yj_row(white, &yj, 1);
  EXPECT_EQ(yj, 255);
}

TEST(RgbToYuvRows, TruncatingVersusRoundedAverage) {
  // Components 1, 2, 2, 2 of one 2x2 block: 7 >> 2 = 1, rounded averages give 2.
  const uint8_t top[8] = {1, 1, 1, 0, 2, 2, 2, 0};
  const uint8_t bot[8] = {2, 2, 2, 0, 2, 2, 2, 0};
  uint8_t rows[16];
  std::copy(top, top + 8, rows);
  std::copy(bot, bot + 8, rows + 8);
  uint8_t u, v, uj, vj;
  bgra_to_uv_row(rows, 8, &u, &v, 2);
  bgra_to_uvj_row(rows, 8, &uj, &vj, 2);
  EXPECT_EQ(u, yuvref::u(1, 1, 1));
  EXPECT_EQ(uj, (127 * 2 - 84 * 2 - 43 * 2 + 32896) >> 8);
  EXPECT_EQ(vj, (127 * 2 - 107 * 2 - 20 * 2 + 32896) >> 8);
}

TEST(RgbToYuvRows, SixteenBitLumaWidensByReplication) {
  // RGB565 white, ARGB1555 pure red, ARGB4444 mid grey.
  const uint8_t w565[2] = {0xFF, 0xFF}, r1555[2] = {0x00, 0x7C}, g4444[2] = {0x88, 0xF8};
  uint8_t y;
  rgb565_to_y_row(w565, &y, 1);
  EXPECT_EQ(y, yuvref::y(255, 255, 255));
  argb1555_to_y_row(r1555, &y, 1);
  EXPECT_EQ(y, yuvref::y(255, 0, 0));
  argb4444_to_y_row(g4444, &y, 1);
  EXPECT_EQ(y, yuvref::y(136, 136, 136));
  // 2x2 of RGB565 white: raw sums 124/252/124 widen to 248|1=249, 252, 249.
  const uint8_t blk[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t u, v;
  rgb565_to_uv_row(blk, 4, &u, &v, 2);
  EXPECT_EQ(u, yuvref::u(249, 252, 249));
  EXPECT_EQ(v, yuvref::v(249, 252, 249));
}

// 16-bit sources: each field (or the sum of the 2 or 4 fields of a block, a
// wider number) is widened to 8 bits by repeating its top bits, then weighed
// by the 8-bit rule; an odd last column sums its two vertical samples.
TEST(RgbToYuvRows, SixteenBitLayoutsAgainstWidenedFields) {
  // Top bits of a `bits`-wide value repeated to fill 8 bits.
  auto widen = [](int s, int bits) { return bits >= 8 ? s : (s << (8 - bits)) | (s >> (2 * bits - 8)); };
  struct Layout {
    const char* name;
    int shift[3], bits[3];  // r, g, b
    void (*y)(const uint8_t*, uint8_t*, int);
    void (*uv)(const uint8_t*, int, uint8_t*, uint8_t*, int);
  } layouts[] = {
      {"rgb565", {11, 5, 0}, {5, 6, 5}, rgb565_to_y_row, rgb565_to_uv_row},
      {"argb1555", {10, 5, 0}, {5, 5, 5}, argb1555_to_y_row, argb1555_to_uv_row},
      {"argb4444", {8, 4, 0}, {4, 4, 4}, argb4444_to_y_row, argb4444_to_uv_row},
  };
  const int W = 7;
  std::mt19937 rng(5);
  std::vector<uint8_t> rows(4 * W);
  // Many rows: an odd last column has one block per row to show its rule.
  for (int round = 0; round < 64; ++round) {
    for (auto& b : rows) b = static_cast<uint8_t>(rng());
    for (const Layout& l : layouts) {
      auto field = [&](int row, int x, int c) {
        const int w = rows[row * 2 * W + 2 * x] | (rows[row * 2 * W + 2 * x + 1] << 8);
        return (w >> l.shift[c]) & ((1 << l.bits[c]) - 1);
      };
      uint8_t yy[W], u[(W + 1) / 2], v[(W + 1) / 2];
      l.y(rows.data(), yy, W);
      for (int x = 0; x < W; ++x)
        EXPECT_EQ(yy[x], yuvref::y(widen(field(0, x, 0), l.bits[0]), widen(field(0, x, 1), l.bits[1]),
                                   widen(field(0, x, 2), l.bits[2])))
            << l.name << " luma " << x;
      l.uv(rows.data(), 2 * W, u, v, W);
      for (int j = 0; j < (W + 1) / 2; ++j) {
        const int n = 2 * j + 1 < W ? 4 : 2;
        int c[3];
        for (int k = 0; k < 3; ++k) {
          int s = field(0, 2 * j, k) + field(1, 2 * j, k);
          if (n == 4) s += field(0, 2 * j + 1, k) + field(1, 2 * j + 1, k);
          c[k] = widen(s, l.bits[k] + (n == 4 ? 2 : 1));
        }
        EXPECT_EQ(u[j], yuvref::u(c[0], c[1], c[2])) << l.name << " block " << j;
        EXPECT_EQ(v[j], yuvref::v(c[0], c[1], c[2])) << l.name << " block " << j;
      }
    }
  }
}

// Chroma of one BGRA row at 4:4:4, 4:2:2 and 4:1:1: truncated means of 1, 2
// or 4 pixels, a cut last group the truncated mean of the pixels it has;
// the full-range luma, and its 2x2 chroma rounding each average, first down
// the columns.
TEST(RgbToYuvRows, OtherChromaSubsamplingsAgainstGroupMeans) {
  std::mt19937 rng(13);
  for (const int W : {5, 6, 7, 8}) {
    std::vector<uint8_t> rows(8 * W);
    for (auto& b : rows) b = static_cast<uint8_t>(rng());
    const uint8_t* t = rows.data();
    const uint8_t* d = rows.data() + 4 * W;
    // Truncated mean of channel c over pixels [x0, x0 + n) of the top row.
    auto mean = [&](int x0, int n, int c) {
      int s = 0;
      for (int k = 0; k < n; ++k) s += t[4 * (x0 + k) + c];
      return s / n;
    };
    struct Rule {
      int group;
      void (*row)(const uint8_t*, uint8_t*, uint8_t*, int);
    } rules[] = {{1, bgra_to_uv444_row}, {2, bgra_to_uv422_row}, {4, bgra_to_uv411_row}};
    for (const Rule& r : rules) {
      const int n = (W + r.group - 1) / r.group;
      std::vector<uint8_t> u(n + 1, 0xEE), v(n + 1, 0xEE);
      r.row(t, u.data(), v.data(), W);
      for (int j = 0; j < n; ++j) {
        const int x0 = j * r.group, len = std::min(r.group, W - x0);
        const int R = mean(x0, len, 2), G = mean(x0, len, 1), B = mean(x0, len, 0);
        EXPECT_EQ(u[j], yuvref::u(R, G, B)) << "group " << r.group << " width " << W << " at " << j;
        EXPECT_EQ(v[j], yuvref::v(R, G, B)) << "group " << r.group << " width " << W << " at " << j;
      }
      EXPECT_EQ(u[n], 0xEE);
      EXPECT_EQ(v[n], 0xEE);
    }
    std::vector<uint8_t> yj(W);
    bgra_to_yj_row(t, yj.data(), W);
    for (int x = 0; x < W; ++x)
      EXPECT_EQ(yj[x], (38 * t[4 * x + 2] + 75 * t[4 * x + 1] + 15 * t[4 * x] + 64) >> 7) << W << " " << x;
    auto avg = [](int a, int b) { return (a + b + 1) >> 1; };
    const int n = (W + 1) / 2;
    std::vector<uint8_t> uj(n), vj(n);
    bgra_to_uvj_row(t, 4 * W, uj.data(), vj.data(), W);
    for (int j = 0; j < n; ++j) {
      int c[3];
      for (int ch = 0; ch < 3; ++ch) {
        const int left = avg(t[8 * j + ch], d[8 * j + ch]);
        c[ch] = 2 * j + 1 < W ? avg(left, avg(t[8 * j + 4 + ch], d[8 * j + 4 + ch])) : left;
      }
      EXPECT_EQ(uj[j], yuvref::sat((127 * c[0] - 84 * c[1] - 43 * c[2] + 32896) >> 8)) << W << " " << j;
      EXPECT_EQ(vj[j], yuvref::sat((127 * c[2] - 107 * c[1] - 20 * c[0] + 32896) >> 8)) << W << " " << j;
    }
  }
  // Black is neutral in every group, cut ones included (V is 128 with no
  // margin: a stray unit of green gives 127).
  using Row = void (*)(const uint8_t*, uint8_t*, uint8_t*, int);
  const std::pair<int, Row> groups[] = {{1, bgra_to_uv444_row}, {2, bgra_to_uv422_row}, {4, bgra_to_uv411_row}};
  for (const auto& g : groups)
    for (const int W : {5, 6, 7}) {
      const std::vector<uint8_t> black(4 * W, 0);
      uint8_t u[8], v[8];
      g.second(black.data(), u, v, W);
      for (int j = 0; j < (W + g.first - 1) / g.first; ++j) {
        EXPECT_EQ(u[j], 128) << W << " " << j;
        EXPECT_EQ(v[j], 128) << W << " " << j;
      }
    }
}

// All (U, V) pairs with a spread of luma values, through the vector body and
// the scalar tail (the width shrinks with U so tails of every length occur).
TEST(YuvToRgbRows, SemiPlanarAndPlanarSweepAllChroma) {
  std::vector<uint8_t> y(512), uv(512), vu(512), up(256), vp(256), o12(2048), o21(2048),
      oi(2048);
  for (int U = 0; U < 256; ++U) {
    const int W = 512 - (U & 15);
    for (int Y = (U % 3); Y < 256; Y += 3) {
      for (int x = 0; x < W; ++x) y[x] = static_cast<uint8_t>((x & 1) ? 255 - Y : Y);
      for (int j = 0; j < 256; ++j) {
        const uint8_t V = static_cast<uint8_t>(j + U);
        uv[2 * j] = static_cast<uint8_t>(U);
        uv[2 * j + 1] = V;
        vu[2 * j] = V;
        vu[2 * j + 1] = static_cast<uint8_t>(U);
        up[j] = static_cast<uint8_t>(U);
        vp[j] = V;
      }
      nv12_to_bgra_row(y.data(), uv.data(), o12.data(), W);
      nv21_to_bgra_row(y.data(), vu.data(), o21.data(), W);
      i420_to_argb_row(y.data(), up.data(), vp.data(), oi.data(), W);
      // Plain comparisons, as in the luma sweep.
      for (int x = 0; x < W; ++x) {
        const yuvref::Rgb e = yuvref::rgb(y[x], U, vp[x / 2]);
        const uint8_t r = static_cast<uint8_t>(e.r), g = static_cast<uint8_t>(e.g),
                      b = static_cast<uint8_t>(e.b);  // saturated by the rule
        const uint8_t bgra[4] = {b, g, r, 255}, argb[4] = {255, r, g, b};
        const uint8_t* got[3] = {&o12[4 * x], &o21[4 * x], &oi[4 * x]};
        const uint8_t* want[3] = {bgra, bgra, argb};
        const char* name[3] = {"nv12", "nv21", "i420"};
        for (int k = 0; k < 3; ++k)
          if (std::memcmp(got[k], want[k], 4) != 0)
            FAIL() << name[k] << " Y " << int(y[x]) << " U " << U << " V " << int(vp[x / 2]) << ": "
                   << int(got[k][0]) << "," << int(got[k][1]) << "," << int(got[k][2]) << ","
                   << int(got[k][3]) << " != " << int(want[k][0]) << "," << int(want[k][1]) << ","
                   << int(want[k][2]) << "," << int(want[k][3]);
      }
    }
  }
}

TEST(YuvToRgbRows, WorkedExamplesAndOddWidths) {
  auto px = [](int Y, int U, int V) {
    uint8_t y = uint8_t(Y), uv[2] = {uint8_t(U), uint8_t(V)}, o[4];
    nv12_to_bgra_row(&y, uv, o, 1);
    return std::vector<int>{o[2], o[1], o[0]};
  };
  EXPECT_EQ(px(128, 200, 60), (std::vector<int>{41, 138, 255}));
  EXPECT_EQ(px(0, 128, 128), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(px(128, 128, 128), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(px(255, 128, 128), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(px(255, 255, 128)[2], 255);
  EXPECT_EQ(px(0, 0, 128)[2], 0);

  // Width 3: pixels 0 and 1 from sample 0, pixel 2 from sample 1.
  const uint8_t y[3] = {100, 100, 100}, uv[4] = {128, 128, 255, 0};
  uint8_t o[12];
  nv12_to_bgra_row(y, uv, o, 3);
  EXPECT_EQ(o[0], 100);
  EXPECT_EQ(o[4], 100);
  EXPECT_EQ(o[8], yuvref::rgb(100, 255, 0).b);
  EXPECT_EQ(o[10], yuvref::rgb(100, 255, 0).r);
}

TEST(YuvToRgbRows, OtherLayoutsShareThePixelRule) {
  const uint8_t y[5] = {10, 200, 90, 30, 250}, u[3] = {20, 240, 128}, v[3] = {220, 40, 128};
  uint8_t bgra[20], rgba[20], bgr[15], yuy2[12], outy[20];
  i422_to_bgra_row(y, u, v, bgra, 5);
  i422_to_rgba_row(y, u, v, rgba, 5);
  i422_to_bgr24_row(y, u, v, bgr, 5);
  i422_to_yuy2_row(y, u, v, yuy2, 5);
  yuy2_to_bgra_row(yuy2, outy, 5);
  for (int x = 0; x < 5; ++x) {
    const yuvref::Rgb e = yuvref::rgb(y[x], u[x / 2], v[x / 2]);
    EXPECT_EQ(bgra[4 * x], e.b);
    EXPECT_EQ(bgra[4 * x + 2], e.r);
    EXPECT_EQ(bgra[4 * x + 3], 255);
    EXPECT_EQ(rgba[4 * x], e.r);
    EXPECT_EQ(bgr[3 * x + 1], e.g);
    EXPECT_EQ(0, std::memcmp(&outy[4 * x], &bgra[4 * x], 4)) << x;
  }
  uint8_t g[4];
  gray_to_bgra_row(&y[1], g, 1);
  EXPECT_EQ(g[0], 200);
  EXPECT_EQ(g[2], 200);
  EXPECT_EQ(g[3], 255);
}

// The rows outside the camera path against the pixel rule: which chroma
// sample each pixel takes, the byte order, and the 16-bit packings (fields
// from the top bits of each channel, alpha bits set), over an odd width.
TEST(YuvToRgbRows, SubsampledAndPackedLayoutsAgainstPixelRule) {
  const int W = 13;
  std::mt19937 rng(11);
  std::vector<uint8_t> y(W), u(W), v(W), uv(2 * W), vu(2 * W), yuy2(2 * W + 2), uyvy(2 * W + 2);
  for (auto* p : {&y, &u, &v})
    for (auto& b : *p) b = static_cast<uint8_t>(rng());
  for (int j = 0; j < W; ++j) {
    uv[2 * j] = vu[2 * j + 1] = u[j];
    uv[2 * j + 1] = vu[2 * j] = v[j];
  }
  // Packed 4:2:2 groups Y0 U Y1 V and U Y0 V Y1 of pixels 2j, 2j + 1.
  for (int j = 0; 2 * j < W; ++j) {
    const uint8_t y1 = 2 * j + 1 < W ? y[2 * j + 1] : 0;
    const uint8_t a[4] = {y[2 * j], u[j], y1, v[j]}, b[4] = {u[j], y[2 * j], v[j], y1};
    std::copy(a, a + 4, &yuy2[4 * j]);
    std::copy(b, b + 4, &uyvy[4 * j]);
  }
  using Bytes = std::vector<int>;
  // Little-endian words with the fields from the top bits of each channel.
  auto word = [](int w) { return Bytes{w & 255, w >> 8}; };
  auto p4444 = [&](const yuvref::Rgb& p) { return word(0xF000 | ((p.r >> 4) << 8) | ((p.g >> 4) << 4) | (p.b >> 4)); };
  auto p1555 = [&](const yuvref::Rgb& p) { return word(0x8000 | ((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3)); };
  auto p565 = [&](const yuvref::Rgb& p) { return word(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3)); };
  auto bgra = [](const yuvref::Rgb& p) { return Bytes{p.b, p.g, p.r, 255}; };
  struct Layout {
    const char* name;
    int bpp, div;  // pixel x takes chroma sample x / div
    std::function<void(uint8_t*)> run;
    std::function<Bytes(const yuvref::Rgb&)> bytes;
  };
  const uint8_t *Y = y.data(), *U = u.data(), *V = v.data();
  const Layout layouts[] = {
      {"i422 bgra", 4, 2, [&](uint8_t* o) { i422_to_bgra_row(Y, U, V, o, W); },
       bgra},
      {"i422 rgba", 4, 2, [&](uint8_t* o) { i422_to_rgba_row(Y, U, V, o, W); },
       [](const yuvref::Rgb& p) { return Bytes{p.r, p.g, p.b, 255}; }},
      {"i422 abgr", 4, 2, [&](uint8_t* o) { i422_to_abgr_row(Y, U, V, o, W); },
       [](const yuvref::Rgb& p) { return Bytes{255, p.b, p.g, p.r}; }},
      {"i422 bgr24", 3, 2, [&](uint8_t* o) { i422_to_bgr24_row(Y, U, V, o, W); },
       [](const yuvref::Rgb& p) { return Bytes{p.b, p.g, p.r}; }},
      {"i422 rgb24", 3, 2, [&](uint8_t* o) { i422_to_rgb24_row(Y, U, V, o, W); },
       [](const yuvref::Rgb& p) { return Bytes{p.r, p.g, p.b}; }},
      {"i422 argb4444", 2, 2, [&](uint8_t* o) { i422_to_argb4444_row(Y, U, V, o, W); },
       p4444},
      {"i422 argb1555", 2, 2, [&](uint8_t* o) { i422_to_argb1555_row(Y, U, V, o, W); },
       p1555},
      {"i422 rgb565", 2, 2, [&](uint8_t* o) { i422_to_rgb565_row(Y, U, V, o, W); },
       p565},
      {"i411 bgra", 4, 4, [&](uint8_t* o) { i411_to_bgra_row(Y, U, V, o, W); },
       bgra},
      {"nv12 rgb565", 2, 2, [&](uint8_t* o) { nv12_to_rgb565_row(Y, uv.data(), o, W); },
       p565},
      {"nv21 rgb565", 2, 2, [&](uint8_t* o) { nv21_to_rgb565_row(Y, vu.data(), o, W); },
       p565},
      {"yuy2 bgra", 4, 2, [&](uint8_t* o) { yuy2_to_bgra_row(yuy2.data(), o, W); },
       bgra},
      {"uyvy bgra", 4, 2, [&](uint8_t* o) { uyvy_to_bgra_row(uyvy.data(), o, W); },
       bgra},
  };
  for (const Layout& l : layouts) {
    std::vector<uint8_t> out(static_cast<size_t>(W) * l.bpp + 4, 0xEE);
    l.run(out.data());
    for (int x = 0; x < W; ++x) {
      const Bytes want = l.bytes(yuvref::rgb(y[x], u[x / l.div], v[x / l.div]));
      EXPECT_EQ(Bytes(&out[x * l.bpp], &out[(x + 1) * l.bpp]), want) << l.name << " pixel " << x;
    }
    EXPECT_EQ(out[W * l.bpp], 0xEE) << l.name;
  }
  // I444: each pair of pixels shares the rounded mean of its two samples, an
  // odd last pixel keeps its own.
  std::vector<uint8_t> o444(4 * W + 4, 0xEE);
  i444_to_bgra_row(Y, U, V, o444.data(), W);
  for (int x = 0; x < W; ++x) {
    const int p = x & ~1;
    const bool pair = p + 1 < W;
    const int uu = pair ? (u[p] + u[p + 1] + 1) >> 1 : u[x], vv = pair ? (v[p] + v[p + 1] + 1) >> 1 : v[x];
    EXPECT_EQ(Bytes(&o444[4 * x], &o444[4 * x + 4]), bgra(yuvref::rgb(y[x], uu, vv))) << "i444 pixel " << x;
  }
  EXPECT_EQ(o444[4 * W], 0xEE);
}
