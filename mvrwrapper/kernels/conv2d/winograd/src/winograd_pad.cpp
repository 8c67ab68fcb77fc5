// Padding copies of whole inputs and block gathers: zero padding, and mirror
// padding for the reflection-padded convolution.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mvr_winograd_frame.h"

namespace {

void zero(float* dst, int64_t n) {
  if (n > 0) std::memset(dst, 0, size_t(n) * sizeof(float));
}

// Mirror of coordinate v about the border of [0, n), the edge not repeated,
// within pad of it; -1 when nothing maps there.
int mirror(int v, int n, int pad) {
  int m = -1;
  if (v >= 0 && v < n) {
    m = v;
  } else if (v < 0 && v >= -pad) {
    m = -v;
  } else if (v >= n && v <= n - 1 + pad) {
    m = 2 * (n - 1) - v;
  }
  return m >= 0 && m < n ? m : -1;
}

// One destination row of the whole-input mirror copy from source row s.
void reflect_row(const float* s, int W, int left, int right, float* d) {
  for (int j = 0; j < left; ++j) {
    const int x = left - j;
    d[j] = x < W ? s[x] : 0.0f;
  }
  std::memcpy(d + left, s, size_t(W) * sizeof(float));
  for (int u = 0; u < left; ++u) {
    const int x = W - 2 - u;
    d[left + W + u] = x >= 0 ? s[x] : 0.0f;
  }
  zero(d + left + W + left, right - left);
}

}  // namespace

extern "C" {

void mvr_conv2d_zero_pad_input(const float* src, int H, int W, int C, int left, int right,
                               int top, int bottom, float* dst) {
  const int64_t Wd = int64_t(left) + W + right;
  const int64_t plane = (int64_t(top) + std::max(H, 0) + bottom) * Wd;
  for (int c = 0; c < C; ++c) {
    const float* s = src + int64_t(c) * H * W;
    float* d = dst + int64_t(c) * plane;
    zero(d, int64_t(top) * Wd);
    d += int64_t(top) * Wd;
    for (int y = 0; y < H; ++y, d += Wd) {
      zero(d, left);
      std::memcpy(d + left, s + int64_t(y) * W, size_t(std::max(W, 0)) * sizeof(float));
      zero(d + left + W, right);
    }
    zero(d, int64_t(bottom) * Wd);
  }
}

void mvr_conv2d_reflect_pad_input(const float* src, int H, int W, int C, int left, int right,
                                  int top, int bottom, float* dst) {
  const int64_t Wd = int64_t(left) + W + right;
  const int64_t plane = (int64_t(top) + H + bottom) * Wd;
  for (int c = 0; c < C; ++c) {
    const float* s = src + int64_t(c) * H * W;
    float* d = dst + int64_t(c) * plane;
    // Rows top + H + s for s < top mirror source row H - 2 - s; rows past the
    // mirrored band are zero, as is any row whose mirror lies outside.
    for (int r = 0; r < top + H + bottom; ++r, d += Wd) {
      int y = -1;
      if (r < top) {
        y = top - r;
      } else if (r < top + H) {
        y = r - top;
      } else if (r < top + H + top) {
        y = H - 2 - (r - top - H);
      }
      if (y >= 0 && y < H) {
        reflect_row(s + int64_t(y) * W, W, left, right, d);
      } else {
        zero(d, Wd);
      }
    }
  }
}

void mvr_conv2d_zero_pad_block(const float* src, int H, int W, int first, int end, int colEnd,
                               int rowEnd, int row, int col, int bs, float* dst) {
  const int bh = std::min(rowEnd - row, bs);
  const int bw = std::min(colEnd - col, bs);
  if (bh <= 0 || bw <= 0) return;
  // Columns of the block that lie inside the input.
  const int x0 = std::clamp(-col, 0, bw);
  const int x1 = std::clamp(W - col, x0, bw);
  for (int c = first; c < end; ++c) {
    const float* s = src + int64_t(c - first) * H * W;
    float* d = dst + int64_t(c - first) * bh * bw;
    for (int i = 0; i < bh; ++i, d += bw) {
      const int y = row + i;
      if (y < 0 || y >= H || x1 <= x0) {
        zero(d, bw);
        continue;
      }
      zero(d, x0);
      std::memcpy(d + x0, s + int64_t(y) * W + col + x0, size_t(x1 - x0) * sizeof(float));
      zero(d + x1, bw - x1);
    }
  }
}

void mvr_conv2d_reflect_pad_block(const float* src, int H, int W, int pad_h, int pad_w,
                                  int first, int end, int colEnd, int rowEnd, int row, int col,
                                  int bs, float* dst) {
  const int bh = std::min(rowEnd - row, bs);
  const int bw = std::min(colEnd - col, bs);
  if (bh <= 0 || bw <= 0) return;
  // Source column of every block column (-1: zero); the columns inside the
  // input, [x0, x1), are one run copied as a whole.
  int source[128];
  const int n = std::min(bw, 128);
  for (int j = 0; j < n; ++j) source[j] = mirror(col + j, W, pad_w);
  const int x0 = std::clamp(-col, 0, n);
  const int x1 = std::clamp(W - col, x0, n);
  for (int c = first; c < end; ++c) {
    const float* s = src + int64_t(c - first) * H * W;
    float* d = dst + int64_t(c - first) * bh * bw;
    for (int i = 0; i < bh; ++i, d += bw) {
      const int y = mirror(row + i, H, pad_h);
      if (y < 0) {
        zero(d, bw);
        continue;
      }
      const float* sr = s + int64_t(y) * W;
      for (int j = 0; j < x0; ++j) d[j] = source[j] < 0 ? 0.0f : sr[source[j]];
      if (x1 > x0) std::memcpy(d + x0, sr + col + x0, size_t(x1 - x0) * sizeof(float));
      for (int j = x1; j < bw; ++j) {
        const int x = j < n ? source[j] : mirror(col + j, W, pad_w);
        d[j] = x < 0 ? 0.0f : sr[x];
      }
    }
  }
}

}  // extern "C"
