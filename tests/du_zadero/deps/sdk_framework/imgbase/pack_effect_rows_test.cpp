#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "ColorRowKernels.h"
#include "random_bytes.h"

TEST(PlaneRows, MergeSplitAndMirror) {
  const uint8_t u[20] = {1, 2, 3}, v[20] = {4, 5, 6};
  uint8_t m[40] = {};
  merge_uv_row(u, v, m, 3);
  EXPECT_EQ(std::vector<int>(m, m + 7), (std::vector<int>{1, 4, 2, 5, 3, 6, 0}));
  // Vector body and tail agree: 19 pairs.
  uint8_t uu[19], vv[19], mm[38], su[19], sv[19];
  for (int i = 0; i < 19; ++i) uu[i] = uint8_t(i), vv[i] = uint8_t(100 + i);
  merge_uv_row(uu, vv, mm, 19);
  split_uv_row(mm, su, sv, 19);
  EXPECT_EQ(0, std::memcmp(su, uu, 19));
  EXPECT_EQ(0, std::memcmp(sv, vv, 19));
  uint8_t mu[3], mv[3];
  mirror_uv_row(m, mu, mv, 3);
  EXPECT_EQ(std::vector<int>(mu, mu + 3), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(std::vector<int>(mv, mv + 3), (std::vector<int>{6, 5, 4}));
}

TEST(PackRows, SixteenBitRoundTripAndOddWidth) {
  const uint8_t bgra[12] = {255, 128, 0, 255, 16, 32, 48, 0, 240, 240, 240, 128};
  uint8_t w[8] = {0, 0, 0, 0, 0, 0, 0xEE, 0xEE};
  bgra_to_argb4444_row(bgra, w, 3);
  EXPECT_EQ(w[4] | (w[5] << 8), (240 >> 4) + (240 >> 4) * 16 + (240 >> 4) * 256 + (128 >> 4) * 4096);
  EXPECT_EQ(w[6], 0xEE);  // odd last pixel: one 16-bit word only
  uint8_t back[12];
  argb4444_to_bgra_row(w, back, 3);
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 8 * 17);
  EXPECT_EQ(back[3], 255);
  bgra_to_rgb565_row(bgra, w, 1);
  rgb565_to_bgra_row(w, back, 1);
  EXPECT_EQ(std::vector<int>(back, back + 4), (std::vector<int>{255, 130, 0, 255}));
  bgra_to_argb1555_row(bgra, w, 2);
  argb1555_to_bgra_row(w, back, 2);
  EXPECT_EQ(back[3], 255);
  EXPECT_EQ(back[7], 0);
}

namespace {
// Output of n bytes from f, with a guard byte after it that must stay.
std::vector<int> guarded(size_t n, const std::function<void(uint8_t*)>& f) {
  std::vector<uint8_t> out(n + 1, 0xEE);
  f(out.data());
  EXPECT_EQ(out[n], 0xEE);
  return std::vector<int>(out.begin(), out.end() - 1);
}
}  // namespace

