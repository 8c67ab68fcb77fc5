// The library's few messages: one line each on standard output.
#pragma once

#include <cstdio>

#define FACE3D_LOG(...)              \
  do {                               \
    std::fprintf(stdout, __VA_ARGS__); \
    std::fflush(stdout);             \
  } while (0)
