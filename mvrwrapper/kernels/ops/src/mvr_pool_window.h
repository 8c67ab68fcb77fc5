// The input cells of one pooling window along one axis and its divisor
// factor, shared by the pooling forwards.
#pragma once

#include <algorithm>
#include <cstdint>

namespace mvr_ops {

// first to end: the input cells to visit. count: an end minus a start, not
// clamped at zero, the window clipped to the padded extent when padding
// counts and to the input otherwise. Counted in 64 bits: in ceil mode
// without padding the last window may start up to a stride past the input,
// and with a stride near 2^31 its end, or with one of tens of millions the
// product of two such factors, is past an int. A window past the input
// visits no cell.
struct PoolSpan {
  int first, end;
  int64_t count;
};

inline PoolSpan pool_span(int64_t start, int k, int in, int pad, bool padding_counts) {
  const int64_t padded_end = std::min<int64_t>(start + k, static_cast<int64_t>(in) + pad);
  const int64_t first = std::max<int64_t>(start, 0), end = std::min<int64_t>(padded_end, in);
  PoolSpan s;
  s.first = static_cast<int>(std::min<int64_t>(first, in));
  s.end = static_cast<int>(end);
  s.count = padding_counts ? padded_end - start : end - first;
  return s;
}

// The divisor of a window's average: the factors' product, exact in 64 bits
// (each is within a stride of the input's extent), then rounded to float.
inline float pool_count(const PoolSpan& ry, const PoolSpan& rx) { return static_cast<float>(rx.count * ry.count); }

}  // namespace mvr_ops
