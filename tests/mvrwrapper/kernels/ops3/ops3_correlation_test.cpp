#include <gtest/gtest.h>

#include <cmath>

#include "mvr_op3_bt_cost_volume.h"
#include "mvr_op3_correlation.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

struct Corr {
  uint64_t w, h, c, n, pad, k, s1, s2, md;
  int type;
  uint64_t radius() const { return md / s2; }
  uint64_t r() const { return 2 * radius() + 1; }
  uint64_t wo() const { return static_cast<uint64_t>(std::ceil(static_cast<float>(w + 2 * pad - 2 * md - (k - 1)) / s1)); }
  uint64_t ho() const { return static_cast<uint64_t>(std::ceil(static_cast<float>(h + 2 * pad - 2 * md - (k - 1)) / s1)); }
};

// Direct definition in double precision on unpadded coordinates.
std::vector<double> corr_oracle(const Corr& p, const std::vector<float>& a, const std::vector<float>& b) {
  const uint64_t r = p.r(), wo = p.wo(), ho = p.ho();
  std::vector<double> out(p.n * r * r * wo * ho);
  auto at = [&](const std::vector<float>& v, uint64_t n, uint64_t c, int64_t y, int64_t x) -> double {
    y -= static_cast<int64_t>(p.pad);
    x -= static_cast<int64_t>(p.pad);
    if (y < 0 || x < 0 || y >= static_cast<int64_t>(p.h) || x >= static_cast<int64_t>(p.w)) return 0.0;
    return v[((n * p.c + c) * p.h + y) * p.w + x];
  };
  for (uint64_t n = 0; n < p.n; ++n)
    for (uint64_t i = 0; i < ho; ++i)
      for (uint64_t j = 0; j < wo; ++j)
        for (uint64_t dy = 0; dy < r; ++dy)
          for (uint64_t dx = 0; dx < r; ++dx) {
            double s = 0.0;
            const int64_t y1 = i * p.s1 + p.md, x1 = j * p.s1 + p.md;
            const int64_t oy = (static_cast<int64_t>(dy) - static_cast<int64_t>(p.radius())) * p.s2;
            const int64_t ox = (static_cast<int64_t>(dx) - static_cast<int64_t>(p.radius())) * p.s2;
            for (uint64_t ky = 0; ky < p.k; ++ky)
              for (uint64_t kx = 0; kx < p.k; ++kx)
                for (uint64_t c = 0; c < p.c; ++c) {
                  const double u = at(a, n, c, y1 + ky, x1 + kx), v = at(b, n, c, y1 + oy + ky, x1 + ox + kx);
                  s += p.type == 0 ? u * v : std::fabs(u - v);
                }
            out[((n * r * r + dy * r + dx) * ho + i) * wo + j] = s / static_cast<double>(p.k * p.k * p.c);
          }
  return out;
}

int run_corr(const Corr& p, const std::vector<float>& a, const std::vector<float>& b, float beta, std::vector<float>* out) {
  auto ctx = make_context(1);
  mvr_correlation_param* prm = nullptr;
  mvr_correlation_param_create(&prm);
  mvr_correlation_param_init(prm, p.pad, p.k, p.s1, p.s2, p.md, p.type);
  const mvr_tensor_desc in = desc4(p.w, p.h, p.c, p.n), od = desc4(p.wo(), p.ho(), p.r() * p.r(), p.n);
  size_t bytes = 0;
  int st = mvr_correlation_workspace_size(ctx.get(), &in, &od, prm, &bytes);
  if (st == 0) {
    std::vector<char> ws(bytes);
    const float alpha = 1.0f;
    st = mvr_correlation_forward(ctx.get(), &alpha, &in, a.data(), b.data(), prm, nullptr, ws.data(), &beta, &od,
                                 out->data());
  }
  mvr_correlation_param_destroy(prm);
  return st;
}

}  // namespace

