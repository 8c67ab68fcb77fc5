#include "tryon/tryon_hair_grid.h"

#include <algorithm>
#include <cmath>

#include "gl/mask_placement.h"
#include "utils/segment_mask.h"

namespace dovoradad {

namespace {

// One side of the grid: the upright frame's side in mask pixels of the box,
// from one pixel to the larger of the mask's and the frame's side (finer
// than either adds nothing).
int GridSide(int upright, float scale, int mask) {
  const double n = std::round(static_cast<double>(upright) / static_cast<double>(scale));
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(std::max(mask, upright))));
}

}  // namespace

void HairGridOf(const gx_segment_entry_t& entry, int W, int H, int rotation, int frameWidth,
                int frameHeight, HairGrid& grid) {
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int r = ((rotation % 4) + 4) % 4;
  // A mask with a turn of its own (rotate 1-3: in the frame as handed in, as
  // the hair's turn-back gives it) is read as the hub keeps it, stood
  // upright: its placement and its pixels turn with it.
  const int q = entry.rotate >= 1 && entry.rotate <= 3 ? entry.rotate : 0;
  MaskPlacement upright;
  upright.offsetX = entry.offset.x, upright.offsetY = entry.offset.y;
  upright.scaleX = entry.scale.x, upright.scaleY = entry.scale.y;
  upright.width = W, upright.height = H;
  if (q != 0) UprightMaskPlacement(q, r, frameWidth, frameHeight, &upright);
  grid.width = upright.width, grid.height = upright.height, grid.placed = false;
  std::copy(kIdentity, kIdentity + 9, grid.place);
  grid.image = q == 0 && entry.p_segment ? *entry.p_segment : gx_image_t{};
  grid.pixels.clear();
  float place[9];
  std::copy(kIdentity, kIdentity + 9, place);
  // From the upright frame (an identity turn) into the mask; a whole-frame
  // placement leaves the identity exactly, and an upright mask is its own
  // grid.
  const bool placed = PlaceMaskMatrix(r, frameWidth, frameHeight, upright.offsetX, upright.offsetY,
                                      upright.scaleX, upright.scaleY, upright.width, upright.height,
                                      place) &&
                      !std::equal(place, place + 9, kIdentity);
  if (!placed && q == 0) return;
  if (placed) {
    const bool turned = r % 2 == 1;
    grid.width = GridSide(turned ? frameHeight : frameWidth, upright.scaleX, upright.width);
    grid.height = GridSide(turned ? frameWidth : frameHeight, upright.scaleY, upright.height);
    grid.placed = true;
    std::copy(place, place + 9, grid.place);
  }
  std::vector<uint8_t> scratch;
  GreyMaskView view;
  if (!GreyMaskOf(entry.p_segment, scratch, &view)) return;
  grid.pixels.assign(static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height), 0);
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      int X = x, Y = y;  // the pixel of the upright mask
      if (placed) {
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(grid.width);
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(grid.height);
        const float px = place[0] * u + place[3] * v + place[6];
        const float py = place[1] * u + place[4] * v + place[7];
        // The box's test of the shaders' placed mask: no hair outside it.
        if (!(px >= 0.0f && px <= 1.0f && py >= 0.0f && py <= 1.0f)) continue;
        X = std::min(static_cast<int>(px * static_cast<float>(upright.width)), upright.width - 1);
        Y = std::min(static_cast<int>(py * static_cast<float>(upright.height)), upright.height - 1);
      }
      int column = X, row = Y;
      UprightMaskPixel(q, X, Y, W, H, &column, &row);
      grid.pixels[static_cast<size_t>(y) * static_cast<size_t>(grid.width) + static_cast<size_t>(x)] =
          view.data[static_cast<int64_t>(row) * view.stride + column];
    }
  grid.image = gx_image_t{grid.pixels.data(), GX_PIX_FMT_GRAY8, grid.width, grid.height,
                          grid.width, 0.0};
}

}  // namespace dovoradad
