// Matrix-vector and small-row products against an emulator of their lane
// order (four-lane partial sums, scalar leftovers, separate rounding).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "gemm_test_util.h"
#include "mvr_gemm.h"
#include "mvr_gemm_kernels.h"

using gemm_test::dot_store;
using gemm_test::first_bit_difference;
using gemm_test::lane_dot;
using gemm_test::plain_dot;
using gemm_test::random_floats;
using gemm_test::small_row_value;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// y's old values: NaN when beta is 0 (must not be read).
std::vector<float> old_values(size_t n, float beta, uint32_t seed) {
  auto v = random_floats(n, seed);
  if (beta == 0.0f) std::fill(v.begin(), v.end(), kNaN);
  return v;
}

TEST(Sgemv, PlainProductPairsRowsWithSixteenWideChunks) {
  const float ab[][2] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {-2.0f, 0.75f}};
  int seed = 0;
  for (int m : {1, 7, 8, 9, 17, 24}) {
    for (int n : {0, 1, 15, 16, 17, 33, 70}) {
      for (const auto& c : ab) {
        const auto A = random_floats(size_t(m) * n + 1, ++seed);
        const auto x = random_floats(n + 1, ++seed);
        auto y = old_values(m + 2, c[1], ++seed);
        std::vector<float> want(y);
        for (int i = 0; i < m; ++i) {
          const float v = i < m / 8 * 8 ? lane_dot(&A[i * n], x.data(), n, n / 16 * 16)
                                        : plain_dot(&A[i * n], x.data(), n);
          want[i] = dot_store(v, want[i], c[0], c[1]);
        }
        mvr_sgemv_n(1, m, n, A.data(), x.data(), y.data(), c[0], c[1]);
        EXPECT_EQ(first_bit_difference(y.data(), want.data(), y.size()), "")
            << "m=" << m << " n=" << n << " alpha=" << c[0] << " beta=" << c[1];
      }
    }
  }
}

TEST(Sgemv, TransposedProductSumsInInputOrder) {
  const float ab[][2] = {{1.0f, 0.0f}, {1.5f, -0.5f}};
  int seed = 100;
  for (int m : {1, 31, 32, 40, 67}) {
    for (int n : {0, 1, 5, 19}) {
      for (const auto& c : ab) {
        const auto A = random_floats(size_t(m) * n + 1, ++seed);
        const auto x = random_floats(n + 1, ++seed);
        auto y = old_values(m + 2, c[1], ++seed);
        std::vector<float> want(y);
        for (int j = 0; j < m; ++j) {
          float s = 0.0f;
          for (int i = 0; i < n; ++i) s = s + A[i * m + j] * x[i];
          want[j] = dot_store(s, want[j], c[0], c[1]);
        }
        mvr_sgemv_t(1, m, n, A.data(), x.data(), y.data(), c[0], c[1]);
        EXPECT_EQ(first_bit_difference(y.data(), want.data(), y.size()), "")
            << "m=" << m << " n=" << n << " beta=" << c[1];
      }
    }
  }
}

// A negative output count writes nothing (not even before y), and a negative
// inner count is an empty sum, so C keeps only its beta share.
TEST(Sgemv, NegativeCountsWriteNothingOrEmptySums) {
  const auto A = random_floats(64, 7);
  const auto x = random_floats(64, 8);
  const auto old = random_floats(80, 9);
  for (int m : {-1, -9, -40}) {
    auto buf = old;
    mvr_sgemv_n(1, m, 5, A.data(), x.data(), buf.data() + 48, 1.0f, 0.0f);
    EXPECT_EQ(first_bit_difference(buf.data(), old.data(), buf.size()), "") << "plain m=" << m;
    mvr_sgemv_t(1, m, 5, A.data(), x.data(), buf.data() + 48, 1.0f, 0.0f);
    EXPECT_EQ(first_bit_difference(buf.data(), old.data(), buf.size()), "") << "transposed m=" << m;
  }
  // The products over a negative inner count: ten outputs take the paired
  // rows and the single ones, each keeping only its beta share.
  for (const bool transposed : {false, true}) {
    auto y = old;
    std::vector<float> expect(y);
    for (int i = 0; i < 10; ++i) expect[i] = dot_store(0.0f, old[i], 1.5f, 0.5f);
    (transposed ? mvr_sgemv_t : mvr_sgemv_n)(1, 10, -3, A.data(), x.data(), y.data(), 1.5f, 0.5f);
    EXPECT_EQ(first_bit_difference(y.data(), expect.data(), y.size()), "") << "transposed " << transposed;
  }
  // M = 5 takes the four-row path and the single-row one.
  const int M = 5, N = 3, ld = 4;
  auto C = old;
  std::vector<float> want(C);
  for (int i = 0; i < M; ++i) {
    for (int j = 0; j < N; ++j) want[i * ld + j] = dot_store(0.0f, old[i * ld + j], 1.5f, 0.5f);
  }
  std::vector<float> buffer(mvr_sgemm_nt_small_buffer_size(0) / 4 + 64);
  mvr_sgemm_nt_small(M, N, -2, ld, A.data(), 16, buffer.data(), ld, x.data(), ld, C.data(), 1.5f, 0.5f);
  EXPECT_EQ(first_bit_difference(C.data(), want.data(), C.size()), "");
}

TEST(SgemmNtSmall, EveryRowCountAgainstLaneEmulator) {
  const int Ns[] = {1, 2, 3, 5, 8, 11};
  const int Ks[] = {0, 1, 3, 4, 12, 13, 25, 40};
  const float ab[][2] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {1.25f, -0.5f}};
  int seed = 500;
  for (int M = 1; M <= 8; ++M) {
    for (int N : Ns) {
      for (int K : Ks) {
        const auto& c = ab[seed % 3];
        // Strides wider than K: every row is reached through its stride.
        const int lda = K + 3, ldb = K + 2, ldc = N + 1;
        const auto A = random_floats(size_t(M) * lda, ++seed);
        const auto B = random_floats(size_t(N) * ldb, ++seed);
        auto C = old_values(size_t(M) * ldc, c[1], ++seed);
        // Keep the stride gaps of C as sentinels.
        for (int i = 0; i < M; ++i) C[i * ldc + N] = 12345.0f;
        std::vector<float> want(C);
        for (int i = 0; i < M; ++i) {
          for (int j = 0; j < N; ++j) {
            const float v = small_row_value(M, N, K, i, j, &A[i * lda], &B[j * ldb]);
            want[i * ldc + j] = dot_store(v, want[i * ldc + j], c[0], c[1]);
          }
        }
        std::vector<float> buffer(mvr_sgemm_nt_small_buffer_size(K) / 4);
        mvr_sgemm_nt_small(M, N, K, lda, A.data(), 16, buffer.data(), ldb, B.data(), ldc,
                           C.data(), c[0], c[1]);
        EXPECT_EQ(first_bit_difference(C.data(), want.data(), C.size()), "")
            << "M=" << M << " N=" << N << " K=" << K;
      }
    }
  }
}

}  // namespace
