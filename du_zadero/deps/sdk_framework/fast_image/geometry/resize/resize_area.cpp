// Area resize: each destination pixel of a shrinking image is the mean of the
// source area it covers. Whole factors take a block mean; other factors the
// weight tables; growing images the two-tap row engines with area-mode
// coordinates. Byte results truncate (no rounding).
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "dz/avx2_pixels.h"
#include "resize_common.h"
#include "resize_tables.h"

using namespace velrix;
using namespace velrix::resize;

// Splits the source axis into dst_size cells of length scale and lists, per cell, the source
// pixels it touches with their share of the cell. Indices are premultiplied by cn. For 5 to 2
// (scale 2.5), cell 0 takes pixels 0, 1, 2 with weights 0.4, 0.4, 0.2, and cell 1 takes pixels 2,
// 3, 4 with 0.2, 0.4, 0.4. Entries come out in ascending destination order, which decimate relies
// on.
int velrix_area_table(int src_size, int dst_size, int cn, AreaDecimationEntry* table,
                      double scale) {
  int count = 0;
  const double S = src_size;
  for (int dx = 0; dx < dst_size; ++dx) {
    const double f1 = dx * scale, f2 = f1 + scale;
    // The last cell is shortened if rounding pushes its end past the source, so its weights are
    // still divided by the length really covered.
    const double cell = std::min(scale, S - f1);
    double s1 = std::ceil(f1), s2 = std::floor(f2);
    // Capping at the last pixel keeps every index inside the source. In the 5 to 2 case f2 = 5 is
    // lowered to 4, so pixel 4 is added by the right-edge branch instead of the loop.
    s2 = std::min(s2, S - 1);
    s1 = std::min(s1, s2);
    const int32_t di = dx * cn;
    // The left partial pixel is the one before s1. Overlaps up to 0.001 of a pixel are dropped, so
    // rounding noise at a boundary does not create an extra entry.
    if (s1 - f1 > 1e-3)
      table[count++] = {di, (static_cast<int32_t>(s1) - 1) * cn, static_cast<float>((s1 - f1) / cell)};
    for (int s = static_cast<int>(s1); s < static_cast<int>(s2); ++s)
      table[count++] = {di, s * cn, static_cast<float>(1.0 / cell)};
    // Because s2 was capped, this remainder can be a full pixel; the limits keep its share to at
    // most one pixel and at most the whole cell.
    if (f2 - s2 > 1e-3)
      table[count++] = {di, static_cast<int32_t>(s2) * cn,
                        static_cast<float>(std::min(std::min(f2 - s2, 1.0), cell) / cell)};
  }
  return count;
}

namespace {

// The unused pointer only selects the overload by element type. Bytes are limited to 0..255 and
// then truncated, so 127.9 gives 127.
inline uint8_t area_out(float v, uint8_t*) { return v <= 0.0f ? 0 : static_cast<uint8_t>(std::min(v, 255.0f)); }
inline float area_out(float v, float*) { return v; }

template <class T>
void write_row(const float* sum, T* d, int n) {
  for (int e = 0; e < n; ++e) d[e] = area_out(sum[e], d);
}

#if DZ_AVX2
// 4 x 4 byte blocks of one- and four-channel images, 32 destination bytes per
// step. The sum of 16 bytes is an integer below 2^24, so the float sum of the
// reference is exact and a sixteenth of it (a power of two) truncates like
// the integer sum shifted right by 4; here the sums come from byte-pair
// multiply-adds over a shuffle that puts each block's bytes of one channel
// side by side. Returns the first element left to the reference loop.
int block4_row_avx2(const uint8_t* s, int sstep, uint8_t* d, int n, int cn) {
  // Other channel counts return 0, which leaves the whole row to the scalar loop.
  if (cn != 1 && cn != 4) return 0;
  // The byte shuffle works within each 128-bit half, so the 16 indices appear twice. With four
  // channels it gathers bytes 0, 4, 8, 12 of channel 0, then those of channel 1, and so on;
  // one-channel bytes are already adjacent and keep their order.
  const __m256i group = cn == 4 ? _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7,
                                                   11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10,
                                                   14, 3, 7, 11, 15)
                                : _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                   14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                   12, 13, 14, 15);
  const __m256i ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1);
  int e = 0;
  for (; e + 32 <= n; e += 32) {
    __m256i v[4];  // destination elements e + 8i .. e + 8i + 7, as 32-bit sums
    for (int i = 0; i < 4; ++i) {
      __m256i acc = _mm256_setzero_si256();
      for (int r = 0; r < 4; ++r) {
        // One destination element spans four source bytes per row for both channel counts, so
        // element e starts at byte 4 * e and a 32-byte load feeds eight elements.
        const __m256i px = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(s + static_cast<int64_t>(r) * sstep + 4 * (e + 8 * i)));
        // Each 16-bit lane gains at most 510 per row, so four rows reach at most 2040 and cannot
        // overflow.
        acc = _mm256_add_epi16(acc, _mm256_maddubs_epi16(_mm256_shuffle_epi8(px, group), ones8));
      }
      // Joining neighbouring lanes gives the full 16-byte sum, at most 4080; shifted right by 4 it
      // is at most 255 and fits a byte.
      v[i] = _mm256_srli_epi32(_mm256_madd_epi16(acc, ones16), 4);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + e), dz::avx2::pack32(v));
  }
  return e;
}
#endif

