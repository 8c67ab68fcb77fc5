// Depthwise K x K on blocks of eight channels held as 8-channel pixels,
// one pixel per 8-float vector (AVX2 builds only). Each padded input row of
// the block's eight planes is transposed into a ring of a few rows of
// 8-channel pixels just before the first output row that reads it; eight
// output pixels are summed in eight vectors, transposed back to eight
// planes' runs of eight and stored with the activation. Each output is the
// bias, then taps 0 to K K - 1 added with fused multiply-adds, the
// padding's zeros included: the same bits as the planar walk and the
// 4-channel blocks.
//
// The 4-channel blocks hold two pixels per 8-float vector, whose loads
// straddle pixels, and the planar walk pads and splits every row of every
// plane and leaves few whole vectors per row on a small map; eight channels
// a vector take neither cost (the palm detector's 256 x 10 x 16 layers ran
// at a third of the time).
#pragma once

#include <cstdint>

namespace conv2d {
namespace depthwise {

// Whether this build has the 8-channel walk and a layer of this shape goes
// through it (every block of the layer then holds up to eight channels).
bool c8_fits(int S, int W_out);

// Bytes of scratch one block needs (32-byte aligned inside).
int64_t c8_scratch_bytes(int K, int S, int W_out);

// `channels` (1 to 8) planes of H_in x W_in to H_out x W_out; `taps` are the
// converted 4-channel taps of the block's first four channels (the next
// four follow them when channels > 4), `bias` the block's biases.
void c8_block(int K, int S, int activation, const float* input, int H_in, int W_in, int P_h,
              int P_w, const float* taps, const float* bias, int channels, int H_out, int W_out,
              void* scratch, float* output);

}  // namespace depthwise
}  // namespace conv2d
