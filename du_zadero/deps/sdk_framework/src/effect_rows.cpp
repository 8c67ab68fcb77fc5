// Per-pixel effects on BGRA rows (byte 0 B, 1 G, 2 R, 3 alpha), edge rows, box
// sums and affine sampling.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ColorRowKernels.h"
#include "dz/saturate.h"

namespace {
inline uint8_t min255(int v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }
inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
}  // namespace

// Weights 38, 75 and 15 sum to 128, so the shift by 7 is an exact division and 64 rounds to
// nearest. White gives (255 * 128 + 64) >> 7 = 255, so no clamp is needed.
void bgra_gray_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 4, d += 4) {
    const uint8_t g = static_cast<uint8_t>((38 * s[2] + 75 * s[1] + 15 * s[0] + 64) >> 7);
    d[0] = d[1] = d[2] = g;
    d[3] = s[3];
  }
}

void bgra_sepia_row(uint8_t* p, int w) {
  for (int x = 0; x < w; ++x, p += 4) {
    // The row is changed in place, so all three inputs are read before the first store.
    const int b = p[0], g = p[1], r = p[2];
    // Weights sum to 120, so blue peaks at 255 * 120 >> 7 = 239 and needs no clamp; green (155)
    // and red (172) can reach 308 and 342.
    p[0] = static_cast<uint8_t>((17 * b + 68 * g + 35 * r) >> 7);
    p[1] = min255((22 * b + 88 * g + 45 * r) >> 7);
    p[2] = min255((24 * b + 98 * g + 50 * r) >> 7);
  }
}

void bgra_color_matrix_row(uint8_t* p, const int8_t* m, int w) {
  for (int x = 0; x < w; ++x, p += 4) {
    const int b = p[0], g = p[1], r = p[2], a = p[3];
    for (int c = 0; c < 3; ++c) {
      // Four signed weights per output channel, with 128 standing for 1.0: 64 halves a channel and
      // 127 turns 255 into 253. Alpha feeds the sums but is not written.
      const int8_t* k = m + 4 * c;
      p[c] = clamp255((k[0] * b + k[1] * g + k[2] * r + k[3] * a) >> 7);
    }
  }
}

void bgra_color_table_row(uint8_t* p, const uint8_t* table, int w) {
  // The table interleaves channels, entry v of channel c at 4 * v + c, so it holds 1024 bytes and
  // remaps alpha too.
  for (int x = 0; x < w; ++x, p += 4)
    for (int c = 0; c < 4; ++c) p[c] = table[4 * p[c] + c];
}

void bgra_quantize_row(uint8_t* p, int scale, int size, int offset, int w) {
  // scale is a 16-bit fraction that picks the bin. With scale 1024, size 64 and offset 32, value
  // 200 falls in bin 3 and becomes 224. The last cast only truncates, so size and offset must keep
  // results within 0..255.
  for (int x = 0; x < w; ++x, p += 4)
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<uint8_t>(((static_cast<int64_t>(p[c]) * scale) >> 16) * size + offset);
}

void bgra_shade_row(const uint8_t* s, uint8_t* d, int w, uint32_t value) {
  for (int x = 0; x < w; ++x, s += 4, d += 4)
    for (int c = 0; c < 4; ++c) {
      // The lowest byte of value scales byte 0 of the pixel, the highest scales alpha. Multiplying
      // by 257 widens 255 to 65535, and the product of two such factors fits only an unsigned
      // 32-bit value.
      const uint32_t f = (value >> (8 * c)) & 0xFF;
      d[c] = static_cast<uint8_t>((s[c] * 257u * (f * 257u)) >> 24);
    }
}

void bgra_multiply_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int w) {
  // Only one factor is widened and the result truncates, so 255 times 255 gives 254. Alpha is
  // multiplied as well.
  for (int i = 0; i < 4 * w; ++i) d[i] = static_cast<uint8_t>((a[i] * 257u * b[i]) >> 16);
}

void bgra_add_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int w) {
  for (int i = 0; i < 4 * w; ++i) d[i] = min255(a[i] + b[i]);
}

void bgra_subtract_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int w) {
  for (int i = 0; i < 4 * w; ++i) d[i] = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : 0);
}

void sobel_x_row(const uint8_t* y0, const uint8_t* y1, const uint8_t* y2, uint8_t* d, int w) {
  // Reads two bytes past each output position, so all three rows need w + 2 readable bytes. Sums
  // reach 1020, hence the saturation.
  for (int i = 0; i < w; ++i)
    d[i] = min255(std::abs((y0[i] - y0[i + 2]) + 2 * (y1[i] - y1[i + 2]) + (y2[i] - y2[i + 2])));
}

void sobel_y_row(const uint8_t* y0, const uint8_t* y1, uint8_t* d, int w) {
  // The middle row has zero weight in this kernel, so y0 and y1 are the rows above and below it.
  // These too need w + 2 bytes.
  for (int i = 0; i < w; ++i)
    d[i] = min255(
        std::abs((y0[i] - y1[i]) + 2 * (y0[i + 1] - y1[i + 1]) + (y0[i + 2] - y1[i + 2])));
}

void sobel_row(const uint8_t* sx, const uint8_t* sy, uint8_t* d, int w) {
  for (int i = 0; i < w; ++i, d += 4) {
    const uint8_t s = min255(sx[i] + sy[i]);
    d[0] = d[1] = d[2] = s;
    d[3] = 255;
  }
}

