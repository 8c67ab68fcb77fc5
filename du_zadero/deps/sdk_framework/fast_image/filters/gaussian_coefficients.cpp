// Gaussian coefficient lists. Small odd sizes without a sigma use fixed
// binomial rows; everything else samples the Gaussian in double precision and
// normalises the single-precision samples so the taps sum to one.
#include <cmath>
#include <vector>

#include "velrix_filters_kernels.h"

namespace {

const float kBinomial1[] = {1.0f};
const float kBinomial3[] = {0.25f, 0.5f, 0.25f};
const float kBinomial5[] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
const float kBinomial7[] = {0.03125f, 0.109375f, 0.21875f, 0.28125f, 0.21875f, 0.109375f, 0.03125f};
const float* const kBinomialRows[] = {kBinomial1, kBinomial3, kBinomial5, kBinomial7};

}  // namespace

std::vector<float> velrix_gaussian_coefficients(int32_t n, double sigma) {
  if (n <= 0) return {};
  std::vector<float> w(static_cast<size_t>(n));
  if ((n & 1) && n < 8 && sigma <= 0) {
    const float* row = kBinomialRows[n / 2];
    w.assign(row, row + n);
  } else {
    if (sigma <= 0) sigma = ((n - 1) * 0.5 - 1) * 0.3 + 0.8;
    const double c = (n - 1) * 0.5;
    const double k = -0.5 / (sigma * sigma);
    for (int32_t i = 0; i < n; ++i) {
      const double d = i - c;
      w[static_cast<size_t>(i)] = static_cast<float>(std::exp(d * (k * d)));
    }
  }
  double sum = 0;
  for (float v : w) sum += v;
  const double r = 1.0 / sum;
  for (float& v : w) v = static_cast<float>(v * r);
  return w;
}
