// Blocking rule shared by the workspace queries and the drivers: the depth
// step grows to 384 and the row/column steps shrink as it grows, so that a
// packed row step, a packed column step and one accumulator slot stay small.
#include "mvr_gemm.h"
#include "mvr_gemm_kernels.h"

namespace {

// Indexed by ceil(K / 32) - 1 for 1 <= K <= 383.
const int32_t kRowStep[12] = {216, 184, 168, 136, 128, 120, 104, 96, 88, 72, 72, 72};
const int32_t kColumnStep[12] = {216, 192, 168, 168, 144, 120, 108, 108, 96, 96, 84, 72};

// Counts above 1079 are cut into blocks of at most 1080; smaller ones form
// one block rounded up to whole steps.
int block_of(int count, int step) {
  if (count > 1079) return (1080 / step) * step;
  return (count + step - 1) / step * step;
}

int64_t workspace_bytes(int M, int N, int K) {
  mvr_sgemm_blocking b;
  if (!mvr_sgemm_get_blocking(M, N, K, &b)) return 0;
  return 4 * (static_cast<int64_t>(b.Kb) * (b.Mb + b.Nb) + static_cast<int64_t>(b.Mb) * b.Nb);
}

}  // namespace

extern "C" {

int mvr_sgemm_get_blocking(int M, int N, int K, mvr_sgemm_blocking* out) {
  *out = mvr_sgemm_blocking{0, 0, 0, 0, 0};
  // K = 0 would index the step tables at -1.
  if (M < 1 || N < 1 || K < 1) return 0;
  if (K > 383) {
    out->Kb = 384;
    out->Ms = 72;
    out->Ns = 72;
  } else {
    const int t = (K + 31) / 32 - 1;
    out->Kb = (t + 1) * 32;
    out->Ms = kRowStep[t];
    out->Ns = kColumnStep[t];
  }
  out->Mb = block_of(M, out->Ms);
  out->Nb = block_of(N, out->Ns);
  return 1;
}

int64_t mvr_sgemm_nn_workspace_size(int, int M, int N, int K, int, int, int) {
  return workspace_bytes(M, N, K);
}
int64_t mvr_sgemm_tn_workspace_size(int, int M, int N, int K, int, int, int) {
  return workspace_bytes(M, N, K);
}
int64_t mvr_sgemm_nt_workspace_size(int, int M, int N, int K, int, int, int) {
  return workspace_bytes(M, N, K);
}
int64_t mvr_sgemm_tt_workspace_size(int, int M, int N, int K, int, int, int) {
  return workspace_bytes(M, N, K);
}

}  // extern "C"
