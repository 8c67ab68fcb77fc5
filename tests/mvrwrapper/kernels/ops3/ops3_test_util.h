// Descriptors, contexts and deterministic data for the operator tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "mvr_kernel_context.h"
#include "mvr_tensor_desc.h"

namespace ops3_test {

// Sizes go from width to batch. The descriptor is zeroed first, so a field that the init call
// leaves alone has a fixed value.
inline mvr_tensor_desc desc4(uint64_t w, uint64_t h, uint64_t c, uint64_t n, uint32_t type = 101) {
  mvr_tensor_desc d;
  std::memset(&d, 0, sizeof(d));
  mvr_tensor_desc_init_4d(type, w, h, c, n, &d);
  return d;
}

inline mvr_tensor_desc desc2(uint64_t cols, uint64_t rows, uint32_t type = 101) {
  mvr_tensor_desc d;
  std::memset(&d, 0, sizeof(d));
  mvr_tensor_desc_init_2d(type, cols, rows, &d);
  return d;
}

inline mvr_tensor_desc desc3(uint64_t a, uint64_t b, uint64_t c, uint32_t type = 101) {
  mvr_tensor_desc d;
  std::memset(&d, 0, sizeof(d));
  mvr_tensor_desc_init_3d(type, a, b, c, &d);
  return d;
}

// Lets unique_ptr release the context through the C API when a test ends, also when an ASSERT
// returns early. A null pointer never reaches the deleter.
struct ContextDeleter {
  void operator()(mvr_kernel_context* c) const { mvr_kernel_context_destroy(c); }
};
using Context = std::unique_ptr<mvr_kernel_context, ContextDeleter>;

inline Context make_context(int threads) {
  mvr_kernel_context* c = nullptr;
  mvr_kernel_context_create(&c, threads);
  return Context(c);
}

// Each call seeds its own generator, so the data depends on the arguments alone and not on test
// order. Different seeds keep the arrays of one test from being equal.
inline std::vector<float> random_floats(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = dist(gen);
  return v;
}

// Bitwise equality, so -0 / +0 and NaN payloads are told apart.
inline bool same_bits(float a, float b) {
  // Copying the bytes avoids reading a float through an integer pointer, which the aliasing rules
  // forbid.
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

}  // namespace ops3_test
