// The ribbon of the sticker-flow edge: the longest outer outline of the
// figure image, sampled every sixth point and widened outward into a
// triangle strip whose texture repeats every five segments.
#pragma once

#include <cstdint>
#include <vector>

namespace dovoradad {
namespace ar {
namespace effect {

struct EdgeRibbon {
  std::vector<float> positions;  // clip space, two floats a vertex
  std::vector<float> coords;     // texture coordinates, two floats a vertex
};

// mask: one byte a pixel, width x height, rowStride bytes a row; the figure
// is where the byte is 128 or more. widthPixels: the ribbon width in mask
// pixels; clockwise runs the texture with u falling. An empty ribbon when
// the image holds no outline of at least two points.
EdgeRibbon BuildEdgeRibbon(const uint8_t* mask, int width, int height, int rowStride,
                           int widthPixels, bool clockwise);

// Where a figure image lies in the upright frame (frameWidth x frameHeight):
// its top-left corner at frame point (offsetX, offsetY), scaleX x scaleY
// frame pixels an image pixel.
struct RibbonPlacement {
  float offsetX = 0.0f, offsetY = 0.0f;
  float scaleX = 0.0f, scaleY = 0.0f;
  int frameWidth = 0, frameHeight = 0;
};

// The largest side of the grid a placed image is traced on.
constexpr int kMaxRibbonGrid = 4096;

// The ribbon of a figure image that may cover only part of the frame, with
// no figure outside its box. The background's outline runs along the
// frame's edges, so the image is traced on its own grid carried on with
// background pixels to the frame's edges (a gap of under half an image
// pixel needs none), and the ribbon is placed over the upright frame. A
// placement without a positive, finite scale or a frame leaves the image
// over the whole frame, as BuildEdgeRibbon has it. An empty ribbon when the
// grid would need a side above kMaxRibbonGrid.
EdgeRibbon BuildPlacedEdgeRibbon(const uint8_t* mask, int width, int height, int rowStride,
                                 int widthPixels, bool clockwise,
                                 const RibbonPlacement& placement);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