// Repacking over an odd width against the field rules: 3-byte orders, the
// 16-bit layouts (fields from the top bits; widened back by repeating them),
// with a guard byte after every output.
TEST(PackRows, LayoutsOverOddWidthAgainstFieldRules) {
  const int W = 7;
  const std::vector<uint8_t> bgra = random_bytes(4 * W, 21), three = random_bytes(3 * W, 22),
                             words = random_bytes(2 * W, 23);
  using Bytes = std::vector<int>;
  Bytes bgr, rgb, from_bgr, from_rgb, p565, p1555, p4444, u565, u1555, u4444;
  for (int x = 0; x < W; ++x) {
    const uint8_t* p = &bgra[4 * x];
    const uint8_t* t = &three[3 * x];
    const int b = p[0], g = p[1], r = p[2], a = p[3];
    bgr.insert(bgr.end(), {b, g, r});
    rgb.insert(rgb.end(), {r, g, b});
    from_bgr.insert(from_bgr.end(), {t[0], t[1], t[2], 255});
    from_rgb.insert(from_rgb.end(), {t[2], t[1], t[0], 255});
    const int w565 = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    const int w1555 = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    const int w4444 = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    for (const auto& [v, w] : {std::pair<Bytes*, int>{&p565, w565}, {&p1555, w1555}, {&p4444, w4444}})
      v->insert(v->end(), {w & 255, w >> 8});
    const int q = words[2 * x] | (words[2 * x + 1] << 8);
    auto rep = [](int f, int bits) { return (f << (8 - bits)) | (f >> (2 * bits - 8)); };
    u565.insert(u565.end(), {rep(q & 31, 5), rep((q >> 5) & 63, 6), rep(q >> 11, 5), 255});
    u1555.insert(u1555.end(), {rep(q & 31, 5), rep((q >> 5) & 31, 5), rep((q >> 10) & 31, 5), q >> 15 ? 255 : 0});
    u4444.insert(u4444.end(), {(q & 15) * 17, ((q >> 4) & 15) * 17, ((q >> 8) & 15) * 17, (q >> 12) * 17});
  }
  const uint8_t *P = bgra.data(), *T = three.data(), *Q = words.data();
  EXPECT_EQ(guarded(3 * W, [&](uint8_t* o) { bgra_to_bgr24_row(P, o, W); }), bgr);
  EXPECT_EQ(guarded(3 * W, [&](uint8_t* o) { bgra_to_rgb24_row(P, o, W); }), rgb);
  EXPECT_EQ(guarded(4 * W, [&](uint8_t* o) { bgr24_to_bgra_row(T, o, W); }), from_bgr);
  EXPECT_EQ(guarded(4 * W, [&](uint8_t* o) { rgb24_to_bgra_row(T, o, W); }), from_rgb);
  EXPECT_EQ(guarded(2 * W, [&](uint8_t* o) { bgra_to_rgb565_row(P, o, W); }), p565);
  EXPECT_EQ(guarded(2 * W, [&](uint8_t* o) { bgra_to_argb1555_row(P, o, W); }), p1555);
  EXPECT_EQ(guarded(2 * W, [&](uint8_t* o) { bgra_to_argb4444_row(P, o, W); }), p4444);
  EXPECT_EQ(guarded(4 * W, [&](uint8_t* o) { rgb565_to_bgra_row(Q, o, W); }), u565);
  EXPECT_EQ(guarded(4 * W, [&](uint8_t* o) { argb1555_to_bgra_row(Q, o, W); }), u1555);
  EXPECT_EQ(guarded(4 * W, [&](uint8_t* o) { argb4444_to_bgra_row(Q, o, W); }), u4444);
}

// Packed 4:2:2 (groups Y0 U Y1 V and U Y0 V Y1) to planes and back over an
// odd width: the last group's second luma repeats the first; two rows give
// chroma means rounded half up.
TEST(PlaneRows, Packed422AgainstGroupLayout) {
  const int W = 7, G = (W + 1) / 2;
  const std::vector<uint8_t> y = random_bytes(W, 31), u = random_bytes(G, 32), v = random_bytes(G, 33),
                             rows = random_bytes(8 * G, 34);
  using Bytes = std::vector<int>;
  Bytes yuy2, uyvy;
  for (int j = 0; j < G; ++j) {
    const int y0 = y[2 * j], y1 = 2 * j + 1 < W ? y[2 * j + 1] : y0;
    yuy2.insert(yuy2.end(), {y0, u[j], y1, v[j]});
    uyvy.insert(uyvy.end(), {u[j], y0, v[j], y1});
  }
  EXPECT_EQ(guarded(4 * G, [&](uint8_t* o) { i422_to_yuy2_row(y.data(), u.data(), v.data(), o, W); }), yuy2);
  EXPECT_EQ(guarded(4 * G, [&](uint8_t* o) { i422_to_uyvy_row(y.data(), u.data(), v.data(), o, W); }), uyvy);
  // Each layout: byte offsets of Y0, Y1, U, V in a group.
  struct Layout {
    int y0, y1, uo, vo;
    void (*luma)(const uint8_t*, uint8_t*, int);
    void (*uv)(const uint8_t*, int, uint8_t*, uint8_t*, int);
    void (*uv422)(const uint8_t*, uint8_t*, uint8_t*, int);
  } layouts[] = {{0, 2, 1, 3, yuy2_to_y_row, yuy2_to_uv_row, yuy2_to_uv422_row},
                 {1, 3, 0, 2, uyvy_to_y_row, uyvy_to_uv_row, uyvy_to_uv422_row}};
  const uint8_t* top = rows.data();
  const uint8_t* bottom = rows.data() + 4 * G;
  for (const Layout& l : layouts) {
    Bytes luma, mu, mv, su, sv;
    for (int x = 0; x < W; ++x) luma.push_back(top[4 * (x / 2) + (x % 2 ? l.y1 : l.y0)]);
    for (int j = 0; j < G; ++j) {
      mu.push_back((top[4 * j + l.uo] + bottom[4 * j + l.uo] + 1) >> 1);
      mv.push_back((top[4 * j + l.vo] + bottom[4 * j + l.vo] + 1) >> 1);
      su.push_back(top[4 * j + l.uo]);
      sv.push_back(top[4 * j + l.vo]);
    }
    EXPECT_EQ(guarded(W, [&](uint8_t* o) { l.luma(top, o, W); }), luma);
    std::vector<uint8_t> pu(G + 1, 0xEE), pv(G + 1, 0xEE);
    l.uv(top, 4 * G, pu.data(), pv.data(), W);
    EXPECT_EQ(Bytes(pu.begin(), pu.end() - 1), mu);
    EXPECT_EQ(Bytes(pv.begin(), pv.end() - 1), mv);
    EXPECT_EQ(pu[G], 0xEE);
    l.uv422(top, pu.data(), pv.data(), W);
    EXPECT_EQ(Bytes(pu.begin(), pu.end() - 1), su);
    EXPECT_EQ(Bytes(pv.begin(), pv.end() - 1), sv);
  }
}