// Averages blocks of kx by ky pixels. Needs w and h above zero, as they are divisors, and a source
// at least as large as the destination, so both factors are at least 1. If a factor is not whole,
// the division drops the rest: W = 11 and w = 5 give kx = 2 and column 10 is not read.
template <class T, bool kNative = true>
mvr_status block_mean(int H, int W, int sstep, const T* src, int h, int w, int dstep, T* dst,
                      int cn) {
  const int kx = W / w, ky = H / h;
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (kx == 2 && ky == 2) {
      (kNative ? area_halve_u8 : area_halve_u8_reference)(dst, w, h, dstep, src, sstep, cn);
      return MVR_SUCCESS;
    }
  }
  const int n = w * cn, taps = kx * ky;
  // One allocation holds two offset tables: the taps of a block, then the first source element of
  // each destination element.
  Scratch mem((static_cast<size_t>(taps) + n) * sizeof(int32_t));
  if (!mem.ok()) return MVR_FAILED_ALLOCATION;
  int32_t* block = mem.as<int32_t>();
  int32_t* cols = block + taps;
  // Offsets are relative to the block's first element of the same channel. For kx = 3, ky = 2, cn
  // = 3 and sstep = 90 they are 0, 3, 6, 90, 93, 96.
  for (int by = 0; by < ky; ++by)
    for (int bx = 0; bx < kx; ++bx) block[by * kx + bx] = by * sstep + bx * cn;
  for (int dx = 0; dx < w; ++dx)
    for (int k = 0; k < cn; ++k) cols[dx * cn + k] = dx * kx * cn + k;
  const float scale = 1.0f / static_cast<float>(taps);
  for (int dy = 0; dy < h; ++dy) {
    const T* s = src + static_cast<int64_t>(dy) * ky * sstep;
    T* d = dst + static_cast<int64_t>(dy) * dstep;
    int e = 0;
#if DZ_AVX2
    if constexpr (kNative && std::is_same_v<T, uint8_t>)
      if (kx == 4 && ky == 4) e = block4_row_avx2(s, sstep, d, n, cn);
#endif
    // Continues from wherever the vector path stopped, or from 0 when it did not run. A 4 x 1
    // block of bytes 10, 11, 11, 11 sums to 43, and 43 * 0.25 = 10.75 is stored as 10.
    for (; e < n; ++e) {
      const T* p = s + cols[e];
      // The sum starts from the first tap, so a one-pixel block keeps -0.
      float sum = static_cast<float>(p[block[0]]);
      for (int t = 1; t < taps; ++t) sum += static_cast<float>(p[block[t]]);
      d[e] = area_out(sum * scale, d);
    }
  }
  return MVR_SUCCESS;
}

// Column pass of one source row into the row accumulator, entries in table
// order. The wide form sums one destination pixel's entries in registers and
// stores once; both give the same bits.
template <class T>
void accumulate_row(const T* s, const AreaDecimationEntry* xt, int xn, float* acc, int n, int cn) {
  std::fill(acc, acc + n, 0.0f);
  for (int t = 0; t < xn; ++t) {
    const float a = xt[t].weight;
    float* out = acc + xt[t].dst_index;
    const T* in = s + xt[t].src_index;
    for (int k = 0; k < cn; ++k) {
      const float p = a * static_cast<float>(in[k]);
      out[k] = out[k] + p;
    }
  }
}

