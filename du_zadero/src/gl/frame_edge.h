// Warps of a whole frame keep the frame's border: within kFrameEdgeBand
// pixels of an edge, the part of a move that crosses that edge fades to
// nothing at the edge (the part along it stays). A border pixel then shows
// its own row or column of the picture, never content from outside the frame
// (which a clamped texture smears, and a grid whose edge vertices moved
// leaves black), and a corner shows itself. The GPU side is
// sampleWarpedFrame of gl/lanczos_sampling.h; moved face points use
// KeepFrameEdge so that they go where their picture went. A pixel whose tap
// reaches toward the nearer edge by more than half the band fades over
// twice that reach there instead: a fade shorter than the reach still takes
// pixels from beyond the edge further in (a large face's head shrunk by the
// frame's edge drew the border line inward as streaks, the mesh's triangles
// across the edge taking their taps from outside), one of twice the reach
// stretches the strip by the edge to at most twice its size.
#pragma once

#include "du_zadero_human_action.h"

// One number for the CPU and the GLSL texts (a float literal both accept),
// and the same as text for the GLSL sources.
#define DZ_FRAME_EDGE_BAND 16.0
#define DZ_FRAME_EDGE_TEXT_OF(x) #x
#define DZ_FRAME_EDGE_TEXT(x) DZ_FRAME_EDGE_TEXT_OF(x)
#define DZ_FRAME_EDGE_BAND_GLSL DZ_FRAME_EDGE_TEXT(DZ_FRAME_EDGE_BAND)

namespace dovoradad {

constexpr float kFrameEdgeBand = static_cast<float>(DZ_FRAME_EDGE_BAND);

// Share of a move kept along one axis at coordinate c of a frame side of
// `size` pixels (pixel centres at i + 0.5): 0 on the border pixels' centres
// and beyond, 1 from kFrameEdgeBand further in.
inline float FrameEdgeKeep(float c, float size) {
  const float inside = (c < size - c ? c : size - c) - 0.5f;
  if (!(inside > 0.0f)) return 0.0f;
  return inside >= kFrameEdgeBand ? 1.0f : inside / kFrameEdgeBand;
}

// p moved to `moved` by a warp of a width x height frame, with the part of
// the move across a near edge faded out.
inline gx_pointf_t KeepFrameEdge(gx_pointf_t p, gx_pointf_t moved, int width, int height) {
  const float kx = FrameEdgeKeep(p.x, static_cast<float>(width));
  const float ky = FrameEdgeKeep(p.y, static_cast<float>(height));
  return {p.x + kx * (moved.x - p.x), p.y + ky * (moved.y - p.y)};
}

}  // namespace dovoradad
