// Block-level operations of the blocked drivers: pack a block of op(A) row
// step by row step and a block of op(B) column step by column step, multiply
// every (row step, column step) pair into its accumulator slot, and store the
// slots into C.
#include <algorithm>

#include "mvr_gemm_kernels.h"

namespace {

inline int round4(int x) { return (x + 3) & ~3; }
inline int steps(int count, int step) { return (count + step - 1) / step; }

// Rows (or columns) the micro-kernels see for step p: a full step, or the
// remainder rounded up to 4.
inline int kernel_extent(int count, int step, int p) {
  const int left = count - p * step;
  return left >= step ? step : round4(left);
}

}  // namespace

extern "C" {

void mvr_sgemm_pack_a_block(const float* A, int lda, int R, int Kc, float* packed_a, int Ms,
                            int Kb) {
  for (int p = 0; p * Ms < R; ++p) {
    mvr_sgemm_pack_a_panel(A + static_cast<int64_t>(p) * Ms * lda, lda, std::min(Ms, R - p * Ms),
                           Kc, packed_a + static_cast<int64_t>(p) * Ms * Kb);
  }
}

void mvr_sgemm_pack_at_block(const float* A, int lda, int R, int Kc, float* packed_a, int Ms,
                             int Kb) {
  for (int p = 0; p * Ms < R; ++p) {
    mvr_sgemm_pack_at_panel(A + static_cast<int64_t>(p) * Ms, lda, std::min(Ms, R - p * Ms), Kc,
                            packed_a + static_cast<int64_t>(p) * Ms * Kb);
  }
}

void mvr_sgemm_pack_b_block(const float* B, int ldb, int Kc, int V, float* packed_b, int Kb,
                            int Ns) {
  for (int q = 0; q * Ns < V; ++q) {
    mvr_sgemm_pack_b_panel(B + static_cast<int64_t>(q) * Ns, ldb, Kc, std::min(Ns, V - q * Ns),
                           packed_b + static_cast<int64_t>(q) * Kb * Ns);
  }
}

void mvr_sgemm_pack_bt_block(const float* B, int ldb, int Kc, int V, float* packed_b, int Kb,
                             int Ns) {
  for (int q = 0; q * Ns < V; ++q) {
    mvr_sgemm_pack_bt_panel(B + static_cast<int64_t>(q) * Ns * ldb, ldb, Kc,
                            std::min(Ns, V - q * Ns), packed_b + static_cast<int64_t>(q) * Kb * Ns);
  }
}

void mvr_sgemm_compute_block(int R, int V, int Kc, const float* packed_a, const float* packed_b,
                             float* acc, int Ms, int Ns, int Kb) {
  // A short last depth step was packed (and zero-filled) to Kc rounded up to 4.
  const int depth = Kc == Kb ? Kb : round4(Kc);
  const int np = steps(R, Ms);
  const int nq = steps(V, Ns);
  for (int p = 0; p < np; ++p) {
    const int rows = kernel_extent(R, Ms, p);
    for (int q = 0; q < nq; ++q) {
      mvr_sgemm_microkernel(packed_a + static_cast<int64_t>(p) * Ms * Kb,
                            packed_b + static_cast<int64_t>(q) * Kb * Ns,
                            acc + static_cast<int64_t>(p * nq + q) * Ms * Ns, rows,
                            kernel_extent(V, Ns, q), depth);
    }
  }
}

void mvr_sgemm_store_block(const float* acc, int R, int V, float* C, int ldc, int Ms, int Ns,
                           float alpha, float beta) {
  const int np = steps(R, Ms);
  const int nq = steps(V, Ns);
  for (int p = 0; p < np; ++p) {
    for (int q = 0; q < nq; ++q) {
      mvr_sgemm_store_slot(acc + static_cast<int64_t>(p * nq + q) * Ms * Ns,
                           std::min(Ms, R - p * Ms), std::min(Ns, V - q * Ns),
                           C + static_cast<int64_t>(p) * Ms * ldc + q * Ns, ldc, alpha, beta);
    }
  }
}

}  // extern "C"