// Mirrors, copies and fills over odd counts, into padded rows.
TEST(PlaneRows, MirrorCopyAndFillRows) {
  const int W = 5;
  const std::vector<uint8_t> src = random_bytes(4 * W, 41);
  std::vector<uint8_t> out(4 * W + 1, 0xEE);
  mirror_row(src.data(), out.data(), W);
  for (int i = 0; i < W; ++i) EXPECT_EQ(out[i], src[W - 1 - i]) << i;
  EXPECT_EQ(out[W], 0xEE);
  bgra_mirror_row(src.data(), out.data(), W);
  for (int i = 0; i < 4 * W; ++i) EXPECT_EQ(out[i], src[4 * (W - 1 - i / 4) + i % 4]) << i;
  EXPECT_EQ(out[4 * W], 0xEE);
  copy_row(src.data(), out.data(), 1);
  EXPECT_EQ(out[0], src[0]);
  set_row(out.data(), 9, 3);
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 4), (std::vector<int>{9, 9, 9, src[4 * (W - 1) + 3]}));
  // Two rows of 3 pixels in a stride of 14: the last 2 bytes of each stay.
  std::vector<uint8_t> rows(28, 0xEE);
  bgra_set_rows(rows.data(), 0x04030201u, 3, 14, 2);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[14 * r + i], i % 4 + 1) << r << " " << i;
    EXPECT_EQ(rows[14 * r + 12], 0xEE);
    EXPECT_EQ(rows[14 * r + 13], 0xEE);
  }
}

TEST(EffectRows, AlphaPremultiplyAndBack) {
  const uint8_t px[8] = {255, 255, 255, 255, 255, 255, 255, 128};
  uint8_t out[8];
  bgra_attenuate_row(px, out, 2);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[4], 128);
  EXPECT_EQ(out[7], 128);
  const uint8_t un[8] = {10, 20, 30, 255, 9, 9, 9, 0};
  bgra_unattenuate_row(un, out, 2);
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{10, 20, 30, 255, 0, 0, 0, 0}));
  // Alpha 100: 65536 / 100 = 655, so 200 -> 511 caps at 255 and 50 -> 127.
  const uint8_t over[4] = {200, 50, 0, 100};
  bgra_unattenuate_row(over, out, 1);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{255, 127, 0, 100}));
}

TEST(EffectRows, SobelAndArithmetic) {
  const uint8_t flat[6] = {7, 7, 7, 7, 7, 7}, step[6] = {0, 0, 255, 255, 255, 255};
  uint8_t out[4];
  sobel_x_row(flat, flat, flat, out, 4);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 0, 0}));
  sobel_x_row(step, step, step, out, 4);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[2], 0);
  const uint8_t a[4] = {200, 10, 255, 0}, b[4] = {100, 20, 255, 7};
  uint8_t s[4];
  bgra_add_row(a, b, s, 1);
  EXPECT_EQ(std::vector<int>(s, s + 4), (std::vector<int>{255, 30, 255, 7}));
  bgra_subtract_row(a, b, s, 1);
  EXPECT_EQ(std::vector<int>(s, s + 4), (std::vector<int>{100, 0, 0, 0}));
  bgra_multiply_row(a, b, s, 1);
  EXPECT_EQ(s[2], 254);  // (255 * 257 * 255) >> 16
  uint8_t g[4];
  bgra_gray_row(a, g, 1);
  EXPECT_EQ(g[0], (38 * 255 + 75 * 10 + 15 * 200 + 64) >> 7);
  EXPECT_EQ(g[3], 0);
}