// groups[g] to groups[g + 1] are the entries of one destination pixel, so the array needs a
// closing element after the last group. The accumulator is not cleared first because every
// destination pixel has a group and is stored outright.
template <int CN>
void accumulate_row_wide(const uint8_t* s, const AreaDecimationEntry* xt, const int32_t* groups,
                         int ngroups, float* acc) {
  for (int g = 0; g < ngroups; ++g) {
    float sum[CN] = {};
    for (int t = groups[g]; t < groups[g + 1]; ++t) {
      const float a = xt[t].weight;
      const uint8_t* in = s + xt[t].src_index;
      for (int k = 0; k < CN; ++k) {
        const float p = a * static_cast<float>(in[k]);
        sum[k] = sum[k] + p;
      }
    }
    float* out = acc + xt[groups[g]].dst_index;
    for (int k = 0; k < CN; ++k) out[k] = sum[k];
  }
}

// Weights columns first and rows second: each row entry squeezes its source row into acc, then
// adds acc times the row weight to sum. Needs w and h above zero and no growing axis, which the
// table sizes assume.
template <class T>
mvr_status decimate(int H, int W, int sstep, const T* src, int h, int w, int dstep, T* dst, int cn,
                    bool wide) {
  const int n = w * cn;
  // A shrinking axis yields at most one entry per source pixel plus one for each cell boundary
  // that splits a pixel, so twice the source length is enough for each table.
  const size_t tables = (static_cast<size_t>(H) + W) * 2;
  const size_t groups_len = wide ? static_cast<size_t>(2 * W + 1) : 0;
  Scratch mem(tables * sizeof(AreaDecimationEntry) + 2 * static_cast<size_t>(n) * sizeof(float) +
              groups_len * sizeof(int32_t));
  if (!mem.ok()) return MVR_FAILED_ALLOCATION;
  AreaDecimationEntry* xt = mem.as<AreaDecimationEntry>();
  const int xn = velrix_area_table(W, w, cn, xt, static_cast<double>(W) / w);
  // The row table starts right after the column entries actually used, so the column table must be
  // built first.
  AreaDecimationEntry* yt = xt + xn;
  const int yn = velrix_area_table(H, h, 1, yt, static_cast<double>(H) / h);
  float* acc = mem.as<float>(tables * sizeof(AreaDecimationEntry));
  float* sum = acc + n;
  int32_t* groups = reinterpret_cast<int32_t*>(sum + n);
  int ngroups = 0;
  // Records where each destination pixel's run of entries starts, closed by the total count.
  // Destination indices 0, 0, 0, 3, 3, 3 give groups 0, 3, 6 and ngroups = 2.
  if (wide) {
    for (int t = 0; t < xn; ++t)
      if (t == 0 || xt[t].dst_index != xt[t - 1].dst_index) groups[ngroups++] = t;
    groups[ngroups] = xn;
  }
  std::fill(sum, sum + n, 0.0f);
  int prev = yt[0].dst_index;
  for (int t = 0; t < yn; ++t) {
    const int dy = yt[t].dst_index;
    const float b = yt[t].weight;
    const T* s = src + static_cast<int64_t>(yt[t].src_index) * sstep;
    if constexpr (std::is_same_v<T, uint8_t>) {
      if (wide && cn == 3)
        accumulate_row_wide<3>(s, xt, groups, ngroups, acc);
      else if (wide)
        accumulate_row_wide<4>(s, xt, groups, ngroups, acc);
      else
        accumulate_row(s, xt, xn, acc, n, cn);
    } else {
      accumulate_row(s, xt, xn, acc, n, cn);
    }
    // A new destination index means the previous row is complete. It is written out, and sum
    // restarts by assignment, so it needs no clearing. A source row split between two destination
    // rows has two entries and is squeezed once for each.
    if (dy != prev) {
      write_row(sum, dst + static_cast<int64_t>(prev) * dstep, n);
      for (int e = 0; e < n; ++e) sum[e] = b * acc[e];
      prev = dy;
    } else {
      for (int e = 0; e < n; ++e) {
        const float p = b * acc[e];
        sum[e] = sum[e] + p;
      }
    }
  }
  // The last row has no following entry to trigger its write, so it is flushed here.
  write_row(sum, dst + static_cast<int64_t>(prev) * dstep, n);
  return MVR_SUCCESS;
}

