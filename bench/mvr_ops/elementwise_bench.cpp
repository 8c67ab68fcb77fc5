// Eltwise sum, ReLU, PReLU and Sigmoid on 1x32x112x112 floats, single thread,
// against oneDNN (held to one OpenMP thread) and against a memcpy of the
// bytes each kernel reads and writes.
#include <omp.h>

#include <cstring>
#include <dnnl.hpp>
#include <vector>

#include "dz_bench.h"
#include "mvr_kernels.h"

namespace {

constexpr int kC = 32, kH = 112, kW = 112;
// 401,408 floats, or 1,605,632 bytes per array; the cast makes the product a size_t.
constexpr size_t kCount = static_cast<size_t>(kC) * kH * kW;

// Buffers, descriptor and context shared by all benchmarks here, ours and the peer's, so both
// sides work on the same memory.
struct Data {
  std::vector<float> a, b, out, slopes;
  mvr_tensor_desc desc{};
  mvr_kernel_context* ctx = nullptr;
  Data() : a(kCount), b(kCount), out(kCount), slopes(kC) {
    for (size_t i = 0; i < kCount; ++i) {
      // The remainder is cast to int before the subtraction, which would wrap in size_t. Values
      // cycle from -4.8 to 4.8, so ReLU and PReLU meet both signs; `b` runs from -3 to 3.
      a[i] = static_cast<float>(static_cast<int>(i % 97) - 48) * 0.1f;
      b[i] = static_cast<float>(static_cast<int>(i % 31) - 15) * 0.2f;
    }
    // One slope per channel, from 0.01 to 0.32.
    for (int c = 0; c < kC; ++c) slopes[c] = 0.01f * static_cast<float>(c + 1);
    mvr_tensor_desc_init_4d(MVR_FLOAT32, kW, kH, kC, 1, &desc);
    mvr_kernel_context_create(&ctx, 1);
    // Set on first use of data(), which the oneDNN benchmarks reach through the constructor of
    // Dnnl, before they run a primitive.
    omp_set_num_threads(1);
  }
};

Data& data() {
  static Data d;
  return d;
}

template <class F>
void run(benchmark::State& state, F&& body) {
  for (auto _ : state) {
    body();
    // Together with the clobber this makes the output count as used, so the compiler cannot drop
    // the work in `body`.
    benchmark::DoNotOptimize(data().out.data());
    benchmark::ClobberMemory();
  }
}

// --- ours ---------------------------------------------------------------

void BM_sum_ours(benchmark::State& state) {
  Data& d = data();
  const float* inputs[2] = {d.a.data(), d.b.data()};
  // Unit coefficients make this a plain a + b, the same operation as the peer's binary_add.
  const float coeff[2] = {1.0f, 1.0f}, alpha = 1.0f, beta = 0.0f;
  run(state, [&] {
    mvr_eltwise_forward(d.ctx, MVR_ELTWISE_SUM, 2, coeff, &alpha, &d.desc, inputs, &beta, nullptr, d.out.data(),
                        nullptr);
  });
}

void BM_relu_ours(benchmark::State& state) {
  Data& d = data();
  run(state, [&] { mvr_relu_forward(d.ctx, 0, &d.desc, d.a.data(), nullptr, nullptr, &d.desc, d.out.data()); });
}

void BM_prelu_ours(benchmark::State& state) {
  Data& d = data();
  run(state, [&] { mvr_relu_forward(d.ctx, 2, &d.desc, d.a.data(), nullptr, d.slopes.data(), &d.desc, d.out.data()); });
}

void BM_sigmoid_ours(benchmark::State& state) {
  Data& d = data();
  run(state, [&] { mvr_sigmoid_forward(d.ctx, &d.desc, d.a.data(), &d.desc, d.out.data()); });
}

// --- oneDNN -----------------------------------------------------------------

struct Dnnl {
  // Must stay the first member, because the stream below is constructed from it.
  dnnl::engine engine{dnnl::engine::kind::cpu, 0};
  dnnl::stream stream{engine};
  dnnl::memory::desc md{{1, kC, kH, kW}, dnnl::memory::data_type::f32, dnnl::memory::format_tag::nchw};
  dnnl::memory::desc slope_md{{1, kC, 1, 1}, dnnl::memory::data_type::f32, dnnl::memory::format_tag::nchw};
  dnnl::memory a, b, out, slopes;
  Dnnl() {
    Data& d = data();
    // These wrap the vectors of Data without copying. Calling data() in this constructor also
    // completes Data first, so at exit it is destroyed after the memories that point into it.
    a = dnnl::memory(md, engine, d.a.data());
    b = dnnl::memory(md, engine, d.b.data());
    out = dnnl::memory(md, engine, d.out.data());
    slopes = dnnl::memory(slope_md, engine, d.slopes.data());
  }
  dnnl::eltwise_forward eltwise(dnnl::algorithm alg) {
    // The two zeros are alpha and beta: for ReLU an alpha of 0 means no negative slope, and the
    // logistic function uses neither.
    return dnnl::eltwise_forward(dnnl::eltwise_forward::primitive_desc(
        dnnl::eltwise_forward::desc(dnnl::prop_kind::forward_inference, alg, md, 0.0f, 0.0f), engine));
  }
};

Dnnl& dnnl_data() {
  static Dnnl d;
  return d;
}

void run_eltwise(benchmark::State& state, dnnl::algorithm alg) {
  Dnnl& n = dnnl_data();
  // Created once outside the loop, so the cost of building the primitive is not timed.
  auto prim = n.eltwise(alg);
  run(state, [&] {
    prim.execute(n.stream, {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_DST, n.out}});
    // Execution may be asynchronous, so the wait keeps the whole computation inside the timed
    // iteration.
    n.stream.wait();
  });
}

