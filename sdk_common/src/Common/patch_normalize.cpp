#include "vizov/Common/patch_normalize.h"

#include <cmath>
#include <cstddef>

namespace vizov {

namespace {

// Eight running sums in a fixed order, then the tail: the compiler keeps them
// in vector registers, and every build adds in the same order.
constexpr size_t kLanes = 8;

double combine(const double* acc) {
  double s = 0.0;
  for (size_t k = 0; k < kLanes; ++k) s += acc[k];
  return s;
}

}  // namespace

float zscore_normalize_patch(float* values, int count) {
  // Fewer than two values have no deviation: they become 0, as a constant
  // patch does.
  if (count < 2) {
    if (count == 1) values[0] = 0.f;
    return 1e-6f;
  }
  const size_t n = static_cast<size_t>(count), body = n - n % kLanes;
  // Sums in double: a 256 x 256 plane of bytes loses digits in a float sum.
  double acc[kLanes] = {};
  for (size_t i = 0; i < body; i += kLanes)
    for (size_t k = 0; k < kLanes; ++k) acc[k] += values[i + k];
  double sum = combine(acc);
  for (size_t i = body; i < n; ++i) sum += values[i];
  const float mean = static_cast<float>(sum / static_cast<double>(n));

  double sq[kLanes] = {};
  for (size_t i = 0; i < body; i += kLanes)
    for (size_t k = 0; k < kLanes; ++k) {
      const float c = values[i + k] - mean;
      values[i + k] = c;
      sq[k] += static_cast<double>(c) * c;
    }
  double squares = combine(sq);
  for (size_t i = body; i < n; ++i) {
    values[i] -= mean;
    squares += static_cast<double>(values[i]) * values[i];
  }
  const float s =
      static_cast<float>(std::sqrt(squares / static_cast<double>(n - 1))) + 1e-6f;
  for (size_t i = 0; i < n; ++i) values[i] /= s;
  return s;
}

void copy_u8_to_float(const uint8_t* src, float* dst, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace vizov
