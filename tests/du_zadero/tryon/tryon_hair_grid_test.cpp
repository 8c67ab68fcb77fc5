// The grid a hair mask of part of the frame is sampled into: each grid pixel
// the mask pixel under its centre, nothing outside the box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tryon/tryon_hair_grid.h"

namespace {

using dovoradad::HairGrid;
using dovoradad::HairGridOf;

// An 8 x 6 mask on a 48 x 36 frame, upright and turned a quarter: a box
// half a mask pixel off the grid's steps (grid pixel centres fall on its far
// edges) and boxes a quarter off (every centre well inside a mask pixel).
TEST(HairGrid, EachGridPixelIsTheMaskPixelUnderItsCentre) {
  constexpr int W = 48, H = 36, w = 8, h = 6;
  std::vector<uint8_t> pixels(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[y * w + x] = static_cast<uint8_t>(10 + x + 10 * y);
  gx_image_t mask{pixels.data(), GX_PIX_FMT_GRAY8, w, h, w, 0.0};
  struct Case {
    int rotation;
    float ox, oy, sx, sy;
  } cases[] = {{0, 1.5f, 1.5f, 3, 3}, {0, 0.75f, 0.5f, 3, 2}, {1, 0.75f, 0.5f, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation << " at " << c.ox << "," << c.oy
                                      << " scale " << c.sx << "x" << c.sy);
    gx_segment_entry_t entry{};
    entry.p_segment = &mask;
    entry.offset = {c.ox, c.oy};
    entry.scale = {c.sx, c.sy};
    HairGrid grid;
    HairGridOf(entry, w, h, c.rotation, W, H, grid);
    const int uprightW = c.rotation % 2 ? H : W, uprightH = c.rotation % 2 ? W : H;
    ASSERT_TRUE(grid.placed);
    ASSERT_EQ(grid.width, static_cast<int>(uprightW / c.sx));
    ASSERT_EQ(grid.height, static_cast<int>(uprightH / c.sy));
    ASSERT_EQ(grid.pixels.size(), static_cast<size_t>(grid.width * grid.height));
    for (int gy = 0; gy < grid.height; ++gy)
      for (int gx = 0; gx < grid.width; ++gx) {
        // The centre in mask pixels. Where it falls on a pixel's side
        // either pixel may hold it, on the box's side the box may hold or
        // leave it; past the box there is no hair.
        const double mx = (c.sx * (gx + 0.5) - c.ox) / c.sx, my = (c.sy * (gy + 0.5) - c.oy) / c.sy;
        const uint8_t got = grid.pixels[gy * grid.width + gx];
        bool fits = false;
        for (double ex : {-1e-4, 1e-4})
          for (double ey : {-1e-4, 1e-4}) {
            const int x = static_cast<int>(std::floor(mx + ex)), y = static_cast<int>(std::floor(my + ey));
            const bool inside = x >= 0 && y >= 0 && x < w && y < h;
            fits = fits || got == (inside ? pixels[y * w + x] : 0);
          }
        EXPECT_TRUE(fits) << gx << "," << gy << " holds " << int(got) << " for mask point " << mx << "," << my;
      }
  }
}

}  // namespace
