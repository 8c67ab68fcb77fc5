#include "gl/mask_placement.h"

#include <cmath>

namespace dovoradad {

void QuarterTurnMatrix(int quarterTurns, float out[9]) {
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) out[k] = kIdentity[k];
  if (quarterTurns == 0) return;
  const float theta = static_cast<float>(quarterTurns) * 1.5707964f;
  const float c = std::cos(theta), s = std::sin(theta);
  out[0] = c;
  out[1] = s;
  out[3] = -s;
  out[4] = c;
  out[6] = 0.5f + 0.5f * s - 0.5f * c;
  out[7] = 0.5f - 0.5f * c - 0.5f * s;
}

bool PlaceMaskMatrix(int rotation, int W, int H, float offsetX, float offsetY, float scaleX,
                     float scaleY, int maskWidth, int maskHeight, float turn[9]) {
  if (rotation < 0 || rotation > 3 || W <= 0 || H <= 0 || maskWidth <= 0 || maskHeight <= 0 ||
      !std::isfinite(offsetX) || !std::isfinite(offsetY) || !std::isfinite(scaleX) ||
      !std::isfinite(scaleY) || scaleX <= 0.0f || scaleY <= 0.0f)
    return false;
  const bool turned = rotation % 2 == 1;
  const float uprightW = static_cast<float>(turned ? H : W);
  const float uprightH = static_cast<float>(turned ? W : H);
  const float spanX = scaleX * static_cast<float>(maskWidth);
  const float spanY = scaleY * static_cast<float>(maskHeight);
  // Upright texture coordinates, then upright pixels, then mask
  // coordinates: uv = T * turn * f. A whole-frame mask has a = b = 1 and
  // c = d = 0, which give back every element of turn exactly.
  const float a = uprightW / spanX, b = uprightH / spanY;
  const float c = -offsetX / spanX, d = -offsetY / spanY;
  for (int col = 0; col < 3; ++col) {
    const float x = turn[3 * col], y = turn[3 * col + 1], z = turn[3 * col + 2];
    turn[3 * col] = a * x + c * z;
    turn[3 * col + 1] = b * y + d * z;
  }
  return true;
}

}  // namespace dovoradad
