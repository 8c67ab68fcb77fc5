// The blocked driver shared by the four transposition cases, and the entry
// points. Row blocks outer, column blocks inner; per block the accumulator is
// cleared, every depth step packs A and B and adds its products, and the
// finished slots are stored once. Because each accumulator takes its fused
// multiply-adds in depth order from +0, the result does not depend on the
// blocking.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mvr_gemm.h"
#include "mvr_gemm_kernels.h"

namespace {

// Rounds a non-negative count up to a multiple of 4 (5 gives 8, 8 stays 8), the smallest tile side
// the packers pad to.
inline int round4(int x) { return (x + 3) & ~3; }

enum class Storage { kRowMajor, kTransposed };

// Zeroes just the part of each slot that the micro-kernels will add into, padded rows and columns
// included. Slots sit Ms * Ns floats apart however full they are, while the tiles inside pack
// without gaps from the slot's start. With K = 32, R = 10 and V = 13, Ms and Ns are 216, so 12 *
// 16 = 192 floats are cleared. The rounding must match the extents used by
// mvr_sgemm_compute_block, or sums would start from stale workspace contents.
void clear_accumulator(float* acc, int R, int V, const mvr_sgemm_blocking& b) {
  const int np = (R + b.Ms - 1) / b.Ms;
  const int nq = (V + b.Ns - 1) / b.Ns;
  for (int p = 0; p < np; ++p) {
    const int left_r = R - p * b.Ms;
    const int rows = left_r >= b.Ms ? b.Ms : round4(left_r);
    for (int q = 0; q < nq; ++q) {
      const int left_c = V - q * b.Ns;
      const int cols = left_c >= b.Ns ? b.Ns : round4(left_c);
      std::memset(acc + static_cast<int64_t>(p * nq + q) * b.Ms * b.Ns, 0,
                  sizeof(float) * rows * cols);
    }
  }
}

// A is stored M x K (kRowMajor) or K x M; B is stored K x N (kRowMajor) or N x K.
template <Storage kA, Storage kB>
void blocked_product(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                     void* workspace, float alpha, float beta, float* C, int ldc) {
  // The order of these checks matters: the degenerate case writes through C, so C is tested first,
  // while K = 0 needs no operands or workspace and is finished before those are tested.
  if (C == nullptr || mvr_sgemm_degenerate(M, N, K, alpha, beta, C, ldc)) return;
  if (A == nullptr || B == nullptr || workspace == nullptr) return;
  mvr_sgemm_blocking b;
  // The return value can be ignored because M, N and K are all at least 1 here.
  mvr_sgemm_get_blocking(M, N, K, &b);
  // Three regions share the workspace: Mb * Kb floats of packed A, Nb * Kb of packed B, then Mb *
  // Nb of accumulator. For M = N = K = 100 (Kb 128, Mb 136, Nb 168) they start at floats 0, 17408
  // and 38912 and end at 61760, which is the 247040 bytes the size query returns.
  float* packed_a = static_cast<float*>(workspace);
  float* packed_b = packed_a + static_cast<int64_t>(b.Mb) * b.Kb;
  float* acc = packed_b + static_cast<int64_t>(b.Nb) * b.Kb;

  for (int i0 = 0; i0 < M; i0 += b.Mb) {
    const int R = std::min(b.Mb, M - i0);
    for (int j0 = 0; j0 < N; j0 += b.Nb) {
      const int V = std::min(b.Nb, N - j0);
      // Cleared once per block, ahead of the depth loop, since each depth step adds to what the
      // previous ones left.
      clear_accumulator(acc, R, V, b);
      // K = 400 runs as steps of 384 and 16. Both packed regions hold a single depth step and are
      // overwritten by the next one.
      for (int k0 = 0; k0 < K; k0 += b.Kb) {
        const int Kc = std::min(b.Kb, K - k0);
        if (kA == Storage::kRowMajor) {
          mvr_sgemm_pack_a_block(A + static_cast<int64_t>(i0) * lda + k0, lda, R, Kc, packed_a,
                                 b.Ms, b.Kb);
        } else {
          mvr_sgemm_pack_at_block(A + static_cast<int64_t>(k0) * lda + i0, lda, R, Kc, packed_a,
                                  b.Ms, b.Kb);
        }
        if (kB == Storage::kRowMajor) {
          mvr_sgemm_pack_b_block(B + static_cast<int64_t>(k0) * ldb + j0, ldb, Kc, V, packed_b,
                                 b.Kb, b.Ns);
        } else {
          mvr_sgemm_pack_bt_block(B + static_cast<int64_t>(j0) * ldb + k0, ldb, Kc, V, packed_b,
                                  b.Kb, b.Ns);
        }
        mvr_sgemm_compute_block(R, V, Kc, packed_a, packed_b, acc, b.Ms, b.Ns, b.Kb);
      }
      // Storing must wait for the last depth step; storing per step would apply beta to C
      // repeatedly.
      mvr_sgemm_store_block(acc, R, V, C + static_cast<int64_t>(i0) * ldc + j0, ldc, b.Ms, b.Ns,
                            alpha, beta);
    }
  }
}

}  // namespace

