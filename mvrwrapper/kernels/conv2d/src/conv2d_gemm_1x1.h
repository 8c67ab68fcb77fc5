// The 1x1 packed-product variants' per-call plan and the pixel-block steps
// their single-thread drivers and pool tasks share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "conv2d_util.h"

namespace conv2d {

constexpr int kPixelBlock = 144;

struct OneByOnePlan {
  const float* source;  // C_in planes of P floats: the input, or its subsampled copy
  int64_t P;
  int C_in, C_out, K_pad;
  const float* weights;
  const float* bias;
  float* output;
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
// it for the layers it fits (one left panel), the pool also to split the
// pixels of a layer the strategy leaves on the caller. The _neon form is
// the 4-float reference.
bool direct_1x1_fits(int C_in, int C_out);
void direct_1x1(const float* input, int64_t P, int C_in, int C_out, const float* weights,
                const float* bias, float* output);
// Pixels [begin, end) of every plane only: each output's bits do not depend
// on which tile of the walk computes it, so ranges may run on any thread.
void direct_1x1_range(const float* input, int64_t P, int64_t begin, int64_t end, int C_in,
                      int C_out, const float* weights, const float* bias, float* output);
void direct_1x1_neon(const float* input, int64_t P, int C_in, int C_out, const float* weights,
                     const float* bias, float* output);

}  // namespace conv2d
