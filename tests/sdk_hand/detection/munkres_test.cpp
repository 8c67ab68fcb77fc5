// The optimal assignment against brute force over every matching, its
// documented tie-breaking and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "detection/MunkresAssignment.h"

namespace {

using vizov::detection::MunkresAssignment;
using Matrix = std::vector<std::vector<double>>;

// The least total over all matchings of min(n, m) pairs, exhaustively: the
// shorter side's lines take distinct lines of the longer side in order, and
// best[used] is the least cost of the first popcount(used) of them taking
// the set `used`. (The same minimum as trying every permutation, at a
// fraction of the time: the sweep below runs 10,000 matrices.)
double BruteForceMinimum(const Matrix& c) {
  const size_t n = c.size(), m = c[0].size();
  const size_t lines = std::min(n, m), choices = std::max(n, m);
  auto cost = [&](size_t line, size_t choice) {
    return n <= m ? c[line][choice] : c[choice][line];
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> best(size_t{1} << choices, inf);
  best[0] = 0.0;
  double least = inf;
  for (size_t used = 0; used < best.size(); ++used) {
    if (best[used] == inf) continue;
    size_t line = 0;
    for (size_t j = 0; j < choices; ++j) line += (used >> j) & 1;
    if (line == lines) {
      least = std::min(least, best[used]);
      continue;
    }
    for (size_t j = 0; j < choices; ++j)
      if (!((used >> j) & 1))
        best[used | size_t{1} << j] =
            std::min(best[used | size_t{1} << j], best[used] + cost(line, j));
  }
  return least;
}

// A matching of min(n, m) distinct pairs whose cost is the returned total.
void ExpectValidMatching(const Matrix& c, const std::vector<int>& a, double total) {
  const size_t n = c.size(), m = c[0].size();
  ASSERT_EQ(a.size(), n);
  std::vector<int> used(m, 0);
  size_t pairs = 0;
  double sum = 0.0;
  for (size_t r = 0; r < n; ++r) {
    if (a[r] < 0) {
      EXPECT_EQ(a[r], -1);
      continue;
    }
    ASSERT_LT(static_cast<size_t>(a[r]), m);
    EXPECT_EQ(used[static_cast<size_t>(a[r])]++, 0) << "column used twice";
    ++pairs;
    sum += c[r][static_cast<size_t>(a[r])];
  }
  EXPECT_EQ(pairs, std::min(n, m));
  EXPECT_DOUBLE_EQ(sum, total);
}

TEST(MunkresAssignment, MatchesBruteForceOnRandomMatrices) {
  std::mt19937 rng(56);
  std::uniform_int_distribution<int> side(1, 7), kind(0, 2), small(0, 3);
  std::uniform_real_distribution<double> real(-50.0, 50.0);
  MunkresAssignment solver;
  for (int trial = 0; trial < 10000; ++trial) {
    const size_t n = static_cast<size_t>(side(rng)), m0 = static_cast<size_t>(side(rng));
    const int k = kind(rng);
    // Kind 2 is the detector's matrix: n rows of tag costs padded with the
    // 1e10 filler up to n columns when there are more rows than columns.
    const size_t m = k == 2 ? std::max(n, m0) : m0;
    Matrix c(n, std::vector<double>(m));
    for (size_t r = 0; r < n; ++r)
      for (size_t j = 0; j < m; ++j) {
        if (k == 0) c[r][j] = real(rng);
        else if (k == 1) c[r][j] = small(rng);
        else c[r][j] = j < m0 ? small(rng) * 100.0 - real(rng) / 100.0 : 1e10;
      }
    std::vector<int> a;
    const double total = solver.Solve(c, &a);
    ExpectValidMatching(c, a, total);
    const double best = BruteForceMinimum(c);
    ASSERT_NEAR(total, best, 1e-9 * std::max(1.0, std::fabs(best)))
        << "trial " << trial << " n " << n << " m " << m << " kind " << k;
  }
}

TEST(MunkresAssignment, DocumentedCases) {
  struct Case {
    Matrix costs;
    std::vector<int> assignment;
    double total;
  };
  const Case cases[] = {
      {{{-7.5}}, {0}, -7.5},
      {{{1, 1}, {1, 1}}, {0, 1}, 2},  // ties: first zero in scan order
      // Filler columns: the smallest first-column cost takes column 0.
      {{{300, 1e10, 1e10}, {-0.5, 1e10, 1e10}, {99.2, 1e10, 1e10}}, {2, 0, 1}, 2e10 - 0.5},
      {{{4, 1, 3}, {2, 0, 5}}, {1, 0}, 3},          // more columns: every row
      {{{4, 1}, {2, 0}, {1, 5}}, {-1, 1, 0}, 1},      // more rows: m of them
      // A value within machine epsilon of zero counts as zero.
      {{{1e-17, 0}, {0, 0}}, {0, 1}, 1e-17},
  };
  for (const Case& c : cases) {
    std::vector<int> a;
    EXPECT_DOUBLE_EQ(MunkresAssignment().Solve(c.costs, &a), c.total);
    EXPECT_EQ(a, c.assignment);
  }
}

TEST(MunkresAssignment, UnusableMatricesAssignNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Matrix cases[] = {
      {},
      {{}, {}},
      {{1, 2, 3}, {1, 2}},  // ragged: the second row is short
      {{1, nan}, {0, 1}},
      {{1, 2}, {inf, 1}},
  };
  for (const Matrix& c : cases) {
    std::vector<int> a = {5, 5, 5, 5};
    EXPECT_EQ(MunkresAssignment().Solve(c, &a), 0.0);
    EXPECT_EQ(a, std::vector<int>(c.size(), -1));
  }
  // Longer later rows are read only as far as the first.
  std::vector<int> a;
  EXPECT_EQ(MunkresAssignment().Solve({{1, 2}, {0, 5, -100}}, &a), 2.0);
  EXPECT_EQ(a, (std::vector<int>{1, 0}));
}

}  // namespace