extern "C" {

int mvr_sgemm_degenerate(int M, int N, int K, float alpha, float beta, float* C, int ldc) {
  if (M < 1 || N < 1 || K < 0) return 1;
  if (K > 0) return 0;
  // An empty sum is +0; store it by the usual rules.
  for (int i = 0; i < M; ++i) {
    float* c = C + static_cast<int64_t>(i) * ldc;
    for (int j = 0; j < N; ++j) {
      if (alpha == 1.0f && beta == 0.0f) {
        c[j] = 0.0f;
      } else if (beta == 0.0f) {
        // Multiplying keeps the floating-point result of a real zero sum: a negative alpha gives
        // -0, an infinite or NaN alpha gives NaN.
        c[j] = 0.0f * alpha;
      } else {
        c[j] = c[j] * beta + 0.0f * alpha;
      }
    }
  }
  return 1;
}

void mvr_sgemm_nn(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                  void* workspace, float alpha, float beta, float* C, int ldc) {
  blocked_product<Storage::kRowMajor, Storage::kRowMajor>(M, N, K, A, lda, B, ldb, workspace,
                                                          alpha, beta, C, ldc);
}

void mvr_sgemm_tn(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                  void* workspace, float alpha, float beta, float* C, int ldc) {
  blocked_product<Storage::kTransposed, Storage::kRowMajor>(M, N, K, A, lda, B, ldb, workspace,
                                                            alpha, beta, C, ldc);
}

void mvr_sgemm_nt_blocked(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                          void* workspace, float alpha, float beta, float* C, int ldc) {
  blocked_product<Storage::kRowMajor, Storage::kTransposed>(M, N, K, A, lda, B, ldb, workspace,
                                                            alpha, beta, C, ldc);
}

void mvr_sgemm_tt(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                  void* workspace, float alpha, float beta, float* C, int ldc) {
  blocked_product<Storage::kTransposed, Storage::kTransposed>(M, N, K, A, lda, B, ldb, workspace,
                                                              alpha, beta, C, ldc);
}

// The _api entries take each stride before its pointer and C last, unlike the drivers, so the
// arguments are reordered here.
void mvr_sgemm_nn_api(int, int M, int N, int K, int lda, const float* A, int ldb, const float* B,
                      float alpha, float beta, void* workspace, int ldc, float* C) {
  mvr_sgemm_nn(M, N, K, A, lda, B, ldb, workspace, alpha, beta, C, ldc);
}

void mvr_sgemm_tn_api(int, int M, int N, int K, int lda, const float* A, int ldb, const float* B,
                      float alpha, float beta, void* workspace, int ldc, float* C) {
  mvr_sgemm_tn(M, N, K, A, lda, B, ldb, workspace, alpha, beta, C, ldc);
}

void mvr_sgemm_tt_api(int, int M, int N, int K, int lda, const float* A, int ldb, const float* B,
                      float alpha, float beta, void* workspace, int ldc, float* C) {
  mvr_sgemm_tt(M, N, K, A, lda, B, ldb, workspace, alpha, beta, C, ldc);
}

void mvr_sgemm_nt_with_scratch(int M, int N, int K, int lda, const float* A, int ldb,
                               const float* B, float alpha, float beta, void* workspace, int ldc,
                               float* C, float* scratch) {
  // The two paths add their products in different orders and round differently, so the same input
  // may give slightly different bits depending on whether scratch was obtained.
  if (M <= 8 && scratch != nullptr) {
    mvr_sgemm_nt_small(M, N, K, lda, A, 16, scratch, ldb, B, ldc, C, alpha, beta);
  } else {
    mvr_sgemm_nt_blocked(M, N, K, A, lda, B, ldb, workspace, alpha, beta, C, ldc);
  }
}

void mvr_sgemm_nt(int, int M, int N, int K, int lda, const float* A, int ldb, const float* B,
                  float alpha, float beta, void* workspace, int ldc, float* C) {
  float* scratch = nullptr;
  // Shapes that leave C untouched skip the allocation and reach the blocked path, which returns
  // early. K = 0 still gets a buffer, of 64 bytes, and takes the small-row path.
  if (M <= 8 && M >= 1 && N >= 1 && K >= 0) {
    scratch = static_cast<float*>(std::malloc(mvr_sgemm_nt_small_buffer_size(K)));
  }
  mvr_sgemm_nt_with_scratch(M, N, K, lda, A, ldb, B, alpha, beta, workspace, ldc, C, scratch);
  // Freeing null does nothing, so this also covers M > 8 and a failed allocation.
  std::free(scratch);
}

}  // extern "C"