TEST(EffectRows, BoxSumsAverageTheBox) {
  // Two rows of 3 pixels; the 2x2 box of the first two columns.
  const uint8_t r0[12] = {4, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0};
  const uint8_t r1[12] = {12, 0, 0, 0, 16, 0, 0, 0, 100, 0, 0, 0};
  std::vector<int32_t> zero(16, 0), c0(16, 0), c1(16, 0), c2(16, 0);
  // Table rows with a leading zero column so box sums read bottom[w] - bottom[0].
  compute_cumulative_sum_row(r0, &c1[4], &zero[4], 3);
  compute_cumulative_sum_row(r1, &c2[4], &c1[4], 3);
  uint8_t out[4];
  cumulative_sum_to_average_row(c0.data(), c2.data(), 8, 4, out, 1);
  EXPECT_EQ(out[0], (4 + 8 + 12 + 16) / 4);

  // Three rows 10..30, 40..60, 70..90 in channel 0: one-pixel boxes over rows
  // 1..2 at columns 1 and 2, so the top table row is not zero.
  std::vector<int32_t> t[4];
  for (auto& v : t) v.assign(16, 0);
  for (int r = 0; r < 3; ++r) {
    uint8_t row[12] = {};
    for (int x = 0; x < 3; ++x) row[4 * x] = static_cast<uint8_t>(10 * (3 * r + x + 1));
    compute_cumulative_sum_row(row, &t[r + 1][4], &t[r][4], 3);
  }
  uint8_t two[8];
  cumulative_sum_to_average_row(&t[1][4], &t[3][4], 4, 2, two, 2);
  EXPECT_EQ(two[0], (50 + 80) / 2);
  EXPECT_EQ(two[4], (60 + 90) / 2);
}

// Odd widths against per-pixel loops: the three-tap rows read two values past
// each output, so the last output shows a wrong tap or a missing pixel.
TEST(EffectRows, SobelRowsAgainstTapFormula) {
  for (int w : {1, 2, 5, 9}) {
    const std::vector<uint8_t> y0 = random_bytes(w + 2, 11 + w), y1 = random_bytes(w + 2, 12 + w),
                               y2 = random_bytes(w + 2, 13 + w);
    std::vector<uint8_t> gx(w + 1, 0xA5), gy(w + 1, 0xA5);
    sobel_x_row(y0.data(), y1.data(), y2.data(), gx.data(), w);
    sobel_y_row(y0.data(), y1.data(), gy.data(), w);
    for (int i = 0; i < w; ++i) {
      int ex = 0, ey = 0;
      for (int k = 0; k < 3; ++k) {
        const int wt = k == 1 ? 2 : 1;
        ex += wt * ((k == 0 ? y0 : k == 1 ? y1 : y2)[i] - (k == 0 ? y0 : k == 1 ? y1 : y2)[i + 2]);
        ey += wt * (y0[i + k] - y1[i + k]);
      }
      EXPECT_EQ(gx[i], std::min(255, std::abs(ex))) << w << " " << i;
      EXPECT_EQ(gy[i], std::min(255, std::abs(ey))) << w << " " << i;
    }
    EXPECT_EQ(gx[w], 0xA5);
    EXPECT_EQ(gy[w], 0xA5);
    std::vector<uint8_t> s(4 * w + 4, 0xA5), xy(4 * w + 4, 0xA5);
    sobel_row(gx.data(), gy.data(), s.data(), w);
    sobel_xy_row(gx.data(), gy.data(), xy.data(), w);
    for (int i = 0; i < w; ++i) {
      const int sum = std::min(255, gx[i] + gy[i]);
      EXPECT_EQ(std::vector<int>(s.begin() + 4 * i, s.begin() + 4 * i + 4), (std::vector<int>{sum, sum, sum, 255}));
      EXPECT_EQ(std::vector<int>(xy.begin() + 4 * i, xy.begin() + 4 * i + 4),
                (std::vector<int>{gy[i], sum, gx[i], 255}));
    }
    EXPECT_EQ(s[4 * w], 0xA5);
  }
}

