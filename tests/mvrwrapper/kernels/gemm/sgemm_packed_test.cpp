// The packed-operand product of the convolutions: dispatch by M mod 8 and
// N mod 12, accumulation on top of the result, and depth chunking.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gemm_test_util.h"
#include "mvr_sgemm_packed.h"

using gemm_test::first_bit_difference;
using gemm_test::random_floats;

namespace {

// Left panels of an M x K row-major matrix (M a multiple of 4).
std::vector<float> left_panels(const std::vector<float>& a, int M, int K) {
  std::vector<float> out;
  for (int p = 0; p < M; p += 8) {
    const int h = M - p >= 8 ? 8 : 4;
    for (int k = 0; k < K; ++k)
      for (int i = 0; i < h; ++i) out.push_back(a[size_t(p + i) * K + k]);
  }
  return out;
}

// Right panels of a K x N row-major matrix (N a multiple of 4).
std::vector<float> right_panels(const std::vector<float>& b, int K, int N) {
  std::vector<float> out;
  for (int q = 0; q < N; q += 12) {
    const int w = N - q >= 12 ? 12 : N - q;
    for (int k = 0; k < K; ++k)
      for (int j = 0; j < w; ++j) out.push_back(b[size_t(k) * N + q + j]);
  }
  return out;
}

// Index of element (i, j) in the result tiles.
size_t tile_index(int i, int j, int M, int N) {
  const int p = i / 8 * 8, h = M - p >= 8 ? 8 : 4;
  const int q = j / 12 * 12, w = N - q >= 12 ? 12 : N - q;
  return size_t(p) * N + size_t(h) * q + size_t(i - p) * w + (j - q);
}

// Shapes reaching all six kernels (and the M = 4 / N = 4, 8 shortcuts), each
// against a fused multiply-add chain on top of the starting result.
TEST(SgemmPacked, EveryKernelAddsTheFusedChainToTheResult) {
  const int shapes[][2] = {{4, 4},   {8, 8},   {12, 24}, {8, 20},  {16, 36},   {24, 16},
                           {20, 12}, {12, 20}, {4, 16},  {28, 28}, {144, 132}, {4, 8}};
  for (const auto& s : shapes) {
    const int M = s[0], N = s[1], K = 12;
    const auto a = random_floats(size_t(M) * K, M + 3);
    const auto b = random_floats(size_t(K) * N, N + 5);
    const auto start = random_floats(size_t(M) * N, 11);
    std::vector<float> want(start);
    for (int i = 0; i < M; ++i) {
      for (int j = 0; j < N; ++j) {
        float& acc = want[tile_index(i, j, M, N)];
        for (int k = 0; k < K; ++k) acc = std::fma(a[size_t(i) * K + k], b[size_t(k) * N + j], acc);
      }
    }
    std::vector<float> got(start);
    const auto L = left_panels(a, M, K), R = right_panels(b, K, N);
    mvr_sgemm_packed_microkernel(M, N, K, L.data(), R.data(), got.data());
    EXPECT_EQ(first_bit_difference(got.data(), want.data(), want.size()), "") << M << "x" << N;
  }
}

// Depth cut into chunks (one call per chunk with its panels) gives the bits
// of one call over the whole depth.
TEST(SgemmPacked, ChunkedDepthEqualsOneCall) {
  const int M = 20, N = 32, K = 24;
  const auto a = random_floats(size_t(M) * K, 1);
  const auto b = random_floats(size_t(K) * N, 2);
  std::vector<float> whole(size_t(M) * N, 0.0f), chunked(whole);
  mvr_sgemm_packed_microkernel(M, N, K, left_panels(a, M, K).data(), right_panels(b, K, N).data(),
                               whole.data());
  for (int k0 = 0; k0 < K; k0 += 8) {
    std::vector<float> ac(size_t(M) * 8), bc(size_t(8) * N);
    for (int i = 0; i < M; ++i)
      for (int k = 0; k < 8; ++k) ac[size_t(i) * 8 + k] = a[size_t(i) * K + k0 + k];
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < N; ++j) bc[size_t(k) * N + j] = b[size_t(k0 + k) * N + j];
    mvr_sgemm_packed_microkernel(M, N, 8, left_panels(ac, M, 8).data(),
                                 right_panels(bc, 8, N).data(), chunked.data());
  }
  EXPECT_EQ(first_bit_difference(chunked.data(), whole.data(), whole.size()), "");
}

TEST(SgemmPacked, ShapesWithoutAKernelLeaveTheResultAlone) {
  std::vector<float> left(16 * 8, 1.0f), right(16 * 12, 1.0f), result(16 * 12, 7.0f);
  const int cases[][3] = {{6, 12, 4}, {8, 10, 4}, {2, 12, 4}, {8, 12, 3}, {8, 12, 0}, {-4, 12, 4}};
  for (const auto& c : cases) {
    mvr_sgemm_packed_microkernel(c[0], c[1], c[2], left.data(), right.data(), result.data());
  }
  for (float v : result) ASSERT_EQ(v, 7.0f);
}

}  // namespace
