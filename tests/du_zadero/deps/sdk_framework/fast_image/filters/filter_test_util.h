// Helpers shared by the filter tests.
#pragma once

#include "velrix_test_kit.h"

namespace filter_test {

// Reflect-101 index, one reflection.
inline int reflect(int u, int n) { return u < 0 ? -u : (u >= n ? 2 * n - 2 - u : u); }

// One entry point of a family with the image layout it takes.
template <class Fn>
struct Form {
  const char* name;
  Fn fn;
  velrix_test::Layout layout;
};

}  // namespace filter_test