void BM_sum_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  dnnl::binary prim(dnnl::binary::primitive_desc(
      dnnl::binary::desc(dnnl::algorithm::binary_add, n.md, n.md, n.md), n.engine));
  run(state, [&] {
    prim.execute(n.stream, {{DNNL_ARG_SRC_0, n.a}, {DNNL_ARG_SRC_1, n.b}, {DNNL_ARG_DST, n.out}});
    n.stream.wait();
  });
}

void BM_relu_dnnl(benchmark::State& state) { run_eltwise(state, dnnl::algorithm::eltwise_relu); }
void BM_sigmoid_dnnl(benchmark::State& state) { run_eltwise(state, dnnl::algorithm::eltwise_logistic); }

void BM_prelu_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  // The 1 x kC x 1 x 1 slope shape is broadcast over height and width, giving one slope per
  // channel as in our kernel's run.
  dnnl::prelu_forward prim(dnnl::prelu_forward::primitive_desc(
      dnnl::prelu_forward::desc(dnnl::prop_kind::forward_inference, n.md, n.slope_md), n.engine));
  run(state, [&] {
    prim.execute(n.stream, {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_WEIGHTS, n.slopes}, {DNNL_ARG_DST, n.out}});
    n.stream.wait();
  });
}

// --- memcpy roofline: the bytes a one-input kernel moves (read + write) -----

void BM_copy(benchmark::State& state) {
  Data& d = data();
  run(state, [&] { std::memcpy(d.out.data(), d.a.data(), kCount * sizeof(float)); });
}

// Two inputs: copy both halves' worth of reads as one extra copy.
void BM_copy2(benchmark::State& state) {
  Data& d = data();
  // A sum reads two arrays and writes one, 3 x 1,605,632 = 4,816,896 bytes. The full copy moves
  // two arrays' worth and the half copy one more, which gives the same total.
  run(state, [&] {
    std::memcpy(d.out.data(), d.a.data(), kCount * sizeof(float));
    std::memcpy(d.out.data(), d.b.data(), kCount * sizeof(float) / 2);
  });
}

}  // namespace

DZ_BENCH_PAIR("eltwise_sum_1x32x112x112_vs_onednn_binary", BM_sum_ours, BM_sum_dnnl);
// The sum is paired with the one-and-a-half copy, the one-input kernels below with the single
// copy.
DZ_BENCH_PAIR("eltwise_sum_1x32x112x112_vs_memcpy", BM_sum_ours, BM_copy2);
DZ_BENCH_PAIR("relu_1x32x112x112_vs_onednn", BM_relu_ours, BM_relu_dnnl);
DZ_BENCH_PAIR("relu_1x32x112x112_vs_memcpy", BM_relu_ours, BM_copy);
DZ_BENCH_PAIR("prelu_1x32x112x112_vs_onednn", BM_prelu_ours, BM_prelu_dnnl);
DZ_BENCH_PAIR("prelu_1x32x112x112_vs_memcpy", BM_prelu_ours, BM_copy);
DZ_BENCH_PAIR("sigmoid_1x32x112x112_vs_onednn", BM_sigmoid_ours, BM_sigmoid_dnnl);
DZ_BENCH_PAIR("sigmoid_1x32x112x112_vs_memcpy", BM_sigmoid_ours, BM_copy);