TEST(Ops3Correlation, BothTypesMatchDirectDefinition) {
  const Corr cases[] = {{5, 4, 2, 2, 0, 1, 1, 1, 0, 0}, {7, 6, 3, 1, 2, 3, 1, 1, 2, 0},
                        {9, 8, 2, 1, 3, 3, 2, 2, 4, 1}, {6, 6, 1, 1, 1, 1, 1, 1, 1, 1}};
  for (const Corr& p : cases) {
    auto a = random_floats(p.n * p.c * p.h * p.w, 90), b = random_floats(p.n * p.c * p.h * p.w, 91);
    std::vector<float> out(p.n * p.r() * p.r() * p.wo() * p.ho(), 0.0f);
    ASSERT_EQ(run_corr(p, a, b, 0.0f, &out), 0);
    const auto want = corr_oracle(p, a, b);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], want[i], 1e-5) << p.w << " " << i;
    // beta 1 adds the previous output.
    const auto first = out;
    ASSERT_EQ(run_corr(p, a, b, 1.0f, &out), 0);
    EXPECT_EQ(out[0], first[0] * 1.0f + first[0] * 1.0f);
  }
}

TEST(Ops3Correlation, EvenKernelAndUnknownTypeAreHandled) {
  const Corr even{6, 6, 1, 1, 1, 2, 1, 1, 1, 0};
  std::vector<float> a(36, 1.0f), out(100, 3.0f);
  EXPECT_EQ(run_corr(even, a, a, 0.0f, &out), 7);
  const Corr odd_type{4, 4, 1, 1, 0, 1, 1, 1, 0, 5};
  std::vector<float> small(16, 1.0f), o2(16, 3.0f);
  EXPECT_EQ(run_corr(odd_type, small, small, 0.0f, &o2), 0);
  EXPECT_EQ(o2[0], 3.0f);
}

TEST(Ops3Correlation2d, GroupedKernelsFromAnInput) {
  auto ctx = make_context(1);
  // Cf = 4 in 2 groups (m = 2), Ck = 8 -> a = 2 outputs per group, Nf = 2 over Nk = 1.
  const uint64_t wf = 6, hf = 5, cf = 4, nf = 2, wk = 3, hk = 2, ck = 8, nk = 1, groups = 2;
  const uint64_t wo = wf - wk + 1, ho = hf - hk + 1, a = ck / cf, m = cf / groups;
  const mvr_tensor_desc fd = desc4(wf, hf, cf, nf), kd = desc4(wk, hk, ck, nk), od = desc4(wo, ho, a * groups, nf);
  size_t bytes = 0;
  EXPECT_EQ(mvr_correlation2d_workspace_size(ctx.get(), &fd, &kd, &od, &bytes, 0), 7);
  ASSERT_EQ(mvr_correlation2d_workspace_size(ctx.get(), &fd, &kd, &od, &bytes, groups), 0);
  auto f = random_floats(wf * hf * cf * nf, 92), k = random_floats(wk * hk * ck * nk, 93);
  std::vector<char> ws(bytes);
  std::vector<float> out(wo * ho * a * groups * nf);
  ASSERT_EQ(mvr_correlation2d_forward(ctx.get(), &fd, f.data(), &kd, k.data(), ws.data(), &od, out.data(), groups), 0);
  for (uint64_t n = 0; n < nf; ++n)
    for (uint64_t t = 0; t < groups; ++t)
      for (uint64_t o = 0; o < a; ++o)
        for (uint64_t y = 0; y < ho; ++y)
          for (uint64_t x = 0; x < wo; ++x) {
            double s = 0.0;
            for (uint64_t c = 0; c < m; ++c)
              for (uint64_t ky = 0; ky < hk; ++ky)
                for (uint64_t kx = 0; kx < wk; ++kx)
                  s += static_cast<double>(k[(((t * a + o) * m + c) * hk + ky) * wk + kx]) *
                       f[((n * cf + t * m + c) * hf + y + ky) * wf + x + kx];
            ASSERT_NEAR(out[((n * a * groups + t * a + o) * ho + y) * wo + x], s, 1e-5);
          }
  const mvr_tensor_desc fd16 = desc4(wf, hf, cf, nf, 91);
  EXPECT_EQ(mvr_correlation2d_workspace_size(ctx.get(), &fd16, &kd, &od, &bytes, groups), 1);
  EXPECT_EQ(bytes, wo * ho * (wk * hk * cf / groups));
}

