// Fully connected (M 1, K 1024, N 1000) against cblas_sgemv, and MatMul
// (16 batches of 64^3, one 256^3) against cblas_sgemm, all on one thread.
#include <cblas.h>

#include <vector>

#include "dz_bench.h"
#include "ops3_bench_data.h"
#include "mvr_kernel_context.h"
#include "mvr_op3_fc.h"

namespace {

// Times fully connected and batched matrix products on our kernels against OpenBLAS. Fc and MatMul
// each own a kernel context, the operands and the scratch memory; their constructors do the sizing
// and the weight packing, so a benchmark builds one and then loops over the product alone. The
// peers build the same structs to get the same operands, and hold OpenBLAS to one thread before
// their loops.
mvr_tensor_desc desc4(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  mvr_tensor_desc t{};
  mvr_tensor_desc_init_4d(101, a, b, c, d, &t);
  return t;
}

struct Fc {
  static constexpr int kK = 1024, kN = 1000;
  mvr_kernel_context* ctx = nullptr;
  mvr_tensor_desc in{}, w{}, out{};
  std::vector<float> x = filled(kK, 1), weights = filled(size_t(kN) * kK, 2), bias = filled(kN, 3), y =
      std::vector<float>(kN), packed, ws;
  Fc() {
    mvr_kernel_context_create(&ctx, 1);
    mvr_tensor_desc_init_2d(101, kK, 1, &in);
    mvr_tensor_desc_init_2d(101, kK, kN, &w);
    mvr_tensor_desc_init_2d(101, kN, 1, &out);
    size_t pb = 0, wb = 0;
    mvr_fc_packed_weight_size(ctx, &w, &pb);
    mvr_fc_workspace_size(ctx, &in, &w, &out, &wb);
    // Both sizes are in bytes and the buffers hold 4-byte floats. The extra element keeps ws
    // non-empty when wb is 0.
    packed.resize(pb / 4);
    ws.resize(wb / 4 + 1);
    mvr_fc_pack_weights(ctx, &w, weights.data(), packed.data());
  }
  ~Fc() { mvr_kernel_context_destroy(ctx); }
};

void BM_fc_ours(benchmark::State& state) {
  Fc f;
  const float alpha = 1.0f, beta = 0.0f;
  for (auto _ : state) {
    mvr_fc_forward(f.ctx, &alpha, &f.in, f.x.data(), &f.w, f.weights.data(), f.packed.data(), f.bias.data(), &beta,
                   &f.out, f.y.data(), f.ws.data());
    benchmark::ClobberMemory();
  }
}

void BM_fc_peer(benchmark::State& state) {
  Fc f;
  openblas_set_num_threads(1);
  for (auto _ : state) {
    // sgemv adds into y (beta is 1), so y is first reloaded with the bias to give W * x + bias;
    // otherwise each pass would add onto the last one. The sizes match, so the assignment reuses
    // y's storage.
    f.y = f.bias;
    cblas_sgemv(CblasRowMajor, CblasNoTrans, Fc::kN, Fc::kK, 1.0f, f.weights.data(), Fc::kK, f.x.data(), 1, 1.0f,
                f.y.data(), 1);
    benchmark::ClobberMemory();
  }
}

// b and c copy a, and db and dc take their size from da, so the declaration order matters. Both
// instantiations hold 65536 floats per operand, yet 16 * 64^3 is 4194304 multiply-adds against
// 16777216 for 256^3.
template <int kSize, int kBatch>
struct MatMul {
  mvr_kernel_context* ctx = nullptr;
  mvr_tensor_desc a = desc4(1, kSize, kSize, kBatch), b = a, c = a;
  std::vector<float> da = filled(size_t(kSize) * kSize * kBatch, 4), db = filled(da.size(), 5), dc =
      std::vector<float>(da.size());
  std::vector<char> ws;
  MatMul() {
    mvr_kernel_context_create(&ctx, 1);
    size_t bytes = 0;
    mvr_matmul_workspace_size(ctx, 1, &a, &b, &c, &bytes);
    ws.resize(bytes);
  }
  ~MatMul() { mvr_kernel_context_destroy(ctx); }
};

template <int kSize, int kBatch>
void BM_matmul_ours(benchmark::State& state) {
  MatMul<kSize, kBatch> m;
  for (auto _ : state) {
    mvr_matmul_forward(m.ctx, 1, &m.a, m.da.data(), &m.b, m.db.data(), m.ws.data(), &m.c, m.dc.data());
    benchmark::ClobberMemory();
  }
}

template <int kSize, int kBatch>
void BM_matmul_peer(benchmark::State& state) {
  MatMul<kSize, kBatch> m;
  openblas_set_num_threads(1);
  const size_t step = size_t(kSize) * kSize;
  for (auto _ : state) {
    // sgemm does one product per call, so batch i starts i * step floats in, 4096 apart for kSize
    // 64.
    for (int i = 0; i < kBatch; ++i)
      cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, kSize, kSize, kSize, 1.0f, m.da.data() + i * step, kSize,
                  m.db.data() + i * step, kSize, 0.0f, m.dc.data() + i * step, kSize);
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("fc_1x1024x1000", BM_fc_ours, BM_fc_peer);
// The extra parentheses stop the comma between the template arguments from splitting the macro's
// arguments.
DZ_BENCH_PAIR("matmul_64^3x16", (BM_matmul_ours<64, 16>), (BM_matmul_peer<64, 16>));
DZ_BENCH_PAIR("matmul_256^3", (BM_matmul_ours<256, 1>), (BM_matmul_peer<256, 1>));
