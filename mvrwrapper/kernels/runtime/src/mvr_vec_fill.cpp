// Fills, copies, panel packing and the random fill.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "mvr_vec_math.h"

namespace {

// Repeats the first K values of p: K = 3 and n = 5 give p0, p1, p2, p0, p1.
template <int K>
void fill_pattern(size_t n, const int32_t* p, int32_t* dst) {
  for (size_t i = 0; i < n; ++i) dst[i] = p[i % K];
}

}  // namespace

extern "C" {

void mvr_vec_fill_f32(size_t n, float* dst, float value) {
  for (size_t i = 0; i < n; ++i) dst[i] = value;
}

void mvr_vec_copy_f32(size_t n, const float* src, float* dst) {
  // memmove keeps overlapping copies correct. The test on n keeps the pointers of an empty copy
  // out of the call.
  if (n != 0 && src != dst) std::memmove(dst, src, n * sizeof(float));
}

void mvr_copy_bytes(size_t len, const void* src, void* dst) {
  if (len != 0 && src != dst) std::memmove(dst, src, len);
}

void mvr_fill_bytes(size_t len, int value, void* dst) {
  if (len != 0) std::memset(dst, value & 0xFF, len);
}

void mvr_fill_pattern2_i32(size_t n, const int32_t p[2], int32_t* dst) { fill_pattern<2>(n, p, dst); }
void mvr_fill_pattern3_i32(size_t n, const int32_t p[3], int32_t* dst) { fill_pattern<3>(n, p, dst); }
void mvr_fill_pattern4_i32(size_t n, const int32_t p[4], int32_t* dst) { fill_pattern<4>(n, p, dst); }

// Panel g starts at g * panel_stride and holds columns 4g to 4g + 3, row after row, four floats
// each. With cols = 10 there are two full panels and a third with two columns.
void mvr_pack_panels4_f32(int rows, int cols, int src_stride, const float* src, int panel_stride,
                          float* dst) {
  if (rows < 1) return;
  const int groups = cols / 4;
  for (int g = 0; g < groups; ++g) {
    for (int r = 0; r < rows; ++r) {
      std::memcpy(dst + static_cast<int64_t>(g) * panel_stride + 4 * r,
                  src + static_cast<int64_t>(r) * src_stride + 4 * g, 4 * sizeof(float));
    }
  }
  // The last panel still advances four floats per row, and its unused slots keep their old
  // contents.
  const int rest = cols % 4;
  for (int r = 0; r < rows && rest > 0; ++r) {
    for (int j = 0; j < rest; ++j) {
      dst[static_cast<int64_t>(groups) * panel_stride + 4 * r + j] =
          src[static_cast<int64_t>(r) * src_stride + 4 * groups + j];
    }
  }
}

// Seeds a generator afresh on each call, so sequences are not repeatable.
void mvr_vec_random_uniform_f32(size_t n, float* dst) {
  uint32_t seed = 0;
  if (FILE* device = std::fopen("/dev/urandom", "rb")) {
    if (std::fread(&seed, sizeof(seed), 1, device) != 1) seed = static_cast<uint32_t>(std::random_device{}());
    std::fclose(device);
  } else {
    seed = static_cast<uint32_t>(std::random_device{}());
  }
  std::mt19937 generator(seed);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t u = static_cast<uint32_t>(generator());
    // The largest integers round up to 2^32 when converted to float, so the result can be exactly
    // 1.
    dst[i] = static_cast<float>(u) * 2.3283064365386963e-10f + 0.0f;  // u * 2^-32
  }
}

}  // extern "C"
