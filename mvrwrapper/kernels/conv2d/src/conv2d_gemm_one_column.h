// Packed products of tiles with a single output pixel.
#pragma once

#include "mvr_sgemm_packed.h"

namespace conv2d {

// result += left x right (mvr_sgemm_packed_microkernel's panels, M rows,
// depth K) for a right panel 4 floats wide whose columns after the first
// are padding: the first column only, with the same bits; the padding
// columns keep what they held.
void packed_one_column(int M, int K, const float* left, const float* right, float* result);

// The product of a tile of `pixels` real columns in a `width`-wide panel.
inline void packed_product(int M, int width, int pixels, int K, const float* left,
                           const float* right, float* result) {
  if (pixels == 1 && width == 4) {
    packed_one_column(M, K, left, right, result);
  } else {
    mvr_sgemm_packed_microkernel(M, width, K, left, right, result);
  }
}

}  // namespace conv2d
