// The 1x1 packed-product variants' per-call plan and the pixel-block steps
// their single-thread drivers and pool tasks share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "conv2d_util.h"
#include "mvr_status.h"
#include "mvr_thread_pool.h"

namespace conv2d {

constexpr int kPixelBlock = 144;
// Row and depth blocks of the single-thread converted weights.
constexpr int kWeightRowBlock = 144;
constexpr int kWeightDepthBlock = 256;
// The direct product's widest tile, in pixels: its pool ranges of pixels
// are whole multiples of it.
constexpr int64_t kDirectStep = 24;

// Too few pixel steps for T threads to split them evenly: a 12 x 12 map is
// six, and four ranges of one or two would leave the slowest a third of the
// layer.
inline bool few_steps(int T, int64_t P) {
  return (P + kDirectStep - 1) / kDirectStep < 2 * int64_t{T};
}

// A stride-1 channel split (strategy bit 0) the pool runs as the direct
// product over output channel ranges on the split's converted weights, in
// one phase and with no workspace: few pixels and at most 256 channels a
// side (a 12 x 12 map of 128). The split's two phases over output and input
// channel ranges, each with a wait, cost more there than four threads save.
inline bool direct_channel_split(int T, int64_t P, int C_in, int C_out, int s, bool stride2) {
  return T >= 2 && !stride2 && (s & 1) != 0 && few_steps(T, P) && C_in <= 256 && C_out <= 256;
}

struct OneByOnePlan {
  const float* source;  // C_in planes of P floats: the input, or its subsampled copy
  int64_t P;
  int C_in, C_out, K_pad;
  const float* weights;
  const float* bias;
  float* output;
  int activation = 0;  // the outputs written as it asks (direct::Activation)
};

// The subsampled copy of the stride-2 variant: channels [first, end) of the
// input, every second row and column.
void subsample(const float* input, int H_in, int W_in, int first, int end, float* buffer);

// Pixels of the block starting at p0 (0 when p0 lies at or beyond P).
inline int block_pixels(const OneByOnePlan& p, int64_t p0) {
  return p0 >= p.P ? 0 : static_cast<int>(std::min<int64_t>(kPixelBlock, p.P - p0));
}

// Packs channels [first, end) of the pixel block at p0 in depth blocks of
// `block` channels (a multiple of 4); `area` is the block's panel area.
void pack_pixels(const OneByOnePlan& p, int64_t p0, int first, int end, int block, float* area);

// Output channels [lo, hi) of the pixel block at p0 in row blocks of M (the
// last round_up(rest, 4)), depth blocks of `block` channels; weights points
// at channel lo's row block.
void multiply_pixels(const OneByOnePlan& p, const float* weights, int lo, int hi, int M, int block,
                     int64_t p0, const float* area, float* accumulator);

// The stride-1 product straight on the planes (conv2d_gemm_1x1_direct.cpp)
// on the single-thread converted weights, any number of row and depth
// blocks; the same bits as the packed walk. The single-thread forward takes
// it for every layer, the pool to split the pixels of a layer the strategy
// leaves on the caller where it fits (one left panel); a sum term is added
// where it fits. The _neon form is the 4-float reference.
bool direct_1x1_fits(int C_in, int C_out);
// A second term the direct product adds as it stores (the sum layer after
// the convolution folded in): each output v becomes (+0 + a) + v with the
// addend first, else (+0 + v) + a, and +0 + v past the addend's channels;
// then written as a ReLU or a PReLU with `slopes` writes it, when asked. The
// same operations in the same order as those layers', so the same bits.
struct SumTerm {
  const float* addend;  // planes of P floats
  int channels;
  bool addend_first;
  bool rectify;
  const float* slopes = nullptr;  // a PReLU's, one per output channel, or none
};
// Without a sum term, `activation` (direct::Activation) says how the
// outputs are written.
void direct_1x1(const float* input, int64_t P, int C_in, int C_out, const float* weights,
                const float* bias, float* output, const SumTerm* sum = nullptr,
                int activation = 0);
// Pixels [begin, end) of every plane only: each output's bits do not depend
// on which tile of the walk computes it, so ranges may run on any thread.
void direct_1x1_range(const float* input, int64_t P, int64_t begin, int64_t end, int C_in,
                      int C_out, const float* weights, const float* bias, float* output);
// Pixels [begin, end) of output channels [o_begin, o_end) only (o_begin a
// multiple of 4, o_end one too or C_out), for the same reason, on weights
// converted in row blocks of R and depth blocks of A channels (A a multiple
// of 4; 144 and 256 are the single-thread ones). A sum term's addend and
// slopes are indexed by absolute channel and pixel, as in direct_1x1;
// without one, `activation` says how the outputs are written.
void direct_1x1_block(const float* input, int64_t P, int64_t begin, int64_t end, int C_in,
                      int C_out, int o_begin, int o_end, int R, int A, const float* weights,
                      const float* bias, float* output, const SumTerm* sum = nullptr,
                      int activation = 0);
void direct_1x1_neon(const float* input, int64_t P, int C_in, int C_out, const float* weights,
                     const float* bias, float* output);
// Whether the stride-1 1x1 product on T threads (a pool) runs as the direct
// product, here or on the pool, and so adds a sum term as it stores; and
// that forward, on the single-thread or channel-split weights the pool's
// conversion made (MVR_NOT_SUPPORTED where pool_sums does not hold). It
// needs no workspace.
bool pool_sums(int T, int H, int W, int C_in, int C_out);
// Whether the stride-1 1x1 product on T threads (a pool) writes its outputs
// as a ReLU or a ReLU6 would when asked: where it runs as the direct
// product, or on the caller as the single-thread forward; not where the
// pool splits the packed walk by pixel blocks or channel ranges.
bool pool_activates(int T, int H, int W, int C_in, int C_out);
mvr_status direct_1x1_pool_sum(dmtl_pool* pool, smtl_pool* crew, const float* input, int H, int W,
                               int C_in, const float* weights, const float* bias, int C_out,
                               float* output, const SumTerm* sum);

}  // namespace conv2d
