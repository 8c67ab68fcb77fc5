// Deconvolution 64 -> 32 channels, 4x4 kernel, stride 2, pad 1, 56x56 -> 112x112
// against oneDNN's deconvolution on the same weights (input channel first).
#include <vector>

#include <oneapi/dnnl/dnnl.hpp>
#include <omp.h>

#include "dz_bench.h"
#include "ops3_bench_data.h"
#include "mvr_conv_param.h"
#include "mvr_kernel_context.h"
#include "mvr_op3_deconv.h"

namespace {

// oneDNN runs on every core unless told, and ours runs one thread.
const bool kPeerOnOneThread = (omp_set_num_threads(1), true);

// Times one deconvolution on our kernel and on oneDNN, each over its own Data filled from the same
// seeds, with descriptors, workspace and primitive made before the loop. The sizes are tied
// together: with stride 2 and padding 1 the output side is (56 - 1) * 2 + 4 - 2 = 112, so kOut has
// to follow any change to kIn or kK.
constexpr int kCin = 64, kCout = 32, kK = 4, kIn = 56, kOut = 112;

struct Data {
  std::vector<float> x = filled(size_t(kCin) * kIn * kIn, 1), w = filled(size_t(kCin) * kCout * kK * kK, 2),
                     bias = filled(kCout, 3), y = std::vector<float>(size_t(kCout) * kOut * kOut);
};

void BM_deconv_ours(benchmark::State& state) {
  Data d;
  mvr_kernel_context* ctx = nullptr;
  mvr_kernel_context_create(&ctx, 1);
  mvr_conv_param* p = nullptr;
  mvr_conv_param_create(&p);
  mvr_conv_param_init(p, 1, 1, 2, 2, 1, 1);
  mvr_tensor_desc in{}, wd{}, od{};
  mvr_tensor_desc_init_4d(101, kIn, kIn, kCin, 1, &in);
  // Innermost first, so input channels are the outermost dimension. The peer's iohw tag describes
  // the same memory order, which lets both sides read identical weights.
  mvr_tensor_desc_init_4d(101, kK, kK, kCout, kCin, &wd);
  mvr_tensor_desc_init_4d(101, kOut, kOut, kCout, 1, &od);
  int reserved = 0;
  size_t bytes = 0;
  // Has to come before the forward call, which takes both results back: reserved as returned here,
  // and bytes as the size of ws.
  mvr_deconv_workspace_size(ctx, &in, &wd, &od, p, 0, &reserved, &bytes);
  std::vector<char> ws(bytes);
  for (auto _ : state) {
    mvr_deconv_forward(ctx, nullptr, &in, d.x.data(), &wd, d.w.data(), nullptr, d.bias.data(), p, reserved, bytes,
                       ws.data(), nullptr, &od, d.y.data());
    benchmark::ClobberMemory();
  }
  mvr_conv_param_destroy(p);
  mvr_kernel_context_destroy(ctx);
}

void BM_deconv_peer(benchmark::State& state) {
  using namespace dnnl;
  // Declared before the memory objects that wrap its vectors without copying, so the vectors are
  // destroyed after them.
  Data d;
  engine eng(engine::kind::cpu, 0);
  stream s(eng);
  const memory::desc src({1, kCin, kIn, kIn}, memory::data_type::f32, memory::format_tag::nchw);
  // The dims are given with output channels first whatever the layout; only the tag says that
  // input channels are outermost in memory.
  const memory::desc wts({kCout, kCin, kK, kK}, memory::data_type::f32, memory::format_tag::iohw);
  const memory::desc bia({kCout}, memory::data_type::f32, memory::format_tag::x);
  const memory::desc dst({1, kCout, kOut, kOut}, memory::data_type::f32, memory::format_tag::nchw);
  deconvolution_forward::desc desc(prop_kind::forward_inference, algorithm::deconvolution_direct, src, wts, bia, dst,
                                   {2, 2}, {1, 1}, {1, 1});
  deconvolution_forward::primitive_desc pd(desc, eng);
  memory msrc(src, eng, d.x.data()), mw(wts, eng, d.w.data()), mb(bia, eng, d.bias.data()), mdst(dst, eng, d.y.data());
  // oneDNN picks its own weight layout; reorder once outside the timed loop.
  memory mw_opt = mw;
  if (pd.weights_desc() != mw.get_desc()) {
    mw_opt = memory(pd.weights_desc(), eng);
    reorder(mw, mw_opt).execute(s, mw, mw_opt);
  }
  // Copying a memory object copies a handle to the same buffer, so these refer to d's vectors
  // unless replaced below.
  memory msrc_opt = msrc, mdst_opt = mdst;
  if (pd.src_desc() != msrc.get_desc()) {
    msrc_opt = memory(pd.src_desc(), eng);
    reorder(msrc, msrc_opt).execute(s, msrc, msrc_opt);
  }
  // No reorder into the destination is needed, because each run overwrites it.
  if (pd.dst_desc() != mdst.get_desc()) mdst_opt = memory(pd.dst_desc(), eng);
  deconvolution_forward prim(pd);
  // Finishes any queued reorder so that none of its time falls into the loop.
  s.wait();
  for (auto _ : state) {
    prim.execute(s, {{DNNL_ARG_SRC, msrc_opt}, {DNNL_ARG_WEIGHTS, mw_opt}, {DNNL_ARG_BIAS, mb}, {DNNL_ARG_DST, mdst_opt}});
    s.wait();
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("deconv_64to32_4x4s2_56to112", BM_deconv_ours, BM_deconv_peer);