// A kernel taller than the feature: no output and no workspace (null, as
// the net gives it); nothing is written, and nothing is read through the
// null workspace.
TEST(Ops3Correlation2d, AKernelLargerThanTheFeatureGivesNothing) {
  auto ctx = make_context(1);
  const mvr_tensor_desc fd = desc4(6, 1, 2, 1), kd = desc4(2, 2, 2, 1), od = desc4(5, 0, 1, 1);
  size_t bytes = 1;
  ASSERT_EQ(mvr_correlation2d_workspace_size(ctx.get(), &fd, &kd, &od, &bytes, 1), 0);
  EXPECT_EQ(bytes, 0u);
  const auto f = random_floats(12, 94), k = random_floats(8, 95);
  EXPECT_EQ(mvr_correlation2d_forward(ctx.get(), &fd, f.data(), &kd, k.data(), nullptr, &od, nullptr, 1), 0);
}

TEST(Ops3RowNormalize, RmsAndSum) {
  const float src[6] = {3, 4, 0, 1, 1, 2};
  float dst[6];
  mvr_row_rms_normalize_f32(2, 3, 3, src, dst, 0.0f);
  EXPECT_EQ(dst[0], 3.0f / std::sqrt(25.0f * static_cast<float>(1.0 / 3.0)));
  mvr_row_sum_normalize_f32(0, 2, 3, 3, src, dst, 2.0f, 0.0f);
  EXPECT_EQ(dst[5], 2.0f * 2.0f / 4.0f);
}

namespace {

struct CostRun {
  int status;
  std::vector<float> out;
};

CostRun cost_volume(int w, int h, int c, int dmin, int d, int step_w, int step_h, int domain,
                    const std::vector<float>& left, const std::vector<float>& right) {
  auto ctx = make_context(1);
  mvr_bt_cost_volume_param* p = nullptr;
  mvr_bt_cost_volume_param_create(&p);
  mvr_bt_cost_volume_param_init(p, dmin, d, step_w, step_h, 0, domain);
  const int wo = (w + step_w - 1) / step_w, ho = (h + step_h - 1) / step_h;
  const mvr_tensor_desc in = desc4(w, h, c, 1), od = desc4(wo, ho, d, 1);
  size_t bytes = 0;
  CostRun r{mvr_bt_cost_volume_workspace_size(ctx.get(), &in, &od, p, &bytes), {}};
  if (r.status == 0) {
    std::vector<char> ws(bytes);
    r.out.assign(static_cast<size_t>(wo) * ho * d, -1.0f);
    r.status = mvr_bt_cost_volume_forward(ctx.get(), nullptr, &in, left.data(), right.data(), p, nullptr, ws.data(),
                                          nullptr, &od, r.out.data());
  }
  mvr_bt_cost_volume_param_destroy(p);
  return r;
}

}  // namespace

TEST(Ops3BtCostVolume, MatchingDisparityCostsNothing) {
  const int w = 24, h = 6;
  auto grey = random_floats(w * h, 94, 0.0f, 255.0f);
  // Right image = left shifted by 3: R(x) = L(x + 3), so disparity 3 matches.
  std::vector<float> right(w * h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x + 3 < w; ++x) right[y * w + x] = grey[y * w + x + 3];
  for (int domain : {0, 1, 2}) {
    auto same = cost_volume(w, h, 1, 0, 16, 1, 1, domain, grey, grey);
    ASSERT_EQ(same.status, 0);
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(same.out[i], 0.0f) << domain;  // disparity 0 plane
    auto shifted = cost_volume(w, h, 1, 0, 16, 1, 1, domain, grey, right);
    ASSERT_EQ(shifted.status, 0);
    // Away from the columns whose window touches the fixed edge entries.
    for (int y = 0; y < h; ++y)
      for (int x = 6; x < w - 6; ++x) EXPECT_EQ(shifted.out[3 * w * h + y * w + x], 0.0f) << domain << " " << x;
  }
}

TEST(Ops3BtCostVolume, SingleRowWindowAndColourInput) {
  // Ho = 1: each cost is three times its horizontal window sum.
  const int w = 8;
  auto l = random_floats(w * 3, 95, -20.0f, 300.0f), r = random_floats(w * 3, 96, -20.0f, 300.0f);
  auto one = cost_volume(w, 1, 3, -2, 16, 2, 1, 2, l, r);
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(one.out.size(), 4u * 16);
  for (float v : one.out) EXPECT_EQ(std::fmod(v, 3.0f), 0.0f);
}

