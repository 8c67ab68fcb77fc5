// Bytes -> a matrix of at most 6 x 6 (the first byte gives the shape, each
// further byte one cost from a small table with ties, negatives and the
// 1e10 filler) -> MunkresAssignment::Solve, checked against brute force.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "detection/MunkresAssignment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t n = 1 + data[0] % 6, m = 1 + (data[0] / 6) % 6;
  static const double kValues[8] = {0, 1, 1, -2.5, 100, 1e10, 3.25, -0.5};
  std::vector<std::vector<double>> c(n, std::vector<double>(m));
  size_t k = 1;
  for (auto& row : c) {
    for (double& v : row) {
      // The byte's position offsets its cost (read and advanced apart: in one
      // expression the two uses of k would be unsequenced).
      const size_t at = k++;
      v = at < size ? kValues[data[at] % 8] + (at % 3) * 0.125 : 0.0;
    }
  }
  std::vector<int> a;
  const double total = vizov::detection::MunkresAssignment().Solve(c, &a);
  std::vector<size_t> perm(std::max(n, m));
  std::iota(perm.begin(), perm.end(), 0);
  double best = INFINITY;
  do {
    double s = 0;
    for (size_t i = 0; i < std::min(n, m); ++i) s += n <= m ? c[i][perm[i]] : c[perm[i]][i];
    best = std::min(best, s);
  } while (std::next_permutation(perm.begin(), perm.end()));
  if (std::fabs(total - best) > 1e-6 * std::max(1.0, std::fabs(best))) std::abort();
  std::vector<int> used(m, 0);
  size_t pairs = 0;
  for (int col : a)
    if (col >= 0) {
      if (static_cast<size_t>(col) >= m || used[static_cast<size_t>(col)]++) std::abort();
      ++pairs;
    }
  if (pairs != std::min(n, m)) std::abort();
  return 0;
}
