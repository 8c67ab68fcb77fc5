// The tile walk over the padded input (tiles of at most 12 x 12 output
// pixels, consecutive tiles overlapping by the kernel extent minus the
// stride) and the zero-padded copy of one tile's input.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "conv2d_util.h"
#include "mvr_conv2d_internal.h"

extern "C" {

// Counts by running the lister's walk with the same dilated kernel extents, so the result is the
// number of entries mvr_conv2d_gemm_list_tiles writes for the same ranges and tile sides. A 3 x 3
// kernel at stride 1 with C_t = 14 over padded columns 0 to 26 gives tiles at 0 and 12, two to a
// row.
int mvr_conv2d_gemm_count_tiles(int H_in, int W_in, int x_first, int x_limit, int y_first,
                                int y_limit, int R_t, int C_t, int K_h, int K_w, int S_h, int S_w,
                                int D_h, int D_w) {
  (void)H_in;
  (void)W_in;
  int n = 0;
  // The output width only moves output origins, which are not counted.
  conv2d::walk_tiles(x_first, x_limit, y_first, y_limit, 1, R_t, C_t, D_h * (K_h - 1) + 1,
                     D_w * (K_w - 1) + 1, S_h, S_w, [&](int, int, int, int, int, int) { ++n; });
  return n;
}

void mvr_conv2d_gemm_list_tiles(int x_first, int x_limit, int y_first, int y_limit, int W_out,
                                int R_t, int C_t, int K_h, int K_w, int S_h, int S_w, int D_h,
                                int D_w, void* list) {
  char* at = static_cast<char*>(list);
  conv2d::walk_tiles(x_first, x_limit, y_first, y_limit, W_out, R_t, C_t, D_h * (K_h - 1) + 1,
                     D_w * (K_w - 1) + 1, S_h, S_w,
                     [&](int y0, int x0, int oy0, int ox0, int r, int c) {
                       const mvr_conv2d_tile_entry e{y0, x0, oy0, ox0, r, c, {0, 0}};
                       // The slot words belong to the caller: leave them alone.
                       std::memcpy(at, &e, offsetof(mvr_conv2d_tile_entry, slot));
                       at += sizeof(mvr_conv2d_tile_entry);
                     });
}

// `input` and `destination` must already point at the plane of channel `first`: the channel range
// only sets how many planes are copied. Each plane is written as r x c floats without gaps.
void mvr_conv2d_gemm_copy_padded_tile(const float* input, int H_in, int W_in, int first, int end,
                                      int x_limit, int y_limit, int y0, int x0, int K_h, int K_w,
                                      int S_h, int S_w, int D_h, int D_w, float* destination) {
  if (first >= end) return;
  // Twelve outputs span 11 strides plus the dilated extent: 14 rows for a 3 x 3 kernel at stride
  // 1, 25 at stride 2. The walk must be given the same sides, or r and c differ from the listed
  // tile's.
  const int R_t = 11 * S_h + D_h * (K_h - 1) + 1;
  const int C_t = 11 * S_w + D_w * (K_w - 1) + 1;
  const int r = std::min(y_limit - y0, R_t);
  const int c = std::min(x_limit - x0, C_t);
  // The tile's rows that exist in the input. With y0 = -1, r = 14 and H_in = 10 these are rows 0
  // to 9, leaving one zero row above and three below.
  const int y_lo = std::max(y0, 0), y_hi = std::min(y0 + r, H_in);
  const int x_lo = std::max(x0, 0), x_hi = std::min(x0 + c, W_in);
  const int64_t plane = int64_t{H_in} * W_in;
  const size_t tile_floats = size_t(r) * c;
  for (int ch = first; ch < end; ++ch, input += plane, destination += tile_floats) {
    // A tile wholly in the padding must stop here: the spans below could be negative and turn into
    // huge byte counts.
    if (y_lo >= y_hi || x_lo >= x_hi) {
      std::memset(destination, 0, sizeof(float) * tile_floats);
      continue;
    }
    float* d = destination;
    const int top = y_lo - y0;
    std::memset(d, 0, sizeof(float) * size_t(top) * c);
    d += size_t(top) * c;
    const int left = x_lo - x0, width = x_hi - x_lo, right = c - left - width;
    for (int y = y_lo; y < y_hi; ++y, d += c) {
      std::memset(d, 0, sizeof(float) * left);
      std::memcpy(d + left, input + int64_t{y} * W_in + x_lo, sizeof(float) * width);
      std::memset(d + left + width, 0, sizeof(float) * right);
    }
    std::memset(d, 0, sizeof(float) * size_t(r - (y_hi - y0)) * c);
  }
}

}  // extern "C"
