// Deterministic operands shared by the operator benchmarks.
#pragma once

#include <random>
#include <vector>

inline std::vector<float> filled(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(gen);
  return v;
}