// Area-mode two-tap coordinate: a destination cell inside one source pixel
// copies it; one across a boundary blends by the share beyond it.
inline void area_coord(int i, double scale, double inv, int& s, float& f) {
  // Growing 2 to 3 has inv = 1.5: i = 0 gives s = 0, f = 0; i = 1 gives s = 0 and v = 2 - 1.5, so
  // f = 0.5; i = 2 gives s = 1, f = 0. Subtracting the floor keeps f below 1.
  s = static_cast<int>(std::floor(i * scale));
  float v = static_cast<float>((i + 1) - (s + 1) * inv);
  f = v <= 0.0f ? 0.0f : v - std::floor(v);
}

// Fills the column and row tables from area_coord, then leaves the blending to the shared
// linear_rows. It also serves images that grow on one axis and shrink on the other.
template <class T>
mvr_status area_up(T* dst, int w, int h, int dstep, const T* src, int W, int H, int sstep, int cn) {
  if (w <= 0 || h <= 0) return MVR_SUCCESS;
  using Wt = typename LinearWeights<T>::Type;
  TableBlock<Wt> t(w, h, cn);
  if (!t.ok()) return MVR_FAILED_ALLOCATION;
  const double xinv = static_cast<double>(w) / W, xscale = 1.0 / xinv;
  const double yinv = static_cast<double>(h) / H, yscale = 1.0 / yinv;
  int col_limit = w;
  for (int i = 0; i < w; ++i) {
    int sx;
    float fx;
    area_coord(i, xscale, xinv, sx, fx);
    place_column(t, i, sx, fx, W, cn, col_limit);
  }
  for (int j = 0; j < h; ++j) {
    int sy;
    float fy;
    area_coord(j, yscale, yinv, sy, fy);
    place_row(t, j, sy, fy);
  }
  return linear_rows(src, dst, t.col_src, t.col_weights, t.row_src, t.row_weights, col_limit, H, W,
                     sstep, w, dstep, h, cn);
}

template <class T>
mvr_status area_down(int H, int W, int sstep, const T* src, int h, int w, int dstep, T* dst, int cn) {
  // Empty destinations must leave before the remainders below, which would divide by zero.
  if (w <= 0 || h <= 0) return MVR_SUCCESS;
  if (W % w == 0 && H % h == 0) return block_mean(H, W, sstep, src, h, w, dstep, dst, cn);
  // The quotient is a whole number, so the wide form starts at a factor of 9: 1900 to 200 uses it,
  // 1700 to 200 does not. The choice affects speed only, as both forms give the same bits.
  const bool wide = std::is_same_v<T, uint8_t> && cn >= 3 && W / w > 8;
  return decimate(H, W, sstep, src, h, w, dstep, dst, cn, wide);
}

template <class T>
mvr_status area(int H, int W, int sstep, const T* src, int h, int w, int dstep, T* dst, int cn) {
  // Both axes must keep their size or shrink to take the averaging path; 640 x 480 to 800 x 240
  // goes to area_up. Equal sizes become a 1 x 1 block mean, which copies the pixels.
  if (H >= h && W >= w) return area_down(H, W, sstep, src, h, w, dstep, dst, cn);
  return area_up(dst, w, h, dstep, src, W, H, sstep, cn);
}

}  // namespace

// Uses the two-tap engine whatever the sizes are, without the choice made in area.
mvr_status velrix_resize_area_up_u8_kernel(uint8_t* dst, int dst_cols, int dst_rows, int dst_step,
                                           const uint8_t* src, int src_cols, int src_rows,
                                           int src_step, int cn) {
  return area_up(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows, src_step, cn);
}
mvr_status velrix_resize_area_up_f32_kernel(float* dst, int dst_cols, int dst_rows, int dst_step,
                                            const float* src, int src_cols, int src_rows,
                                            int src_step, int cn) {
  return area_up(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows, src_step, cn);
}