// Hand-worked pixels for the per-pixel effects; three pixels per row so the
// last one shows a loop that stops early, alpha bytes show a stray channel.
TEST(EffectRows, PixelEffectsHandWorked) {
  using V = std::vector<int>;
  auto vec = [](const uint8_t* p, int n) { return V(p, p + n); };
  {
    // (17b + 68g + 35r) >> 7, (22b + 88g + 45r) >> 7 and (24b + 98g + 50r) >> 7, capped.
    uint8_t p[12] = {100, 150, 200, 7, 255, 255, 255, 9, 0, 0, 0, 11};
    bgra_sepia_row(p, 3);
    EXPECT_EQ(vec(p, 12), (V{147, 190, 211, 7, 239, 255, 255, 9, 0, 0, 0, 11}));
  }
  {
    const int8_t m[12] = {0, 0, 127, 0, 0, 127, 0, 127, -128, 0, 0, 127};
    uint8_t p[12] = {10, 100, 200, 50, 200, 0, 0, 0, 0, 255, 0, 255};
    bgra_color_matrix_row(p, m, 3);
    // b' = 127r >> 7; g' = (127g + 127a) >> 7 capped; r' = (-128b + 127a) >> 7 floored at 0.
    EXPECT_EQ(vec(p, 12), (V{198, 148, 39, 50, 0, 0, 0, 0, 0, 255, 253, 255}));
  }
  {
    uint8_t table[1024];
    for (int i = 0; i < 1024; ++i) table[i] = static_cast<uint8_t>(i * 7 + 3);
    uint8_t p[12] = {0, 1, 2, 3, 10, 20, 30, 40, 255, 254, 253, 252};
    bgra_color_table_row(p, table, 3);
    const int src[12] = {0, 1, 2, 3, 10, 20, 30, 40, 255, 254, 253, 252};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], static_cast<uint8_t>((4 * src[i] + i % 4) * 7 + 3)) << i;
  }
  {
    // 1024 / 65536 keeps the top two bits: 64 * (v >> 6) + 32.
    uint8_t p[12] = {200, 63, 64, 5, 255, 0, 128, 6, 1, 191, 192, 7};
    bgra_quantize_row(p, 1024, 64, 32, 3);
    EXPECT_EQ(vec(p, 12), (V{224, 32, 96, 5, 224, 32, 160, 6, 32, 160, 224, 7}));
  }
  {
    // Factor bytes B 255, G 128, R 0, A 255: s * 257 * 257f >> 24.
    const uint8_t s[12] = {200, 200, 200, 200, 255, 255, 255, 255, 1, 2, 3, 4};
    uint8_t d[12];
    bgra_shade_row(s, d, 3, 0xFF0080FFu);
    EXPECT_EQ(vec(d, 12), (V{200, 100, 0, 200, 255, 128, 0, 255, 1, 1, 0, 4}));
  }
  {
    const uint8_t f[12] = {100, 50, 0, 128, 9, 9, 9, 0, 255, 0, 17, 255};
    const uint8_t b[12] = {200, 200, 200, 1, 200, 100, 0, 2, 99, 99, 99, 3};
    uint8_t d[12];
    bgra_blend_row(f, b, d, 3);
    // f + (256 - fa) * b >> 8, alpha 255.
    EXPECT_EQ(vec(d, 12), (V{200, 150, 100, 255, 209, 109, 9, 255, 255, 0, 17, 255}));
  }
  {
    uint8_t s[24];
    for (int i = 0; i < 12; ++i) s[i] = static_cast<uint8_t>(10 * i), s[12 + i] = static_cast<uint8_t>(10 * i + 100);
    uint8_t d[13];
    d[12] = 0xA5;
    bgra_interpolate_row(d, s, 12, 3, 64);  // a quarter of the way to the next row: +25
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d[i], 10 * i + 25) << i;
    EXPECT_EQ(d[12], 0xA5);
    half_row(s, 12, d, 5);  // (a + b + 1) >> 1 = 10i + 50
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d[i], 10 * i + 50) << i;
    EXPECT_EQ(d[5], 10 * 5 + 25);

    uint8_t bay[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    bgra_to_bayer_row(s, bay, 0x0502u, 3);  // bytes 2 and 5 of each pixel pair; an odd last pixel gives byte 2
    EXPECT_EQ(vec(bay, 4), (V{20, 50, 100, 0xA5}));
    const uint8_t idx[4] = {3, 2, 1, 0};
    uint8_t sh[12];
    bgra_shuffle_row(s, sh, idx, 3);
    EXPECT_EQ(vec(sh, 12), (V{30, 20, 10, 0, 70, 60, 50, 40, 110, 100, 90, 80}));
  }
  {
    // A 3 x 3 BGRA source; u, v start at (0.5, 2.9) and step (1, -1): pixels (0, 2), (1, 1), (2, 0).
    uint8_t src[3 * 12];
    for (int i = 0; i < 36; ++i) src[i] = static_cast<uint8_t>(i);
    const float uv[4] = {0.5f, 2.9f, 1.0f, -1.0f};
    uint8_t d[12];
    bgra_affine_row(src, 12, d, uv, 3);
    EXPECT_EQ(vec(d, 12), (V{24, 25, 26, 27, 16, 17, 18, 19, 8, 9, 10, 11}));
  }
}

