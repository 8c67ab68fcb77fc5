// Depthwise K x K (3 or 5 at stride 1; 3, 4 or 6 at stride 2) on one
// planar channel without the 4-channel interleave: each input row is copied with its
// padding written out as zeros into a ring of a few rows just before the
// first output row that reads it, and every output row goes in vectors of
// the build's width (a last partial vector recomputed from W_out - width).
// Each output is the bias, then taps 0 to K K - 1 added with fused
// multiply-adds, the padding's zeros included, so every path agrees bit for
// bit with the packed kernels.
#pragma once

#include <cstdint>

namespace conv2d {
namespace depthwise {

// Floats of the scratch a plane needs at stride S (its ring of zero-padded
// rows, and at stride 2 one spare row).
int64_t planar_scratch_floats(int S, int H_in, int W_in, int P_h, int P_w);

// One plane of H_in x W_in floats to H_out x W_out (at least 4 wide); taps
// are the K K weights of the channel, row-major; the outputs are written as
// `activation` (direct::Activation) asks.
void planar_plane(int K, int S, int activation, const float* input, int H_in, int W_in, int P_h, int P_w,
                  const float* taps, float bias, int H_out, int W_out, float* scratch,
                  float* output);

// The same with 4-float NEON vectors (through SIMDe on x86), the reference
// the build's path is checked against.
void planar_plane_neon(int K, int S, int activation, const float* input, int H_in, int W_in, int P_h, int P_w,
                       const float* taps, float bias, int H_out, int W_out, float* scratch,
                       float* output);

// Narrow outputs leave too few whole vectors per row for the planar walk to
// beat the packed one. At stride 2 the walk also splits every padded row in
// its even and odd columns, which on a plane of a few rows costs more than
// the product: up to 16 outputs a row the packed walk took half the time
// (the detector's 32 x 18 and 16 x 10 layers of 88 channels; its networks
// and the alignment network 1-3% faster on one thread).
inline bool planar_fits(int S, int W_out) { return W_out >= (S == 1 ? 8 : 17); }

}  // namespace depthwise
}  // namespace conv2d
