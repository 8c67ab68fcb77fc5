// Where a placed mask texture is read for a frame texture coordinate. A mask
// may cover only part of the frame: mask pixel (u, v) lies at frame point
// (offsetX + u * scaleX, offsetY + v * scaleY) of the upright frame. The
// shaders that read one take the matrix below and read "no mask" where it
// leads outside [0, 1], so the mask acts inside its box only.
#pragma once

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

}  // namespace dovoradad
