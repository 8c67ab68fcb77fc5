// C++ helpers for kernels with vector paths: scalar twins of the vector lane
// operations, so that every scalar tail gives the bits its vector path gives
// (NaN in either operand propagates, as the vector minimum and maximum do).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace mvr_lane {

inline float fmax1(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
  return a > b ? a : b;
}

inline float fmin1(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
  return a < b ? a : b;
}

// True when the byte ranges [a, a + an) and [b, b + bn) share no byte.
inline bool disjoint(const void* a, size_t an, const void* b, size_t bn) {
  const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
  const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
  return pa + an <= pb || pb + bn <= pa;
}

}  // namespace mvr_lane
