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

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
