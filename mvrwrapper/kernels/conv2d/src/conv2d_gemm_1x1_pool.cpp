// 1x1 packed-product variants on the dynamic pool. Stride-1 layers the
// direct product fits run it over pixel ranges (output channel ranges on
// small maps), one per thread, when each range holds enough work (else on
// the caller), as do small maps of a channel split; other layers with few
// channels and few pixels run on the caller; many pixels with few channels
// run one task per pixel block (all channels each); many channels split
// packing by input channel range and products by output channel range,
// every pixel block's panels kept alive between the two phases. Each task
// touches only its worker's slices.
#include <algorithm>

#include "conv2d_gemm_1x1.h"
#include "mvr_conv2d_internal.h"

namespace {

using conv2d::kDirectStep;
using conv2d::kPixelBlock;
using conv2d::load_record;
using conv2d::OneByOnePlan;
using conv2d::round_up4;
using conv2d::store_record;

constexpr int64_t kSubsampleTaskBytes = 32;
// Stride-1 layers the direct product takes split into at most T tasks
// (records on the stack, so at most kDirectParts of them) of at least
// kDirectPartWork multiply-adds: with the workers polling through a forward,
// a hand-over costs a few microseconds, and a task below this measured no
// faster on four threads than on the caller alone. Pixel ranges are whole
// multiples of kDirectStep pixels (the walk's widest tile).
constexpr int kDirectParts = 64;
constexpr int64_t kDirectPartWork = 65536;
constexpr int64_t kPixelTaskBytes = 88;
constexpr int64_t kOneByOnePackTaskBytes = 40;
constexpr int64_t kOneByOneProductTaskBytes = 80;

struct Slices {
  float* panels;
  int64_t panel_stride;
  float* accumulators;
  int64_t accumulator_stride;
};

struct SubsampleTask {
  const float* input;
  float* buffer;
  int32_t H_in, W_in, first, end;
};

struct PixelTask {
  const OneByOnePlan* plan;
  const Slices* slices;
  int64_t p0;
};

struct OneByOnePackTask {
  const OneByOnePlan* plan;
  float* area;  // the pixel block's panel area
  int64_t p0;
  int32_t first, end, block;
};

struct OneByOneProductTask {
  const OneByOnePlan* plan;
  const Slices* slices;
  const float* area;
  int64_t p0;
  int32_t lo, hi, M, block;
};

struct DirectTask {
  const OneByOnePlan* plan;
  int64_t begin, end;
  int o_begin, o_end, R, A;
  const conv2d::SumTerm* sum;
  int activation;  // without a sum (direct::Activation)
};

static_assert(sizeof(SubsampleTask) <= kSubsampleTaskBytes, "subsampling record too large");
static_assert(sizeof(PixelTask) <= kPixelTaskBytes, "pixel record too large");
static_assert(sizeof(OneByOnePackTask) <= kOneByOnePackTaskBytes, "packing record too large");
static_assert(sizeof(OneByOneProductTask) <= kOneByOneProductTaskBytes, "product record too large");

void direct_task(void* argument, int) {
  const auto& t = *static_cast<const DirectTask*>(argument);
  const OneByOnePlan& p = *t.plan;
  conv2d::direct_1x1_block(p.source, p.P, t.begin, t.end, p.C_in, p.C_out, t.o_begin, t.o_end, t.R,
                           t.A, p.weights, p.bias, p.output, t.sum, t.activation);
}

void subsample_task(void* argument, int) {
  const auto t = load_record<SubsampleTask>(argument);
  conv2d::subsample(t.input, t.H_in, t.W_in, t.first, t.end, t.buffer);
}

void pixel_task(void* argument, int worker) {
  const auto t = load_record<PixelTask>(argument);
  float* panels = t.slices->panels + worker * t.slices->panel_stride;
  float* accumulator = t.slices->accumulators + worker * t.slices->accumulator_stride;
  conv2d::pack_pixels(*t.plan, t.p0, 0, t.plan->C_in, 256, panels);
  conv2d::multiply_pixels(*t.plan, t.plan->weights, 0, t.plan->C_out, 144, 256, t.p0, panels,
                          accumulator);
}

void pack_task(void* argument, int) {
  const auto t = load_record<OneByOnePackTask>(argument);
  conv2d::pack_pixels(*t.plan, t.p0, t.first, t.end, t.block, t.area);
}

void product_task(void* argument, int worker) {
  const auto t = load_record<OneByOneProductTask>(argument);
  const OneByOnePlan& p = *t.plan;
  conv2d::multiply_pixels(p, p.weights + int64_t{t.lo} * p.K_pad, t.lo, t.hi, t.M, t.block, t.p0,
                          t.area,
                          t.slices->accumulators + worker * t.slices->accumulator_stride);
}

// Stride 2: T tasks over contiguous input channel ranges (the first
// C_in mod T one channel longer), then a wait.
mvr_status subsample_on_pool(dmtl_pool* pool, int T, const float* input, int H_in, int W_in,
                             int C_in, float* buffer, char* args) {
  int first = 0;
  for (int i = 0; i < T; ++i) {
    const int end = first + C_in / T + (i < C_in % T ? 1 : 0);
    char* slot = args + kSubsampleTaskBytes * i;
    store_record(slot, SubsampleTask{input, buffer, H_in, W_in, first, end});
    if (conv2d::dynamic_add(pool, &subsample_task, slot) != MVR_SUCCESS)
      return MVR_FAILED_EXECUTION;
    first = end;
  }
  return conv2d::dynamic_wait(pool);
}

int64_t pixel_blocks(int64_t P) { return (P + 3) / kPixelBlock + 1; }

mvr_status pixel_parallel(dmtl_pool* pool, int T, OneByOnePlan& p, const float* input, int H_in,
                          int W_in, void* workspace) {
  Slices s;
  s.panel_stride = int64_t{p.K_pad} * kPixelBlock;
  s.accumulator_stride = int64_t{round_up4(p.C_out)} * kPixelBlock;
  s.panels = static_cast<float*>(workspace);
  s.accumulators = s.panels + T * s.panel_stride;
  float* buffer = s.accumulators + T * s.accumulator_stride;
  char* args = reinterpret_cast<char*>(buffer + (p.source == nullptr ? p.C_in * p.P : 0));
  if (p.source == nullptr) {
    if (subsample_on_pool(pool, T, input, H_in, W_in, p.C_in, buffer, args) != MVR_SUCCESS)
      return MVR_FAILED_EXECUTION;
    p.source = buffer;
  }
  const int64_t blocks = pixel_blocks(p.P);
  for (int64_t b = 0; b < blocks; ++b) {
    char* slot = args + kPixelTaskBytes * b;
    store_record(slot, PixelTask{&p, &s, b * kPixelBlock});
    if (conv2d::dynamic_add(pool, &pixel_task, slot) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
  }
  return conv2d::dynamic_wait(pool);
}

// Tasks of the direct product on weights in row blocks of R and depth
// blocks of A: pp ranges of pixels (whole steps) by cp ranges of output
// channels (groups of 4). Pixel ranges alone while there are at least two
// steps for each thread: every task gathers the inputs of its pixels, so
// channel ranges gather the whole input once per thread. With fewer (small
// maps, where that input is a few tens of kilobytes), channel ranges alone:
// task k then writes the k-th run of output planes, which the element
// layers after it and the depthwise layers read in the same runs on the
// same worker; mixed pixel and channel ranges left every such layer reading
// half its input from other cores. The tasks go to the lists of the static
// pool the dynamic one runs on (`crew`, when there is one), so that task k
// is worker k's in every forward: off a shared queue each went to whichever
// worker came first, and the layers after it found their parts on other
// cores (the alignment network's forward on four threads took 7% longer).
// False when one task would hold it all.
bool direct_parallel(dmtl_pool* pool, smtl_pool* crew, int T, const OneByOnePlan& p, int R, int A,
                     const conv2d::SumTerm* sum, int activation, mvr_status* status) {
  const int64_t steps = (p.P + kDirectStep - 1) / kDirectStep;
  const int64_t groups = (p.C_out + 3) / 4;
  int64_t pp = steps >= 2 * int64_t{T} ? T : 1;
  int64_t cp = std::min<int64_t>(T / pp, groups);
  const int64_t cap = std::min<int64_t>(kDirectParts, p.P * p.C_in * p.C_out / kDirectPartWork);
  while (pp * cp > cap && pp * cp > 1) (cp > 1 ? cp : pp) -= 1;
  if (pp * cp < 2) return false;
  DirectTask tasks[kDirectParts];
  *status = MVR_SUCCESS;
  int64_t n = 0;
  const bool listed = crew != nullptr && pp * cp <= smtl_thread_count(crew);
  conv2d::StaticBatch batch(crew);
  for (int64_t i = 0; i < pp && *status == MVR_SUCCESS; ++i)
    for (int64_t j = 0; j < cp; ++j, ++n) {
      const int64_t o_end = std::min<int64_t>(p.C_out, 4 * (groups * (j + 1) / cp));
      tasks[n] = DirectTask{&p,
                            steps * i / pp * kDirectStep,
                            std::min(p.P, steps * (i + 1) / pp * kDirectStep),
                            static_cast<int>(4 * (groups * j / cp)),
                            static_cast<int>(o_end),
                            R,
                            A,
                            sum,
                            activation};
      if (listed) {
        batch.add(&direct_task, &tasks[n]);
        continue;
      }
      if (conv2d::dynamic_add(pool, &direct_task, &tasks[n]) != MVR_SUCCESS) {
        *status = MVR_FAILED_EXECUTION;
        break;
      }
    }
  if (listed) {
    *status = batch.finish();
    return true;
  }
  // Tasks already handed over read the records: wait for them either way.
  if (conv2d::dynamic_wait(pool) != MVR_SUCCESS) *status = MVR_FAILED_EXECUTION;
  return true;
}

mvr_status channel_parallel(dmtl_pool* pool, int T, OneByOnePlan& p, const float* input, int H_in,
                            int W_in, void* workspace) {
  // Output side: row blocks of M, T ranges of k*M rows (the last to C_out).
  int M, parts;
  mvr_conv2d_gemm_split_rows(T, p.C_out, &M, &parts);
  const int k = parts / T;
  const int64_t A_r = std::max<int64_t>(M, round_up4(p.C_out - M * (parts - 1)));
  // Input side: depth blocks of t channels, T ranges of n*t channels.
  int n;
  const int t = mvr_conv2d_gemm_split_channels(MVR_GEMM_VARIANT_1X1S1, T, p.C_in, M, 1, &n);
  n /= T;
  const int64_t blocks = pixel_blocks(p.P);
  Slices s;
  s.panel_stride = int64_t{p.K_pad} * kPixelBlock;
  s.accumulator_stride = A_r * kPixelBlock;
  s.panels = static_cast<float*>(workspace);
  s.accumulators = s.panels + blocks * s.panel_stride;
  float* buffer = s.accumulators + T * s.accumulator_stride;
  char* args = reinterpret_cast<char*>(buffer + (p.source == nullptr ? p.C_in * p.P : 0));
  if (p.source == nullptr) {
    if (subsample_on_pool(pool, T, input, H_in, W_in, p.C_in, buffer, args) != MVR_SUCCESS)
      return MVR_FAILED_EXECUTION;
    p.source = buffer;
  }
  auto range = [T](int64_t i, int64_t length, int total, int* lo, int* hi) {
    *lo = static_cast<int>(std::min<int64_t>(i * length, total));
    *hi = i == T - 1 ? total : static_cast<int>(std::min<int64_t>((i + 1) * length, total));
  };
  int64_t task = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    float* area = s.panels + b * s.panel_stride;
    for (int i = 0; i < T; ++i) {
      int lo, hi;
      range(i, int64_t{n} * t, p.C_in, &lo, &hi);
      char* slot = args + kOneByOnePackTaskBytes * task++;
      store_record(slot, OneByOnePackTask{&p, area, b * kPixelBlock, lo, hi, t});
      if (conv2d::dynamic_add(pool, &pack_task, slot) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
    }
  }
  if (conv2d::dynamic_wait(pool) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
  task = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    const float* area = s.panels + b * s.panel_stride;
    for (int i = 0; i < T; ++i) {
      int lo, hi;
      range(i, int64_t{k} * M, p.C_out, &lo, &hi);
      char* slot = args + kOneByOneProductTaskBytes * task++;
      store_record(slot, OneByOneProductTask{&p, &s, area, b * kPixelBlock, lo, hi, M, t});
      if (conv2d::dynamic_add(pool, &product_task, slot) != MVR_SUCCESS)
        return MVR_FAILED_EXECUTION;
    }
  }
  return conv2d::dynamic_wait(pool);
}

// The direct product reads the single-thread weights, which the layout of
// a channel split (bit 0 of strategy s) is not. Besides the layers it fits
// it takes those the strategy leaves on the caller (few pixels, fewer than
// 128 channels on one side: a squeeze layer on a 13 x 13 map), whose pixels
// it can still split; when there are too few, the caller runs the packed
// walk.
bool takes_direct(int s, bool stride2, int C_in, int C_out) {
  return !stride2 && (s & 1) == 0 && (s == 0 || conv2d::direct_1x1_fits(C_in, C_out));
}

// Whether one_by_one_forward_pool runs the layer as the direct product or
// on the caller as the single-thread forward, and not as the pool's split
// of the packed walk (pixel_parallel, channel_parallel): the paths that
// write an activation as they store.
bool runs_direct(int T, int s, bool stride2, int64_t P, int C_in, int C_out) {
  return T < 2 || s == 0 || takes_direct(s, stride2, C_in, C_out) ||
         conv2d::direct_channel_split(T, P, C_in, C_out, s, stride2);
}

// source null: stride 2, the subsampled buffer is made on the pool first.
// `sum` only where conv2d::pool_sums holds, `activation` (without a sum)
// only where runs_direct does.
mvr_status one_by_one_forward_pool(dmtl_pool* pool, smtl_pool* crew,
                                   mvr_conv2d_gemm_variant_id variant, const float* input, int H_in,
                                   int W_in, int H_out, int W_out, int C_in, const float* weights,
                                   const float* bias, int C_out, void* workspace, float* output,
                                   const conv2d::SumTerm* sum = nullptr, int activation = 0) {
  const int T = dmtl_thread_count(pool);
  const int s = mvr_conv2d_gemm_strategy(variant, T, C_in, C_out, H_out, W_out);
  const bool stride2 = variant == MVR_GEMM_VARIANT_1X1S2;
  const bool direct = takes_direct(s, stride2, C_in, C_out);
  OneByOnePlan p{stride2 ? nullptr : input, int64_t{H_out} * W_out, C_in, C_out, round_up4(C_in),
                 weights, bias, output};
  mvr_status status = MVR_SUCCESS;
  if (T >= 2 && direct &&
      direct_parallel(pool, crew, T, p, conv2d::kWeightRowBlock, conv2d::kWeightDepthBlock, sum,
                      activation, &status))
    return status;
  if (conv2d::direct_channel_split(T, p.P, C_in, C_out, s, stride2)) {
    int R, A;
    mvr_conv2d_gemm_blocks(variant, T, C_in, C_out, 1, 1, &R, &A);
    if (direct_parallel(pool, crew, T, p, R, A, sum, activation, &status)) return status;
    // Too little work to split: the whole product here.
    conv2d::direct_1x1_block(input, p.P, 0, p.P, C_in, C_out, 0, C_out, R, A, weights, bias, output,
                             sum, activation);
    return MVR_SUCCESS;
  }
  if (sum != nullptr) {
    // Left to the caller, and the direct product fits it (pool_sums).
    conv2d::direct_1x1(input, p.P, C_in, C_out, weights, bias, output, sum);
    return MVR_SUCCESS;
  }
  if (T < 2 || s == 0 || direct) {
    (stride2 ? mvr_conv2d_gemm1x1s2_forward : mvr_conv2d_gemm1x1s1_forward)(
        input, H_in, W_in, C_in, weights, bias, C_out, activation, workspace, output);
    return MVR_SUCCESS;
  }
  // The splits of the packed walk write no activation: refused rather
  // than written without it.
  if (activation != 0) return MVR_NOT_SUPPORTED;
  if (s == 2) return pixel_parallel(pool, T, p, input, H_in, W_in, workspace);
  return channel_parallel(pool, T, p, input, H_in, W_in, workspace);
}

}  // namespace

extern "C" {

mvr_status mvr_conv2d_gemm1x1s1_forward_pool(dmtl_pool* pool, smtl_pool* crew, const float* input,
                                             int H_in, int W_in, int C_in, const float* weights,
                                             const float* bias, int C_out, int activation,
                                             void* workspace, float* output) {
  return one_by_one_forward_pool(pool, crew, MVR_GEMM_VARIANT_1X1S1, input, H_in, W_in, H_in, W_in,
                                 C_in, weights, bias, C_out, workspace, output, nullptr,
                                 activation);
}

mvr_status mvr_conv2d_gemm1x1s2_forward_pool(dmtl_pool* pool, smtl_pool* crew, const float* input,
                                             int H_in, int W_in, int C_in, const float* weights,
                                             const float* bias, int C_out, void* workspace,
                                             float* output) {
  return one_by_one_forward_pool(pool, crew, MVR_GEMM_VARIANT_1X1S2, input, H_in, W_in,
                                 (H_in + 1) / 2, (W_in + 1) / 2, C_in, weights, bias, C_out,
                                 workspace, output);
}

}  // extern "C"

namespace conv2d {

bool pool_activates(int T, int H, int W, int C_in, int C_out) {
  const int s = mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_1X1S1, T, C_in, C_out, H, W);
  return runs_direct(T, s, false, int64_t{H} * W, C_in, C_out);
}

// Where the strategy leaves the product to the direct product and it fits
// it, or splits the direct product's output channels.
bool pool_sums(int T, int H, int W, int C_in, int C_out) {
  const int s = mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_1X1S1, T, C_in, C_out, H, W);
  return ((s & 1) == 0 && direct_1x1_fits(C_in, C_out)) ||
         direct_channel_split(T, int64_t{H} * W, C_in, C_out, s, false);
}

mvr_status direct_1x1_pool_sum(dmtl_pool* pool, smtl_pool* crew, const float* input, int H, int W,
                               int C_in, const float* weights, const float* bias, int C_out,
                               float* output, const SumTerm* sum) {
  if (!pool_sums(dmtl_thread_count(pool), H, W, C_in, C_out)) return MVR_NOT_SUPPORTED;
  return one_by_one_forward_pool(pool, crew, MVR_GEMM_VARIANT_1X1S1, input, H, W, H, W, C_in,
                                 weights, bias, C_out, nullptr, output, sum);
}

}  // namespace conv2d
