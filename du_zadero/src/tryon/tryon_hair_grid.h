// Where the hair passes work: a grid over the whole upright frame (the frame
// turned by its rotation), as a whole-frame hair mask covers it. A hair mask
// of part of the frame is sampled into that grid through its placement, no
// hair outside its box, once as it comes in; every pass after it (the
// brightness, the filter, the erosion and its merge with the last frame's
// mask, the colour) reads the grid, so the last frame's mask stays where its
// hair was in the frame when the box moves. An upright whole-frame mask is
// its own grid. A mask with a turn of its own (its rotate) is read stood
// upright, as the mask hub keeps its texture: the grid, its placement and
// its pixels are the upright mask's.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"

namespace dovoradad {

struct HairGrid {
  // The grid's size: a whole-frame mask's own, else the frame at the
  // density the mask has inside its box.
  int width = 0;
  int height = 0;
  // False for a whole-frame mask (or a placement that cannot be used, which
  // counts as one): the mask is read as it is.
  bool placed = false;
  // Column-major: upright frame texture coordinate -> mask texture coordinate.
  float place[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The grid as a grey mask for the brightness measurement: the mask itself
  // when not placed, else `pixels` (each grid pixel the mask pixel under its
  // centre, 0 outside the box; no pixels when the mask's bytes cannot be read).
  gx_image_t image{};
  std::vector<uint8_t> pixels;
};

// The grid of the entry's W x H mask over a frameWidth x frameHeight frame
// turned by `rotation` quarter turns.
void HairGridOf(const gx_segment_entry_t& entry, int W, int H, int rotation, int frameWidth,
                int frameHeight, HairGrid& grid);

}  // namespace dovoradad
