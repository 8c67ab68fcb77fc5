// Patch comparison shared by the two displacement correlations.
#pragma once

#include <cmath>
#include <cstdint>

namespace ops3 {

// One patch pair: k rows of n = k C floats, `stride` floats between rows.
template <int kType>
float compare(const float* a, const float* b, uint64_t k, uint64_t n, uint64_t stride, float divisor) {
  auto f = [](float u, float v) { return kType == 0 ? u * v : std::fabs(u - v); };
  float s = 0.0f;
  if (n < 4) {
    for (uint64_t row = 0; row < k; ++row)
      for (uint64_t i = 0; i < n; ++i) s = s + f(a[row * stride + i], b[row * stride + i]);
    return s / divisor;
  }
  float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const uint64_t body = n / 4 * 4;
  for (uint64_t row = 0; row < k; ++row) {
    const float* ar = a + row * stride;
    const float* br = b + row * stride;
    for (uint64_t i = 0; i < body; i += 4)
      for (int l = 0; l < 4; ++l) lane[l] = lane[l] + f(ar[i + l], br[i + l]);
    for (uint64_t i = body; i < n; ++i) s = s + f(ar[i], br[i]);
  }
  return (s + (lane[3] + (lane[2] + (lane[0] + lane[1])))) / divisor;
}

}  // namespace ops3
