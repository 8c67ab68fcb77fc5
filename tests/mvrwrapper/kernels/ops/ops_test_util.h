// Shared helpers of the operator kernel tests: descriptors, exactly-sized
// buffers (AddressSanitizer sees any step past the end), contexts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mvr_kernel_context.h"
#include "mvr_tensor_desc.h"

namespace mvr_test {

inline mvr_tensor_desc desc4(uint64_t w, uint64_t h, uint64_t c, uint64_t n, uint32_t type = MVR_FLOAT32) {
  mvr_tensor_desc d{};
  mvr_tensor_desc_init_4d(type, w, h, c, n, &d);
  return d;
}

// A heap buffer of exactly n floats holding values.
inline std::unique_ptr<float[]> exact(const std::vector<float>& values) {
  std::unique_ptr<float[]> b(new float[values.empty() ? 1 : values.size()]);
  for (size_t i = 0; i < values.size(); ++i) b[i] = values[i];
  return b;
}

inline std::vector<float> ramp(size_t n, float start, float step) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i);
  return v;
}

inline bool same_bits(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, 4) == 0;
}

struct Context {
  mvr_kernel_context* ctx = nullptr;
  explicit Context(int threads) { EXPECT_EQ(mvr_kernel_context_create(&ctx, threads), 0); }
  ~Context() { mvr_kernel_context_destroy(ctx); }
};

}  // namespace mvr_test