void sobel_xy_row(const uint8_t* sx, const uint8_t* sy, uint8_t* d, int w) {
  for (int i = 0; i < w; ++i, d += 4) {
    // Keeps both directions visible: sy in blue, sx in red, their saturated sum in green.
    d[0] = sy[i];
    d[1] = min255(sx[i] + sy[i]);
    d[2] = sx[i];
    d[3] = 255;
  }
}

// The front pixels are premultiplied; a colour above its alpha is kept in the
// low byte of the sum.
void bgra_blend_row(const uint8_t* f, const uint8_t* b, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, f += 4, b += 4, d += 4) {
    // Counting from 256 lets a transparent front pixel keep the background exactly (256 * b >> 8 =
    // b), while alpha 255 leaves a weight of 1, which shifts away to 0.
    const int ia = 256 - f[3];
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(f[c] + ((ia * b[c]) >> 8));
    d[3] = 255;
  }
}

void bgra_attenuate_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 4, d += 4) {
    // Both factors are widened to 16 bits, so alpha 255 leaves colours unchanged; colour 200 at
    // alpha 128 becomes 100.
    const uint32_t a = s[3] * 257u;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * 257u * a) >> 24);
    d[3] = s[3];
  }
}

void bgra_unattenuate_row(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 4, d += 4) {
    const int a = s[3];
    // Reciprocal of alpha with 16 fraction bits. Alpha 0 is special-cased to avoid the division
    // and yields black; 256 passes opaque pixels through unchanged. Alpha 128 gives 512, so colour
    // 100 becomes 200, and colour 200 would reach 400 and is capped.
    const uint32_t ia = a == 0 ? 0u : a == 1 ? 65535u : a == 255 ? 256u : 65536u / a;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = (s[c] * ia) >> 8;
      d[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    d[3] = s[3];
  }
}

void bgra_to_bayer_row(const uint8_t* s, uint8_t* d, uint32_t selector, int w) {
  // Both offsets count from the first pixel of a pair, so 4..7 in i1 selects a channel of the
  // second pixel. The upper two selector bytes are ignored.
  const int i0 = selector & 0xFF, i1 = (selector >> 8) & 0xFF;
  int x = 0;
  for (; x + 1 < w; x += 2, s += 8) {
    *d++ = s[i0];
    *d++ = s[i1];
  }
  if (x < w) *d = s[i0];
}

void bgra_shuffle_row(const uint8_t* s, uint8_t* d, const uint8_t* idx, int w) {
  for (int x = 0; x < w; ++x, s += 4, d += 4) {
    // The temporary holds all four picks before the store, so s and d may be the same row.
    uint8_t px[4];
    for (int c = 0; c < 4; ++c) px[c] = s[idx[c]];
    std::memcpy(d, px, 4);
  }
}

void bgra_interpolate_row(uint8_t* d, const uint8_t* s, int stride, int w, int f) {
  // The second row is read even when f is 0, so it must exist. f runs from 0 (first row only) to
  // 256 (second row only).
  const uint8_t* s1 = s + stride;
  for (int i = 0; i < 4 * w; ++i)
    d[i] = static_cast<uint8_t>((s[i] * (256 - f) + s1[i] * f) >> 8);
}

void half_row(const uint8_t* s, int stride, uint8_t* d, int count) {
  const uint8_t* s1 = s + stride;
  // Halves round up: 10 and 11 give 11. count is in bytes, not pixels.
  for (int i = 0; i < count; ++i) d[i] = static_cast<uint8_t>((s[i] + s1[i] + 1) >> 1);
}

void compute_cumulative_sum_row(const uint8_t* row, int32_t* cumsum, const int32_t* prev,
                                int width) {
  int32_t run[4] = {0, 0, 0, 0};
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 4; ++c) {
      // run totals this row so far; adding prev makes each cell the sum of everything above and to
      // the left, inclusive. The first row therefore needs a zeroed prev.
      run[c] += row[4 * x + c];
      cumsum[4 * x + c] = run[c] + prev[4 * x + c];
    }
}

void cumulative_sum_to_average_row(const int32_t* top, const int32_t* bottom, int box_width,
                                   int area, uint8_t* d, int count) {
  const float inv = 1.0f / static_cast<float>(area);
  for (int i = 0; i < count; ++i, top += 4, bottom += 4)
    for (int c = 0; c < 4; ++c) {
      // box_width counts int32 elements, four per pixel. Corners 900 + 100 - 300 - 300 leave 400,
      // which an area of 4 averages to 100.
      const int32_t v = bottom[box_width + c] + top[c] - bottom[c] - top[box_width + c];
      *d++ = static_cast<uint8_t>(dz::saturate_f32_to_i32(static_cast<float>(v) * inv));
    }
}

void bgra_affine_row(const uint8_t* src, int src_stride, uint8_t* d, const float* uv_dudv,
                     int width) {
  float u = uv_dudv[0], v = uv_dudv[1];
  for (int x = 0; x < width; ++x, d += 4) {
    const int cx = dz::saturate_f32_to_i32(u), cy = dz::saturate_f32_to_i32(v);
    // Copies one source pixel without blending or bounds checks, so the caller must keep every
    // stepped point inside the image. The row offset is widened before multiplying.
    std::memcpy(d, src + static_cast<ptrdiff_t>(cy) * src_stride + 4 * cx, 4);
    u += uv_dudv[2];
    v += uv_dudv[3];
  }
}