// Expands to the parameter names of the enclosing function, so every user must name its parameters
// exactly this way.
#define VELRIX_AREA_ARGS src_rows, src_cols, src_step, src, dst_rows, dst_cols, dst_step, dst
// Defines three kernels per format: one that picks the method from the sizes, one that always
// averages, and one that always uses whole blocks. The last tests for an empty destination itself
// because block_mean divides by its size.
#define VELRIX_AREA(sfx, T, CN)                                                           \
  VELRIX_RESIZE_KERNEL(velrix_resize_area_##sfx##_kernel, T) {                            \
    return area(VELRIX_AREA_ARGS, CN);                                                    \
  }                                                                                       \
  VELRIX_RESIZE_KERNEL(velrix_resize_area_down_##sfx##_kernel, T) {                       \
    return area_down(VELRIX_AREA_ARGS, CN);                                               \
  }                                                                                       \
  VELRIX_RESIZE_KERNEL(velrix_resize_area_block_##sfx##_kernel, T) {                      \
    if (dst_rows <= 0 || dst_cols <= 0) return MVR_SUCCESS;                               \
    return block_mean(VELRIX_AREA_ARGS, CN);                                              \
  }
VELRIX_AREA(c1, uint8_t, 1)
VELRIX_AREA(c2, uint8_t, 2)
VELRIX_AREA(c3, uint8_t, 3)
VELRIX_AREA(c4, uint8_t, 4)
VELRIX_AREA(f32_c1, float, 1)
VELRIX_AREA(f32_c2, float, 2)
VELRIX_AREA(f32_c3, float, 3)
VELRIX_AREA(f32_c4, float, 4)

mvr_status velrix::resize::area_block_u8_reference(uint8_t* dst, int dst_cols, int dst_rows,
                                                  int dst_step, const uint8_t* src, int src_cols,
                                                  int src_rows, int src_step, int cn) {
  if (dst_rows <= 0 || dst_cols <= 0) return MVR_SUCCESS;
  // Turning kNative off selects the reference halving and skips the AVX2 blocks, leaving the
  // scalar loop to do the rest.
  return block_mean<uint8_t, false>(VELRIX_AREA_ARGS, cn);
}

// Runs the weight tables with the wide column pass at any ratio, including whole factors that
// area_down would hand to block_mean.
VELRIX_RESIZE_KERNEL(velrix_resize_area_down_wide_c3_kernel, uint8_t) {
  if (dst_rows <= 0 || dst_cols <= 0) return MVR_SUCCESS;
  return decimate(VELRIX_AREA_ARGS, 3, true);
}
VELRIX_RESIZE_KERNEL(velrix_resize_area_down_wide_c4_kernel, uint8_t) {
  if (dst_rows <= 0 || dst_cols <= 0) return MVR_SUCCESS;
  return decimate(VELRIX_AREA_ARGS, 4, true);
}

#define VELRIX_AREA_ENTRY(name, T, cn, kernel) \
  VELRIX_RESIZE_ENTRY(name) { return run_resize<T>(src, dst, cn, kernel); }
VELRIX_AREA_ENTRY(velrix_resize_area_u8_c1, uint8_t, 1, velrix_resize_area_c1_kernel)
VELRIX_AREA_ENTRY(velrix_resize_area_u8_c2, uint8_t, 2, velrix_resize_area_c2_kernel)
VELRIX_AREA_ENTRY(velrix_resize_area_u8_c3, uint8_t, 3, velrix_resize_area_c3_kernel)
VELRIX_AREA_ENTRY(velrix_resize_area_u8_c4, uint8_t, 4, velrix_resize_area_c4_kernel)
VELRIX_AREA_ENTRY(velrix_resize_area_f32_c1, float, 1, velrix_resize_area_f32_c1_kernel)
VELRIX_AREA_ENTRY(velrix_resize_area_f32_c2, float, 2, velrix_resize_area_f32_c2_kernel)
VELRIX_AREA_ENTRY(velrix_resize_area_f32_c3, float, 3, velrix_resize_area_f32_c3_kernel)
VELRIX_AREA_ENTRY(velrix_resize_area_f32_c4, float, 4, velrix_resize_area_f32_c4_kernel)
