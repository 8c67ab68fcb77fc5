/*
 * Places a mask over a frame: as a matrix for texture coordinates, and as offsets, scales and
 * pixels turned upright. PlaceMaskMatrix extends a column-major 3 x 3 matrix in place, such as the
 * one QuarterTurnMatrix writes. UprightMaskPlacement and UprightGreyMask apply the same turn q to
 * a mask's placement and to its pixels, so both need the same q.
 */
#include "gl/mask_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace dovoradad {

// Turns about the centre (0.5, 0.5), which the last column keeps in place. One turn sends (x, y)
// to (1 - y, x), up to float rounding.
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
  // NaN passes a "<= 0" test, hence the separate finite tests. Refusal comes before the first
  // write, so turn is unchanged.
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
  // For an upright width of 720, a mask 180 wide at scale 2 and offsetX 180 spans 360, so a = 2
  // and c = -0.5: u 0.25 maps to 0 and u 0.75 to 1.
  const float c = -offsetX / spanX, d = -offsetY / spanY;
  for (int col = 0; col < 3; ++col) {
    const float x = turn[3 * col], y = turn[3 * col + 1], z = turn[3 * col + 2];
    turn[3 * col] = a * x + c * z;
    turn[3 * col + 1] = b * y + d * z;
  }
  return true;
}

bool UsableMaskPlacement(float offsetX, float offsetY, float scaleX, float scaleY, int rotate) {
  return std::isfinite(offsetX) && std::isfinite(offsetY) && std::isfinite(scaleX) &&
         std::isfinite(scaleY) && scaleX > 0.0f && scaleY > 0.0f && rotate >= 0 && rotate <= 3;
}

bool UprightMaskPlacement(int q, int rotation, int W, int H, MaskPlacement* placement) {
  if (q < 1 || q > 3) return false;
  MaskPlacement& p = *placement;
  // The frame the mask lies in, a x b.
  const bool odd = std::abs(rotation - q) % 2 == 1;
  const float a = static_cast<float>(odd ? H : W), b = static_cast<float>(odd ? W : H);
  float minX = static_cast<float>(rotation % 2 == 1 ? H : W);
  float minY = static_cast<float>(rotation % 2 == 1 ? W : H);
  const float corners[4][2] = {{0, 0},
                               {0, static_cast<float>(p.height)},
                               {static_cast<float>(p.width), 0},
                               {static_cast<float>(p.width), static_cast<float>(p.height)}};
  // The smallest turned corner becomes the offset, capped at the upright frame's sides. With q = 1
  // and b = 720, a 100 x 50 mask at scale 2 and offset (10, 20) covers mx 600 to 700 and my 10 to
  // 210, giving offset (600, 10).
  for (const auto& c : corners) {
    const float x = c[0] * p.scaleX + p.offsetX, y = c[1] * p.scaleY + p.offsetY;
    float mx = y, my = a - x;  // q == 3
    if (q == 1) mx = b - y, my = x;
    if (q == 2) mx = a - x, my = b - y;
    minX = std::min(minX, mx);
    minY = std::min(minY, my);
  }
  p.offsetX = minX;
  p.offsetY = minY;
  // A quarter turn lays the mask's rows along the upright frame's columns:
  // its sides and the frame pixels per mask pixel trade places together.
  if (q % 2 == 1) {
    std::swap(p.width, p.height);
    std::swap(p.scaleX, p.scaleY);
  }
  return true;
}

void UprightMaskPixel(int q, int X, int Y, int width, int height, int* x, int* y) {
  *x = X, *y = Y;
  // Here width and height are those of the unturned mask. In a 4 x 3 mask, q = 1 takes upright
  // pixel (0, 0) from (0, 2).
  if (q == 1) *x = Y, *y = height - 1 - X;
  if (q == 2) *x = width - 1 - X, *y = height - 1 - Y;
  if (q == 3) *x = width - 1 - Y, *y = X;
}

// A turned result points into packed, which must outlive it and not be resized meanwhile. The
// mask's own data must not lie in packed, because the resize comes before the pixels are read.
GreyMaskView UprightGreyMask(int q, const GreyMaskView& mask, std::vector<uint8_t>& packed) {
  if (q < 1 || q > 3) return mask;
  GreyMaskView upright;
  upright.width = q % 2 == 1 ? mask.height : mask.width;
  upright.height = q % 2 == 1 ? mask.width : mask.height;
  upright.stride = upright.width;
  packed.resize(static_cast<size_t>(upright.width) * static_cast<size_t>(upright.height));
  for (int Y = 0; Y < upright.height; ++Y)
    for (int X = 0; X < upright.width; ++X) {
      int x = 0, y = 0;
      UprightMaskPixel(q, X, Y, mask.width, mask.height, &x, &y);
      packed[static_cast<size_t>(Y) * static_cast<size_t>(upright.width) + static_cast<size_t>(X)] =
          mask.data[static_cast<size_t>(y) * static_cast<size_t>(mask.stride) + static_cast<size_t>(x)];
    }
  upright.data = packed.data();
  return upright;
}

}  // namespace dovoradad
