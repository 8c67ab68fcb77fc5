#include <gtest/gtest.h>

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
}
