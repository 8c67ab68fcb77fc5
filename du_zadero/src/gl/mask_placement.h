// Where a placed mask texture is read for a frame texture coordinate. A mask
// may cover only part of the frame: mask pixel (u, v) lies at frame point
// (offsetX + u * scaleX, offsetY + v * scaleY) of the upright frame. The
// shaders that read one take the matrix below and read "no mask" where it
// leads outside [0, 1], so the mask acts inside its box only.
#pragma once

#include <cstdint>
#include <vector>

#include "utils/segment_mask.h"

namespace dovoradad {

// Column-major rotation of texture coordinates by quarterTurns * pi/2 about
// (0.5, 0.5); identity for 0.
void QuarterTurnMatrix(int quarterTurns, float out[9]);

// turn holds the column-major matrix that takes a frame texture coordinate
// into the upright frame (the frame turned by `rotation` quarter turns, W x H
// before turning); on return it goes on to the texture coordinate of the
// mask placed there. A whole-frame placement (offset 0, scale = frame / mask
// size) leaves it as it was. False, and turn unchanged, for a placement that
// cannot be used.
bool PlaceMaskMatrix(int rotation, int W, int H, float offsetX, float offsetY, float scaleX,
                     float scaleY, int maskWidth, int maskHeight, float turn[9]);

// Whether a mask can be placed: finite offsets, finite positive scales and
// its own turn a gx_rotate_type (0 to 3).
bool UsableMaskPlacement(float offsetX, float offsetY, float scaleX, float scaleY, int rotate);

// A mask's place: frame position of its top-left corner, frame pixels per
// mask pixel, its size in mask pixels.
struct MaskPlacement {
  float offsetX = 0.0f, offsetY = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  int width = 0, height = 0;
};

// A mask with a quarter turn of its own (its rotate q, 1 to 3) lies in the
// frame that q turns stand upright: the frame as handed in (W x H) turned
// by rotation - q. On return it is the same mask turned upright, placed in
// the upright frame: its box's corners carried there, its sides and its
// frame pixels per mask pixel traded by an odd q. False, and the placement
// unchanged, for q outside 1 to 3.
bool UprightMaskPlacement(int q, int rotation, int W, int H, MaskPlacement* placement);

// The pixel (x, y) of a mask of width x height pixels with its own turn q
// that shows at (X, Y) of the mask turned upright (q outside 1 to 3: the
// same pixel).
void UprightMaskPixel(int q, int X, int Y, int width, int height, int* x, int* y);

// A grey mask with its own turn q (1 to 3) stood upright, its rows packed
// into `packed`; q outside 1 to 3 gives the mask as it is.
GreyMaskView UprightGreyMask(int q, const GreyMaskView& mask, std::vector<uint8_t>& packed);

}  // namespace dovoradad
