// The four blocked products against a fused multiply-add chain in depth order,
// over shapes that cross every step, block and tile boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gemm_test_util.h"
#include "mvr_gemm.h"
#include "mvr_gemm_kernels.h"

using gemm_test::first_bit_difference;
using gemm_test::random_floats;

namespace {

enum Case { kNN, kTN, kNT, kTT };
const char* const kCaseName[] = {"nn", "tn", "nt", "tt"};

struct Shape {
  Case op;
  int M, N, K;
  float alpha, beta;
};

bool trans_a(Case c) { return c == kTN || c == kTT; }
bool trans_b(Case c) { return c == kNT || c == kTT; }

using Entry = void (*)(int, int, int, int, int, const float*, int, const float*, float, float,
                       void*, int, float*);
Entry entry_of(Case c) {
  switch (c) {
    case kNN: return mvr_sgemm_nn_api;
    case kTN: return mvr_sgemm_tn_api;
    case kNT: return mvr_sgemm_nt;
    default: return mvr_sgemm_tt_api;
  }
}

constexpr unsigned char kSentinel = 0xA5;
constexpr int kGuard = 64;  // floats of sentinel on each side of C and the workspace

// Runs one product through its entry point with strided operands, C framed by
// sentinels (and NaN inside when beta = 0), and a workspace of exactly the
// queried size framed by sentinel bytes; compares with the reference.
void check_product(const Shape& s, uint32_t seed) {
  const bool ta = trans_a(s.op), tb = trans_b(s.op);
  const int a_rows = ta ? s.K : s.M, a_cols = ta ? s.M : s.K;
  const int b_rows = tb ? s.N : s.K, b_cols = tb ? s.K : s.N;
  const int lda = a_cols + 3, ldb = b_cols + 1, ldc = s.N + 5;
  const auto A = random_floats(size_t(a_rows) * lda, seed);
  const auto B = random_floats(size_t(b_rows) * ldb, seed + 1);

  std::vector<float> C_frame = random_floats(size_t(s.M) * ldc + 2 * kGuard, seed + 2);
  float* C = C_frame.data() + kGuard;
  if (s.beta == 0.0f) {
    for (int i = 0; i < s.M; ++i) {
      for (int j = 0; j < s.N; ++j) C[size_t(i) * ldc + j] = std::numeric_limits<float>::quiet_NaN();
    }
  }
  std::vector<float> want_frame(C_frame);
  if (s.op == kNT && s.M <= 8) {
    // The nt entry's small-row path: dot products in its lane order.
    float* w = want_frame.data() + kGuard;
    for (int i = 0; i < s.M; ++i) {
      for (int j = 0; j < s.N; ++j) {
        const float v = gemm_test::small_row_value(s.M, s.N, s.K, i, j, &A[size_t(i) * lda],
                                                   &B[size_t(j) * ldb]);
        w[size_t(i) * ldc + j] = gemm_test::dot_store(v, w[size_t(i) * ldc + j], s.alpha, s.beta);
      }
    }
  } else {
    gemm_test::reference_gemm(ta, tb, s.M, s.N, s.K, A.data(), lda, B.data(), ldb, s.alpha,
                              s.beta, want_frame.data() + kGuard, ldc);
  }

  const int64_t ws = mvr_sgemm_nn_workspace_size(1, s.M, s.N, s.K, lda, ldb, ldc);
  ASSERT_GT(ws, 0);
  std::vector<unsigned char> ws_frame(size_t(ws) + 2 * kGuard * 4, kSentinel);
  entry_of(s.op)(1, s.M, s.N, s.K, lda, A.data(), ldb, B.data(), s.alpha, s.beta,
                 ws_frame.data() + kGuard * 4, ldc, C);

  EXPECT_EQ(first_bit_difference(C_frame.data(), want_frame.data(), C_frame.size()), "")
      << kCaseName[s.op] << " M=" << s.M << " N=" << s.N << " K=" << s.K << " alpha=" << s.alpha
      << " beta=" << s.beta;
  for (int i = 0; i < kGuard * 4; ++i) {
    ASSERT_EQ(ws_frame[i], kSentinel) << "workspace underrun " << kCaseName[s.op];
    ASSERT_EQ(ws_frame[ws_frame.size() - 1 - i], kSentinel)
        << "workspace overrun " << kCaseName[s.op] << " M=" << s.M << " N=" << s.N << " K=" << s.K;
  }
}

// The boundary values of each size, crossed in a sample: every value of every
// list meets each transposition case, and the costliest combinations are
// thinned so the suite stays fast under the sanitizers.
std::vector<Shape> boundary_table() {
  const int Ms[] = {1, 4, 5, 7, 8, 9, 183, 184, 185, 1079, 1080};
  const int Ns[] = {1, 4, 5, 8, 9, 11, 12, 13, 191, 193};
  const int Ks[] = {1, 2, 31, 32, 33, 383, 384, 385, 769};
  const float ab[][2] = {{1.0f, 0.0f}, {-1.5f, 0.0f}, {0.75f, 1.25f}, {1.0f, 1.0f}};
  std::vector<Shape> table;
  int n = 0;
  for (int op = 0; op < 4; ++op) {
    for (int mi = 0; mi < 11; ++mi) {
      for (int ni = 0; ni < 10; ++ni) {
        for (int ki = 0; ki < 9; ++ki) {
          // One in 17 combinations, offset per case so the four cases see others.
          if ((mi * 90 + ni * 9 + ki + op * 5) % 17 != 0) continue;
          const int64_t cost = int64_t(Ms[mi]) * Ns[ni] * Ks[ki];
          if (cost > 12000000) continue;
          const auto& c = ab[n++ % 4];
          table.push_back({Case(op), Ms[mi], Ns[ni], Ks[ki], c[0], c[1]});
        }
      }
    }
    // A few large ones per case, to cross several row and column blocks.
    table.push_back({Case(op), 1080, 193, 33, 1.0f, 0.0f});
    table.push_back({Case(op), 185, 1081, 385, 0.5f, 0.0f});
    table.push_back({Case(op), 1079, 13, 40, 1.0f, 0.5f});
    table.push_back({Case(op), 1080, 9, 40, -1.0f, 0.0f});
  }
  return table;
}

TEST(SgemmDriver, BoundaryTableBitExactWithFmaChain) {
  const auto table = boundary_table();
  // Each value of each list is exercised by every case.
  for (int op = 0; op < 4; ++op) {
    for (int m : {1, 4, 5, 7, 8, 9, 183, 184, 185, 1079, 1080}) {
      bool seen = false;
      for (const auto& s : table) seen |= s.op == op && s.M == m;
      EXPECT_TRUE(seen) << kCaseName[op] << " never sees M=" << m;
    }
    for (int n : {1, 4, 5, 8, 9, 11, 12, 13, 191, 193}) {
      bool seen = false;
      for (const auto& s : table) seen |= s.op == op && s.N == n;
      EXPECT_TRUE(seen) << kCaseName[op] << " never sees N=" << n;
    }
    for (int k : {1, 2, 31, 32, 33, 383, 384, 385, 769}) {
      bool seen = false;
      for (const auto& s : table) seen |= s.op == op && s.K == k;
      EXPECT_TRUE(seen) << kCaseName[op] << " never sees K=" << k;
    }
  }
  uint32_t seed = 1;
  for (const auto& s : table) {
    check_product(s, seed++);
    if (HasFailure()) break;
  }
}

TEST(SgemmDriver, FourCasesAgreeOnTransposedStorage) {
  const int M = 37, N = 29, K = 45;
  const auto A = random_floats(size_t(M) * K, 3);   // M x K
  const auto B = random_floats(size_t(K) * N, 4);   // K x N
  std::vector<float> At(size_t(K) * M), Bt(size_t(N) * K);
  for (int i = 0; i < M; ++i)
    for (int k = 0; k < K; ++k) At[k * M + i] = A[i * K + k];
  for (int k = 0; k < K; ++k)
    for (int j = 0; j < N; ++j) Bt[j * K + k] = B[k * N + j];
  std::vector<char> ws(mvr_sgemm_nn_workspace_size(1, M, N, K, K, N, N));
  std::vector<float> c_nn(M * N), c_tn(M * N), c_nt(M * N), c_tt(M * N);
  mvr_sgemm_nn(M, N, K, A.data(), K, B.data(), N, ws.data(), 1.0f, 0.0f, c_nn.data(), N);
  mvr_sgemm_tn(M, N, K, At.data(), M, B.data(), N, ws.data(), 1.0f, 0.0f, c_tn.data(), N);
  mvr_sgemm_nt_blocked(M, N, K, A.data(), K, Bt.data(), K, ws.data(), 1.0f, 0.0f, c_nt.data(), N);
  mvr_sgemm_tt(M, N, K, At.data(), M, Bt.data(), K, ws.data(), 1.0f, 0.0f, c_tt.data(), N);
  EXPECT_EQ(first_bit_difference(c_tn.data(), c_nn.data(), c_nn.size()), "");
  EXPECT_EQ(first_bit_difference(c_nt.data(), c_nn.data(), c_nn.size()), "");
  EXPECT_EQ(first_bit_difference(c_tt.data(), c_nn.data(), c_nn.size()), "");
}

TEST(SgemmDriver, ZeroSizes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float A[4] = {1, 2, 3, 4}, B[4] = {5, 6, 7, 8};
  for (int op = 0; op < 4; ++op) {
    // K = 0: C becomes beta * C, or 0 without reading C when beta is 0.
    float C[6] = {1, 2, 3, 4, 5, 6};
    entry_of(Case(op))(1, 2, 2, 0, 2, A, 2, B, 2.0f, 0.5f, nullptr, 3, C);
    const float want[6] = {0.5f, 1.0f, 3, 2.0f, 2.5f, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(C[i], want[i]) << kCaseName[op] << " " << i;
    float D[4] = {nan, nan, nan, nan};
    entry_of(Case(op))(1, 2, 2, 0, 2, A, 2, B, 3.0f, 0.0f, nullptr, 2, D);
    for (float v : D) EXPECT_EQ(gemm_test::bits(v), 0u) << kCaseName[op];
    // alpha still scales the empty sum: -1 * +0 stores -0, and an infinite
    // alpha makes NaN next to beta * C.
    float F[2] = {nan, nan}, G[2] = {2, 2};
    entry_of(Case(op))(1, 1, 2, 0, 2, A, 2, B, -1.0f, 0.0f, nullptr, 2, F);
    entry_of(Case(op))(1, 1, 2, 0, 2, A, 2, B, std::numeric_limits<float>::infinity(), 0.5f, nullptr, 2, G);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(gemm_test::bits(F[i]), 0x80000000u) << kCaseName[op];
      EXPECT_TRUE(std::isnan(G[i])) << kCaseName[op];
    }
    // M = 0 or N = 0: C untouched.
    float E[4] = {9, 9, 9, 9};
    entry_of(Case(op))(1, 0, 2, 2, 2, A, 2, B, 1.0f, 0.0f, nullptr, 2, E);
    entry_of(Case(op))(1, 2, 0, 2, 2, A, 2, B, 1.0f, 0.0f, nullptr, 2, E);
    for (float v : E) EXPECT_EQ(v, 9.0f) << kCaseName[op];
  }
}

// The nt entry: up to 8 rows use the dot-product path, 9 rows the blocked one;
// without its heap buffer the small case falls back to the blocked path.
TEST(SgemmNt, SmallRowPathAndHeapFallback) {
  const int N = 23, K = 37;
  for (int M : {8, 9}) {
    const auto A = random_floats(size_t(M) * K, 11);
    const auto B = random_floats(size_t(N) * K, 12);
    std::vector<char> ws(mvr_sgemm_nt_workspace_size(1, M, N, K, K, K, N));
    std::vector<float> got(M * N, 7.0f), fused(M * N, 7.0f), fallback(M * N, 7.0f);
    mvr_sgemm_nt(1, M, N, K, K, A.data(), K, B.data(), 1.0f, 0.0f, ws.data(), N, got.data());
    gemm_test::reference_gemm(false, true, M, N, K, A.data(), K, B.data(), K, 1.0f, 0.0f,
                              fused.data(), N);
    if (M == 9) {
      EXPECT_EQ(first_bit_difference(got.data(), fused.data(), got.size()), "");
      continue;
    }
    // Two groups of 4 rows: pairs of columns over 12-depth chunks (36 depths),
    // depth 36 as a scalar, the odd last column a plain dot.
    std::vector<float> want(M * N);
    for (int i = 0; i < M; ++i) {
      for (int j = 0; j < N; ++j) {
        want[i * N + j] = gemm_test::small_row_value(M, N, K, i, j, &A[i * K], &B[j * K]);
      }
    }
    EXPECT_EQ(first_bit_difference(got.data(), want.data(), got.size()), "");
    // No heap buffer: the blocked path on the caller's workspace.
    mvr_sgemm_nt_with_scratch(M, N, K, K, A.data(), K, B.data(), 1.0f, 0.0f, ws.data(), N,
                              fallback.data(), nullptr);
    EXPECT_EQ(first_bit_difference(fallback.data(), fused.data(), fused.size()), "");
    // Neither buffer: nothing is written.
    std::vector<float> untouched(M * N, 7.0f);
    mvr_sgemm_nt_with_scratch(M, N, K, K, A.data(), K, B.data(), 1.0f, 0.0f, nullptr, N,
                              untouched.data(), nullptr);
    for (float v : untouched) ASSERT_EQ(v, 7.0f);
  }
}

}  // namespace