TEST(EffectRows, GreyWeightsAndMatrixKeepAlpha) {
  // Luma weights 38, 75, 15 out of 128 (0.299, 0.587, 0.114) with rounding: a
  // full channel alone gives 76 (R), 149 (G), 30 (B), white stays 255.
  const uint8_t px[16] = {0, 0, 255, 1, 0, 255, 0, 2, 255, 0, 0, 3, 255, 255, 255, 4};
  uint8_t g[16];
  bgra_gray_row(px, g, 4);
  EXPECT_EQ(std::vector<int>(g, g + 16),
            (std::vector<int>{76, 76, 76, 1, 149, 149, 149, 2, 30, 30, 30, 3, 255, 255, 255, 4}));
  // Only the three colour rows of the matrix apply: a fourth row that would
  // clear alpha is ignored.
  const int8_t m[16] = {127, 0, 0, 0, 0, 127, 0, 0, 0, 0, 127, 0, 0, 0, 0, -128};
  uint8_t p[12] = {128, 64, 32, 200, 0, 0, 0, 77, 9, 9, 9, 9};  // the third pixel lies past the row
  bgra_color_matrix_row(p, m, 2);
  EXPECT_EQ(std::vector<int>(p, p + 12), (std::vector<int>{127, 63, 31, 200, 0, 0, 0, 77, 9, 9, 9, 9}));
}

// Each row kernel writes its w pixels (4 w bytes) and nothing after them;
// interpolation keeps a full 255 at weight 0 and halves it at 128; box sums
// carry alpha like the colours.
TEST(EffectRows, RowsEndAtTheirWidthAndKeepEveryChannel) {
  const int w = 3;
  std::vector<uint8_t> a(4 * w + 4), b(4 * w + 4);
  for (int i = 0; i < 4 * w + 4; ++i) a[i] = static_cast<uint8_t>(40 + 13 * i), b[i] = static_cast<uint8_t>(200 - 11 * i);
  const std::vector<uint8_t> guard(4, 0xA5);
  auto tail = [&](const std::vector<uint8_t>& v) { return std::vector<uint8_t>(v.end() - 4, v.end()); };
  std::vector<uint8_t> d(4 * w + 4, 0xA5);
  bgra_gray_row(a.data(), d.data(), w);
  EXPECT_EQ(tail(d), guard);
  bgra_subtract_row(a.data(), b.data(), d.data(), w);
  EXPECT_EQ(tail(d), guard);
  std::vector<uint8_t> p = a;
  p.resize(4 * w);
  p.insert(p.end(), guard.begin(), guard.end());
  uint8_t table[1024];
  for (int i = 0; i < 1024; ++i) table[i] = static_cast<uint8_t>(i);
  bgra_color_table_row(p.data(), table, w);
  EXPECT_EQ(tail(p), guard);

  const uint8_t full[8] = {255, 255, 255, 255, 0, 0, 0, 0};
  uint8_t out[4];
  bgra_interpolate_row(out, full, 4, 1, 0);
  EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(4, 255));
  bgra_interpolate_row(out, full, 4, 1, 128);
  EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(4, 127));

  // One row of two pixels: the cumulative sums of every channel, alpha too,
  // and a one-pixel box average that writes its four bytes only.
  const uint8_t row[8] = {1, 2, 3, 4, 10, 20, 30, 40};
  std::vector<int32_t> zero(12, 0), sums(12, -1);
  compute_cumulative_sum_row(row, &sums[4], &zero[4], 2);
  EXPECT_EQ(std::vector<int32_t>(sums.begin() + 4, sums.end()),
            (std::vector<int32_t>{1, 2, 3, 4, 11, 22, 33, 44}));
  std::vector<uint8_t> avg(8, 0xA5);
  cumulative_sum_to_average_row(&zero[4], &sums[4], 4, 1, avg.data(), 1);
  EXPECT_EQ(avg, (std::vector<uint8_t>{10, 20, 30, 40, 0xA5, 0xA5, 0xA5, 0xA5}));
}
