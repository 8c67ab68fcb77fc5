// Our blocked product against OpenBLAS cblas_sgemm on one thread, at the
// convolution GEMM shapes and a few squares. Run it once with
// OPENBLAS_CORETYPE=Haswell (an AVX2-only peer) and once with OpenBLAS's own
// kernel choice; the GFLOP/s counter is 2*M*N*K per second.
#include <cblas.h>

#include <cstring>
#include <vector>

#include "dz_bench.h"
#include "mvr_gemm.h"
#include "mvr_memory.h"

namespace {

// Times a matrix product C = A * B at fixed sizes, once through the library's own entry points and
// once through cblas_sgemm. Sizes and the layout of B are template parameters, so each registered
// pair is its own instantiation of the two benchmark functions. Each run builds its operands
// before the timed loop from one fixed seed, so both sides multiply the same numbers, and sets the
// flop counter after it.
struct Operands {
  int M, N, K;
  float* A = nullptr;
  float* B = nullptr;
  float* C = nullptr;
  void* workspace = nullptr;

  Operands(int m, int n, int k) : M(m), N(n), K(k) {
    void* p = nullptr;
    uniARMMalloc(&p, sizeof(float) * size_t(M) * K);
    A = static_cast<float*>(p);
    uniARMMalloc(&p, sizeof(float) * size_t(K) * N);
    B = static_cast<float*>(p);
    uniARMMalloc(&p, sizeof(float) * size_t(M) * N);
    C = static_cast<float*>(p);
    uniARMMalloc(&workspace, size_t(mvr_sgemm_nn_workspace_size(1, M, N, K, K, N, N)));
    // One generator fills A and then goes on into B. The shift keeps 24 bits, which a float holds
    // exactly; dividing by 2^24 and subtracting 0.5 gives values in [-0.5, 0.5).
    uint32_t s = 12345;
    for (size_t i = 0; i < size_t(M) * K; ++i) A[i] = float((s = s * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
    for (size_t i = 0; i < size_t(K) * N; ++i) B[i] = float((s = s * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
    // Writing C here also touches its pages before the timing starts.
    std::memset(C, 0, sizeof(float) * size_t(M) * N);
  }
  ~Operands() {
    uniARMFree(A);
    uniARMFree(B);
    uniARMFree(C);
    uniARMFree(workspace);
  }
};

void set_flops(benchmark::State& state, int M, int N, int K) {
  // The leading 2.0 makes the whole product a double; in int, 2 * 1024 * 1024 * 1024 would
  // overflow. The flag multiplies the value by the iteration count and divides by time: 256 cubed
  // is about 0.0336 per iteration, so 1 ms each reads 33.6.
  state.counters["GFLOPS"] = benchmark::Counter(2.0 * M * N * K * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// B stored K x N (nn) or N x K (nt; with M <= 8 that is the small-row path).
template <bool kTransB, int M, int N, int K>
void BM_ours(benchmark::State& state) {
  Operands op(M, N, K);
  for (auto _ : state) {
    if (kTransB) {
      // B's row stride is K here, as its rows are N x K; the other branch stores K x N and passes
      // N.
      mvr_sgemm_nt(1, M, N, K, K, op.A, K, op.B, 1.0f, 0.0f, op.workspace, N, op.C);
    } else {
      mvr_sgemm_nn_api(1, M, N, K, K, op.A, N, op.B, 1.0f, 0.0f, op.workspace, N, op.C);
    }
    benchmark::ClobberMemory();
  }
  set_flops(state, M, N, K);
}

template <bool kTransB, int M, int N, int K>
void BM_peer(benchmark::State& state) {
  openblas_set_num_threads(1);
  Operands op(M, N, K);
  for (auto _ : state) {
    // The leading dimension of B follows the same switch of layout, and beta 0 means C is
    // overwritten, not accumulated.
    cblas_sgemm(CblasRowMajor, CblasNoTrans, kTransB ? CblasTrans : CblasNoTrans, M, N, K, 1.0f,
                op.A, K, op.B, kTransB ? K : N, 0.0f, op.C, N);
    benchmark::ClobberMemory();
  }
  set_flops(state, M, N, K);
}

}  // namespace

// The extra parentheses keep the commas of the template arguments from splitting the macro's
// arguments. N is a map's area and K is channels times 9 in this group: 12544 = 112 * 112 and 27 =
// 3 * 9.
DZ_BENCH_PAIR("nn_16x12544x27", (BM_ours<false, 16, 12544, 27>), (BM_peer<false, 16, 12544, 27>));
DZ_BENCH_PAIR("nn_32x3136x144", (BM_ours<false, 32, 3136, 144>), (BM_peer<false, 32, 3136, 144>));
DZ_BENCH_PAIR("nn_64x784x576", (BM_ours<false, 64, 784, 576>), (BM_peer<false, 64, 784, 576>));
DZ_BENCH_PAIR("nn_128x196x1152", (BM_ours<false, 128, 196, 1152>), (BM_peer<false, 128, 196, 1152>));
DZ_BENCH_PAIR("nn_256x49x2304", (BM_ours<false, 256, 49, 2304>), (BM_peer<false, 256, 49, 2304>));
DZ_BENCH_PAIR("nn_256", (BM_ours<false, 256, 256, 256>), (BM_peer<false, 256, 256, 256>));
DZ_BENCH_PAIR("nn_512", (BM_ours<false, 512, 512, 512>), (BM_peer<false, 512, 512, 512>));
DZ_BENCH_PAIR("nn_1024", (BM_ours<false, 1024, 1024, 1024>), (BM_peer<false, 1024, 1024, 1024>));
DZ_BENCH_PAIR("nt_512", (BM_ours<true, 512, 512, 512>), (BM_peer<true, 512, 512, 512>));
// M = 8 is the largest row count that still takes the small-row path; the next pair has a single
// row.
DZ_BENCH_PAIR("nt_small_8x1024x512", (BM_ours<true, 8, 1024, 512>), (BM_peer<true, 8, 1024, 512>));
DZ_BENCH_PAIR("nt_small_1x1024x512", (BM_ours<true, 1, 1024, 512>), (BM_peer<true, 1, 1024, 512>));
