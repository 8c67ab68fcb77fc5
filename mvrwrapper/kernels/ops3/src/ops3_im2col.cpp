/*
 * Unfolds image planes into rows of kernel taps, and folds such rows back into an image by
 * summing. Rows are ordered by channel, then kernel y, then kernel x, and both directions walk
 * them with a single advancing pointer, so the loop nesting defines the data layout. The range of
 * positions whose tap falls inside the image is worked out before the inner loops, which therefore
 * need no bounds test per element.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mvr_op3_im2col.h"

namespace {

// Ceiling of a / b for b > 0 and any sign of a.
inline long ceil_div(long a, long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Output range [lo, hi) whose tap at offset `tap` lands inside [0, in).
inline void valid_range(int pad, int tap, int stride, int in, int out, int* lo, int* hi) {
  // Position o reads input o * stride - pad + tap, and solving that for 0 and for `in` gives the
  // two bounds. With pad 1, tap 0, stride 2, in 5 and out 3, the range is [1, 3): position 0 would
  // read -1, while 1 and 2 read 1 and 3.
  const long l = std::min(static_cast<long>(out),
                          std::max(0L, ceil_div(static_cast<long>(pad) - tap, stride)));
  // Raising the end to at least l makes an empty range come out as lo == hi; a negative end would
  // put the caller's trailing fill before its row.
  const long h = std::max(l, std::min(static_cast<long>(out),
                                      ceil_div(static_cast<long>(pad) + in - tap, stride)));
  *lo = static_cast<int>(l);
  *hi = static_cast<int>(h);
}

}  // namespace

extern "C" {

void mvr_im2col_1x1s2_f32(const float* image, int channels, int height, int width, int out_h,
                          int out_w, float* columns) {
  // Counts the even source rows: height 5 gives 3, for rows 0, 2 and 4, so 2 * j stays below
  // height. Output rows beyond that are zero-filled.
  const int rows_valid = std::min((height + 1) / 2, out_h);
  const int cols_valid = std::min((width + 1) / 2, out_w);
  const size_t plane_out = static_cast<size_t>(out_h) * out_w;
  for (int c = 0; c < channels; ++c) {
    const float* src = image + static_cast<size_t>(c) * height * width;
    float* dst = columns + c * plane_out;
    for (int j = 0; j < out_h; ++j) {
      float* d = dst + static_cast<size_t>(j) * out_w;
      if (j >= rows_valid) {
        std::memset(d, 0, sizeof(float) * out_w);
        continue;
      }
      const float* s = src + static_cast<size_t>(2 * j) * width;
      for (int k = 0; k < cols_valid; ++k) d[k] = s[2 * k];
      for (int k = cols_valid; k < out_w; ++k) d[k] = 0.0f;
    }
  }
}

void mvr_im2col_f32(const float* image, int channels, int height, int width, int kernel_h,
                    int kernel_w, int pad_h, int pad_w, int sh, int sw, int dh, int dw, int out_h,
                    int out_w, float* columns) {
  // No column to write (the buffer for none may be null).
  if (out_h <= 0 || out_w <= 0 || channels <= 0 || kernel_h <= 0 || kernel_w <= 0) return;
  // Dilation is not part of the test because a 1x1 kernel has only the tap at offset 0.
  if (pad_h == 0 && pad_w == 0 && kernel_h == 1 && kernel_w == 1 && sh == 2 && sw == 2) {
    mvr_im2col_1x1s2_f32(image, channels, height, width, out_h, out_w, columns);
    return;
  }
  const size_t plane_out = static_cast<size_t>(out_h) * out_w;
  float* row = columns;
  for (int c = 0; c < channels; ++c) {
    const float* src = image + static_cast<size_t>(c) * height * width;
    for (int ky = 0; ky < kernel_h; ++ky) {
      int oh_lo, oh_hi;
      valid_range(pad_h, ky * dh, sh, height, out_h, &oh_lo, &oh_hi);
      for (int kx = 0; kx < kernel_w; ++kx, row += plane_out) {
        int ow_lo, ow_hi;
        valid_range(pad_w, kx * dw, sw, width, out_w, &ow_lo, &ow_hi);
        // This fill, the per-row edge loops and the fill after them cover whatever the copy skips,
        // so the caller need not clear the buffer.
        std::memset(row, 0, sizeof(float) * static_cast<size_t>(oh_lo) * out_w);
        for (int oh = oh_lo; oh < oh_hi; ++oh) {
          float* d = row + static_cast<size_t>(oh) * out_w;
          // The horizontal offset can be negative while the tap lies in the left padding, which is
          // why signed arithmetic is used; reads start at ow_lo, where the index is back inside
          // the row.
          const float* s = src + static_cast<ptrdiff_t>(oh * sh - pad_h + ky * dh) * width +
                           (kx * dw - pad_w);
          for (int ow = 0; ow < ow_lo; ++ow) d[ow] = 0.0f;
          for (int ow = ow_lo; ow < ow_hi; ++ow) d[ow] = s[static_cast<ptrdiff_t>(ow) * sw];
          for (int ow = ow_hi; ow < out_w; ++ow) d[ow] = 0.0f;
        }
        std::memset(row + static_cast<size_t>(oh_hi) * out_w, 0,
                    sizeof(float) * static_cast<size_t>(out_h - oh_hi) * out_w);
      }
    }
  }
}

// Here out_h and out_w are the image size and in_h and in_w the grid of kernel positions, so they
// are passed to valid_range in swapped roles.
void mvr_col2im_f32(const float* columns, int channels, int out_h, int out_w, int kernel_h,
                    int kernel_w, int pad_h, int pad_w, int sh, int sw, int in_h, int in_w,
                    float* image) {
  const size_t plane = static_cast<size_t>(out_h) * out_w;
  // The loops below only add, so the image has to start from zero.
  std::memset(image, 0, sizeof(float) * plane * static_cast<size_t>(channels));
  const size_t col_plane = static_cast<size_t>(in_h) * in_w;
  const float* row = columns;
  // One column row at a time, so every image element receives its terms in
  // increasing row order whatever the stride.
  for (int c = 0; c < channels; ++c) {
    float* dst = image + static_cast<size_t>(c) * plane;
    for (int ky = 0; ky < kernel_h; ++ky) {
      int y_lo, y_hi;
      valid_range(pad_h, ky, sh, out_h, in_h, &y_lo, &y_hi);
      for (int kx = 0; kx < kernel_w; ++kx, row += col_plane) {
        int x_lo, x_hi;
        valid_range(pad_w, kx, sw, out_w, in_w, &x_lo, &x_hi);
        for (int y = y_lo; y < y_hi; ++y) {
          const float* s = row + static_cast<size_t>(y) * in_w;
          float* d = dst + static_cast<ptrdiff_t>(y * sh - pad_h + ky) * out_w + (kx - pad_w);
          // Overlapping kernels sum: with kernel width 2, stride 1, no padding and in_w 2, image
          // column 1 receives tap 0 of position 1 and then tap 1 of position 0. Terms that fall in
          // the padding are dropped.
          for (int x = x_lo; x < x_hi; ++x) d[static_cast<ptrdiff_t>(x) * sw] += s[x];
        }
      }
    }
  }
}

}  // extern "C"
