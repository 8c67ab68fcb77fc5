// The walk shared by every micro-kernel flavour: row groups of 8 (then one of
// 4) outer, column tiles of 12 (then one of 8 or 4) inner, with the slot, A and
// B pointers advancing exactly as the packed layouts lay the tiles out. A tile
// flavour only decides how one h x w tile is multiplied.
#pragma once

namespace mvr_gemm_detail {

// Tile<H, W>::run(a, b, slot, depth) adds the depth products of one h x w tile.
template <template <int, int> class Tile, int H>
inline void walk_row_group(const float* a, const float* b, float*& slot, int columns, int depth) {
  int j = 0;
  for (; j + 12 <= columns; j += 12) {
    Tile<H, 12>::run(a, b, slot, depth);
    slot += H * 12;
    b += 12 * depth;
  }
  const int rest = columns - j;
  if (rest == 8) {
    Tile<H, 8>::run(a, b, slot, depth);
    slot += H * 8;
  } else if (rest == 4) {
    Tile<H, 4>::run(a, b, slot, depth);
    slot += H * 4;
  }
}

template <template <int, int> class Tile>
inline void walk(const float* a, const float* b, float* slot, int rows, int columns, int depth) {
  int i = 0;
  for (; i + 8 <= rows; i += 8) {
    walk_row_group<Tile, 8>(a, b, slot, columns, depth);
    a += 8 * depth;
  }
  if (rows - i == 4) walk_row_group<Tile, 4>(a, b, slot, columns, depth);
}

// Walks of the NEON reference and of the host's native tiles (the latter is the
// NEON walk itself when the host has no native flavour).
void walk_neon(const float* a, const float* b, float* slot, int rows, int columns, int depth);
void walk_native(const float* a, const float* b, float* slot, int rows, int columns, int depth);

}  // namespace mvr_gemm_detail