// Intensity costs (domain 1) of one 4-pixel row worked by hand. Intensity
// rows: the end pixels read 63, so left = 63 100 100 63, right = 63 100 110
// 63. Half-sample extremes [min, max] of c, (c + left) >> 1, (c + right) >> 1:
// left [63,81] [81,100] [81,100] [63,81], right [63,81] [81,105] [86,110]
// [63,86]. Cost at x, disparity d (xr = x - d): min of max(0, l - rmax,
// rmin - l) and max(0, r - lmax, lmin - r); disparity 1 gives 0 18 0 23,
// disparity 2 gives 0 0 18 18, disparities 0 and 3 give zeros. One row: the
// 3 x 3 window is three times the sum of a cell and its clamped neighbours.
TEST(Ops3BtCostVolume, IntensityCostsOfARowByHand) {
  const std::vector<float> left = {7, 100, 100, 9}, right = {5, 100, 110, 1};
  const auto got = cost_volume(4, 1, 1, 0, 16, 1, 1, 1, left, right);
  ASSERT_EQ(got.status, 0);
  ASSERT_EQ(got.out.size(), 4u * 16);
  std::vector<float> want(4 * 16, 0.0f);
  const float d1[4] = {54, 54, 123, 138}, d2[4] = {0, 54, 108, 162};
  for (int u = 0; u < 4; ++u) {
    want[4 + u] = d1[u];
    want[8 + u] = d2[u];
  }
  EXPECT_EQ(got.out, want);
}

// A colour pair (three interleaved channels, blue first) costs what its grey
// pair costs, grey = 0.114 B + 0.587 G + 0.299 R. Each red value is nudged so
// that the weighted sum lies 0.03 above a whole number: rounding and
// truncation agree on the grey level, which the grey pair holds exactly.
TEST(Ops3BtCostVolume, ColourInputCostsItsGreyLevels) {
  const int w = 20, h = 5, n = w * h;
  std::vector<float> colour[2], grey[2];
  for (int img = 0; img < 2; ++img) {
    const auto bgr = random_floats(size_t(n) * 3, 97 + img, 0.0f, 255.0f);
    colour[img].resize(size_t(n) * 3);
    grey[img].resize(size_t(n));
    for (int i = 0; i < n; ++i) {
      const double b = std::floor(bgr[3 * i]), g = std::floor(bgr[3 * i + 1]);
      const double r = 8.0 + std::floor(bgr[3 * i + 2]) * (240.0 / 255.0);
      const double sum = 0.114 * b + 0.587 * g + 0.299 * r;
      const double level = std::floor(sum);
      colour[img][3 * i] = float(b);
      colour[img][3 * i + 1] = float(g);
      colour[img][3 * i + 2] = float(r + (level + 0.03 - sum) / 0.299);
      grey[img][i] = float(level);
    }
  }
  for (int domain : {0, 1, 2}) {
    const auto from_colour = cost_volume(w, h, 3, 1, 16, 1, 1, domain, colour[0], colour[1]);
    const auto from_grey = cost_volume(w, h, 1, 1, 16, 1, 1, domain, grey[0], grey[1]);
    ASSERT_EQ(from_colour.status, 0);
    ASSERT_EQ(from_grey.status, 0);
    EXPECT_EQ(from_colour.out, from_grey.out) << domain;
  }
}

TEST(Ops3BtCostVolume, DisparityCountMustBeMultipleOfSixteen) {
  std::vector<float> img(16, 1.0f);
  EXPECT_EQ(cost_volume(4, 4, 1, 0, 20, 1, 1, 2, img, img).status, 7);
  EXPECT_EQ(cost_volume(4, 4, 1, 0, 0, 1, 1, 2, img, img).status, 7);
  // Large disparities put every partner outside the row: costs stay 0.
  auto far = cost_volume(4, 4, 1, 40, 16, 1, 1, 2, img, img);
  ASSERT_EQ(far.status, 0);
  for (float v : far.out) EXPECT_EQ(v, 0.0f);
}
