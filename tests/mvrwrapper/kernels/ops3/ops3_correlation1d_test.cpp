/*
 * Compares the horizontal correlation kernel with a direct double-precision evaluation of its
 * definition. One C1d configuration supplies the output extents to both sides: oracle sums over
 * kernel windows of pixels fetched one at a time by pixel, while run takes the same numbers
 * through the kernel's parameter, workspace and forward calls. Both lay results out as
 * displacement planes, then rows, then columns, so the tests compare them index by index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvr_op3_correlation.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

struct C1d {
  int64_t w, h, c, pad, k, s1, s2, md, shift, single;
  bool mvn;
  int type;
  int64_t reach() const { return md / s2; }
  // Two-sided search covers -reach to +reach, one-sided only zero and one direction. With md 4 and
  // s2 2, reach is 2: five planes two-sided, three one-sided.
  int64_t d() const { return single != 0 ? reach() + 1 : 2 * reach() + 1; }
  int64_t wo() const {
    // The search margin md comes off both sides even when single is set. For w 10, pad 3, md 3, k
    // 3 and s1 2: 10 + 6 - 6 - 2 = 8, so 4 columns.
    return static_cast<int64_t>(std::ceil(static_cast<float>(w + 2 * pad - 2 * md - 2 * ((k - 1) / 2)) / s1));
  }
  int64_t ho() const { return static_cast<int64_t>(std::ceil(static_cast<float>(h) / s1)); }
};

// Padded, optionally normalised pixel (row, col) of one image in double.
std::vector<double> pixel(const C1d& p, const std::vector<float>& img, int64_t row, int64_t col) {
  // Rows get an implicit border of half a kernel, independent of pad. The shift moves columns: pad
  // 3 with shift 1 leaves 2 zero columns on the left, so padded column 2 is image column 0.
  const int64_t y = row - (p.k - 1) / 2, x = col - (p.pad - p.shift);
  std::vector<double> v(p.c, 0.0);
  // Padding returns before normalisation and therefore stays exactly zero.
  if (y < 0 || y >= p.h || x < 0 || x >= p.w) return v;
  for (int64_t ch = 0; ch < p.c; ++ch) v[ch] = img[(ch * p.h + y) * p.w + x];
  if (p.mvn) {
    double mean = 0.0, sq = 0.0;
    for (double u : v) mean += u / p.c;
    for (double& u : v) sq += (u - mean) * (u - mean);
    // Statistics run over the channels of this one pixel. The small term keeps a flat pixel, whose
    // deviation is 0, from dividing 0 by 0.
    const double den = std::sqrt(sq / p.c) + 1e-9;
    for (double& u : v) u = (u - mean) / den;
  }
  return v;
}

std::vector<double> oracle(const C1d& p, const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<double> out(p.d() * p.ho() * p.wo());
  const int64_t start = p.single == 1 ? 0 : -p.reach();
  for (int64_t i = 0; i < p.ho(); ++i)
    for (int64_t j = 0; j < p.wo(); ++j)
      for (int64_t d = 0; d < p.d(); ++d) {
        double s = 0.0;
        // Starting at md keeps the most negative displacement, at least -md, at padded column 0 or
        // later. Only the second input is displaced.
        const int64_t x1 = p.md + j * p.s1, x2 = x1 + p.s2 * (start + d);
        for (int64_t r = 0; r < p.k; ++r)
          for (int64_t q = 0; q < p.k; ++q) {
            const auto u = pixel(p, a, i * p.s1 + r, x1 + q), v = pixel(p, b, i * p.s1 + r, x2 + q);
            for (int64_t ch = 0; ch < p.c; ++ch) s += p.type == 0 ? u[ch] * v[ch] : std::fabs(u[ch] - v[ch]);
          }
        out[(d * p.ho() + i) * p.wo() + j] = s / static_cast<double>(p.k * p.k * p.c);
      }
  return out;
}

std::vector<float> run(const C1d& p, int threads, const std::vector<float>& a, const std::vector<float>& b,
                       int64_t images = 1) {
  auto ctx = make_context(threads);
  mvr_correlation1d_param* prm = nullptr;
  mvr_correlation1d_param_create(&prm);
  mvr_correlation1d_param_init(prm, p.pad, p.k, p.s1, p.s2, p.md, p.single, p.shift, p.mvn ? 1 : 0, p.type);
  const mvr_tensor_desc in = desc4(p.w, p.h, p.c, images), od = desc4(p.wo(), p.ho(), p.d(), images);
  size_t bytes = 0;
  EXPECT_EQ(mvr_correlation1d_workspace_size(ctx.get(), &in, &od, prm, &bytes), 0);
  std::vector<char> ws(bytes);
  std::vector<float> out(images * p.d() * p.ho() * p.wo(), 0.0f);
  const float alpha = 1.0f, beta = 0.0f;
  // The workspace must come from the size query made with these same descriptors and parameters.
  EXPECT_EQ(mvr_correlation1d_forward(ctx.get(), &alpha, &in, a.data(), b.data(), prm, nullptr, ws.data(), &beta, &od,
                                      out.data()),
            0);
  mvr_correlation1d_param_destroy(prm);
  return out;
}

}  // namespace

TEST(Ops3Correlation1d, GeneralAndProductPathsMatchDefinition) {
  const C1d cases[] = {
      {9, 5, 3, 2, 3, 1, 1, 2, 0, 0, false, 0},  // general, two-sided
      {12, 4, 2, 4, 1, 1, 2, 4, 0, 1, false, 0},  // single direction 1: displacements 0, 2, 4
      {10, 4, 3, 3, 3, 2, 1, 3, 1, 0, true, 1},   // shifted padding, mvn, absolute differences
      {8, 3, 5, 2, 1, 1, 1, 2, 0, 0, false, 0},   // product path
      {8, 3, 4, 2, 1, 1, 1, 2, 0, 0, true, 0},    // product path with mvn
  };
  for (const C1d& p : cases) {
    auto a = random_floats(p.c * p.h * p.w, 100), b = random_floats(p.c * p.h * p.w, 101);
    const auto got = run(p, 1, a, b);
    const auto want = oracle(p, a, b);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 2e-5) << p.w << " " << p.c << " " << i;
    // Thread count must not change a single value, so this comparison has no tolerance.
    EXPECT_EQ(run(p, 3, a, b), got);
  }
}

TEST(Ops3Correlation1d, FlatPixelsNormaliseToZeroAndIdenticalInputsDifferByNothing) {
  const C1d mvn{6, 2, 3, 1, 1, 1, 1, 1, 0, 0, true, 0};
  std::vector<float> flat(3 * 2 * 6, 2.5f);
  for (float v : run(mvn, 1, flat, flat)) EXPECT_EQ(v, 0.0f);
  const C1d diff{7, 3, 2, 1, 3, 1, 1, 1, 0, 0, false, 1};
  auto a = random_floats(2 * 3 * 7, 102);
  auto out = run(diff, 1, a, a);
  // Here reach is 1, so planes 0, 1, 2 hold displacements -1, 0, 1 and the zero displacement
  // starts at index plane.
  const int64_t plane = diff.wo() * diff.ho();
  for (int64_t i = 0; i < plane; ++i) EXPECT_EQ(out[1 * plane + i], 0.0f);  // displacement 0
}

// Two images: each pair correlates on its own, the second image's planes
// after the first's.
TEST(Ops3Correlation1d, ImagesOfABatchCorrelateSeparately) {
  for (const C1d& p : {C1d{9, 5, 3, 2, 3, 1, 1, 2, 0, 0, false, 0}, C1d{8, 3, 5, 2, 1, 1, 1, 2, 0, 0, false, 0}}) {
    const size_t n = size_t(p.c * p.h * p.w);
    const auto a = random_floats(2 * n, 103), b = random_floats(2 * n, 104);
    const auto both = run(p, 1, a, b, 2);
    // The oracle knows only single images, so it receives the second half of each input.
    const auto want = oracle(p, std::vector<float>(a.begin() + n, a.end()), std::vector<float>(b.begin() + n, b.end()));
    ASSERT_EQ(both.size(), 2 * want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(both[want.size() + i], want[i], 2e-5) << p.k << " " << i;
    const auto first = run(p, 1, std::vector<float>(a.begin(), a.begin() + n), std::vector<float>(b.begin(), b.begin() + n));
    EXPECT_EQ(std::vector<float>(both.begin(), both.begin() + first.size()), first);
  }
}
