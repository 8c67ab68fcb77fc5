#include "vizov/Common/patch_normalize.h"

#include <cmath>
#include <cstddef>

#include "dz/assert.h"

namespace vizov {

float zscore_normalize_patch(float* values, int count) {
  DZ_ASSERT(count >= 2);
  const size_t n = static_cast<size_t>(count);
  // Sums in double: a 256 x 256 plane of bytes loses digits in a float sum.
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += values[i];
  const float mean = static_cast<float>(sum / static_cast<double>(n));
  double squares = 0.0;
  for (size_t i = 0; i < n; ++i) {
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
