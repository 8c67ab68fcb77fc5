// GLSL ES 1.00 text of sampleLanczos3(sampler, uv) for fragment programs that
// warp a picture: put it in front of the program's own text and set
// uTexelCount to the sampled texture's size in texels.
//
// A bilinear tap between texels averages them: half a pixel off, it takes
// two thirds of a face's finest texture (skin, lashes) away, and a warp moves
// most pixels by fractions of a pixel. The Lanczos kernel (three lobes,
// 6 x 6 texels, weights normalised, taps kept inside the texture whatever
// its wrap mode) keeps that detail and is exact on texel centres, so pixels
// the warp leaves in place stay as they were.
//
// sampleWarpedFrame(sampler, uv) is the tap of a warp drawn over the frame
// it samples (the viewport is the frame, uTexelCount its size): near an edge
// it takes the pixel from closer to its own place across that edge, as
// gl/frame_edge.h says, so the frame's border keeps its pixels.
#pragma once

namespace dovoradad {

extern const char kLanczos3SamplingGlsl[];

}  // namespace dovoradad
