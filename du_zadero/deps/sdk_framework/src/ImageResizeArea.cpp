// Area-averaging resize: whole-number reductions sum blocks, other reductions
// use per-cell weight tables, and enlargements fall back to the bilinear pass
// with area coefficients.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "ImageResize.h"
#include "dz/saturate.h"
#include "resize_avx2.h"
#include "resize_core.h"

namespace imgbase {
namespace resize_detail {

namespace {

// One weighted contribution: source element si adds alpha times its value to destination element
// di. Both are offsets already multiplied by the channel count.
struct TabEntry {
  int di, si;
  float alpha;
};

template <typename T>
struct Out;
template <>
struct Out<unsigned char> {
  // Adds 0.5 and truncates; limited to 0..255.
  static unsigned char store(float v) {
    return dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(v + 0.5f));
  }
};
template <>
struct Out<float> {
  static float store(float v) { return v; }
};

// Lists, in destination order, the source samples each destination cell covers, with their share
// of the cell as weight. Returns the number of entries used; tab itself is longer. S = 5, D = 2
// has scale 2.5: cell 0 takes samples 0, 1, 2 with 0.4, 0.4, 0.2 and cell 1 takes samples 2, 3, 4
// with 0.2, 0.4, 0.4.
int build_area_tab(int S, int D, int cn, float scale, std::vector<TabEntry>& tab) {
  const int ssize = S;
  tab.resize(2 * static_cast<size_t>(ssize) + 2);
  int k = 0;
  const double sc = scale;
  for (int dx = 0; dx < D; ++dx) {
    const double fsx1 = dx * sc;
    const double fsx2 = fsx1 + sc;
    // A last cell that rounding pushes past the source end is measured only up to S, so its
    // weights refer to the part inside.
    const double cellWidth = std::min(sc, S - fsx1);
    // The narrowing to float can snap a product that falls just short of a whole number onto it,
    // before ceil and floor pick the sample.
    int sx1 = static_cast<int>(std::ceil(static_cast<float>(fsx1)));
    int sx2 = static_cast<int>(std::floor(static_cast<float>(fsx2)));
    // Keeps sx2 a valid index. In cell 1 of the 5 to 2 case it turns 5 into 4, so sample 4 is
    // added by the tail push below with weight 1 / 2.5 instead of by the loop.
    sx2 = std::min(sx2, S - 1);
    sx1 = std::min(sx1, sx2);
    auto push = [&](int s, double w) {
      IMGBASE_ASSERT(k < ssize * 2, "k < ssize*2");
      tab[k++] = TabEntry{dx * cn, s * cn, static_cast<float>(w)};
    };
    // Overlaps of at most 1e-3 of a sample are dropped, so rounding error adds no entries.
    if (sx1 - fsx1 > 1e-3) push(sx1 - 1, (sx1 - fsx1) / cellWidth);
    for (int sx = sx1; sx < sx2; ++sx) push(sx, 1.0 / cellWidth);
    if (fsx2 - sx2 > 1e-3) push(sx2, std::min(std::min(fsx2 - sx2, 1.0), cellWidth) / cellWidth);
  }
  return k;
}

// Handles fractional reductions. Each entry of ytab filters one source row through xtab into buf,
// and buf is added to sum with the row weight beta. The rows table is built with a channel count
// of 1, so its offsets are plain row numbers.
template <typename T>
void area_general(const Plane<const T>& src, const Plane<T>& dst, int cn, float scale_x,
                  float scale_y) {
  std::vector<TabEntry> xtab, ytab;
  const int xn = build_area_tab(src.w, dst.w, cn, scale_x, xtab);
  const int yn = build_area_tab(src.h, dst.h, 1, scale_y, ytab);
  // Row entries must come in destination order, one run per destination row.
  for (int k = 0, dy = 0; k < yn; ++k) {
    // The loop below writes a row when di changes, so a destination row that was skipped or split
    // into two runs would come out wrong.
    if (k == 0 || ytab[k].di != ytab[k - 1].di) {
      IMGBASE_ASSERT(ytab[k].di == dy, "ytab[k].di == dy");
      ++dy;
    }
  }
  const int dw = dst.w * cn;
  std::vector<float> buf(dw), sum(dw);
  int prev_dy = -1;
  auto flush = [&](int dy) {
    T* D = dst.row(dy);
    for (int x = 0; x < dw; ++x) D[x] = Out<T>::store(sum[x]);
  };
  for (int j = 0; j < yn; ++j) {
    const int dy = ytab[j].di, sy = ytab[j].si;
    const float beta = ytab[j].alpha;
    // buf is rebuilt for every entry, so a source row shared by two destination rows is filtered
    // twice, as row 2 is when 5 rows become 2.
    std::fill(buf.begin(), buf.end(), 0.0f);
    const T* S = src.row(sy);
    for (int k = 0; k < xn; ++k) {
      const int di = xtab[k].di, si = xtab[k].si;
      const float alpha = xtab[k].alpha;
      for (int c = 0; c < cn; ++c) buf[di + c] += alpha * static_cast<float>(S[si + c]);
    }
    // The first entry of a row assigns to sum instead of adding, which discards the finished row;
    // the flush therefore has to come first.
    if (dy != prev_dy) {
      if (prev_dy >= 0) flush(prev_dy);
      for (int x = 0; x < dw; ++x) sum[x] = beta * buf[x];
      prev_dy = dy;
    } else {
      for (int x = 0; x < dw; ++x) sum[x] += beta * buf[x];
    }
  }
  // A row is written only once its successor appears, so the last one is still pending here.
  if (prev_dy >= 0) flush(prev_dy);
}

// Averages blocks of ix * iy samples. In each row the blocks wholly inside the source take the
// native or the plain path, and the last loop does whatever remains; dx records how far the row is
// done.
template <typename T>
void area_integer(const Plane<const T>& src, const Plane<T>& dst, int cn, int ix, int iy,
                  bool native) {
  const float scale = 1.0f / static_cast<float>(ix * iy);
  const int full = std::min(dst.w, src.w / ix);
  // One element of slack after the block sums and the column sums: the
  // native 3-channel blocks read and write one past.
  std::vector<int> isum(static_cast<size_t>(std::max(full, 0)) * cn + 1);
  std::vector<float> fsum(isum.size());
#if DZ_AVX2
  std::vector<int32_t> colsum;
  if (std::is_same_v<T, unsigned char> && native)
    colsum.assign(static_cast<size_t>(std::max(full, 0)) * ix * cn + 1, 0);
#else
  (void)native;
#endif
  for (int dy = 0; dy < dst.h; ++dy) {
    T* D = dst.row(dy);
    const int sy0 = dy * iy;
    // A block row that starts below the source has no samples to average and is set to 0.
    if (sy0 >= src.h) {
      std::fill(D, D + static_cast<size_t>(dst.w) * cn, T(0));
      continue;
    }
    int dx = 0;
    if (sy0 + iy <= src.h) {
      const int n = full * cn;
#if DZ_AVX2
      if constexpr (std::is_same_v<T, unsigned char>) {
        if (native) {
          // Columns first (8 wide), then blocks of columns: the same integer
          // sums in another order.
          const int m = full * ix * cn;
          for (int r = 0; r < iy; ++r) {
            const T* S = src.row(sy0 + r);
            // On r == 0 the row replaces the old column sums, so colsum needs no clearing between
            // destination rows.
            int e = native::accumulate_row(S, colsum.data(), m, r == 0);
            for (; e < m; ++e) colsum[e] = (r == 0 ? 0 : colsum[e]) + S[e];
          }
          for (int bx = native::block_sums(colsum.data(), isum.data(), full, ix, cn); bx < full;
               ++bx)
            for (int c = 0; c < cn; ++c) {
              int acc = 0;
              for (int k = 0; k < ix; ++k) acc += colsum[(bx * ix + k) * cn + c];
              isum[bx * cn + c] = acc;
            }
          // For 2 x 2 blocks the integer form rounds like the float form: a sum of 6 gives (6 + 2)
          // >> 2 = 2, and 6 * 0.25 + 0.5 is also 2.
          const bool quarter = ix == 2 && iy == 2;
          for (int e = native::store_blocks(isum.data(), n, quarter, scale, D); e < n; ++e)
            D[e] = quarter ? static_cast<unsigned char>((isum[e] + 2) >> 2)
                           : dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(
                                 static_cast<float>(isum[e]) * scale + 0.5f));
          // Makes the plain path below, which requires dx == 0, skip this row.
          dx = full;
        }
      }
#endif
    }
    if (sy0 + iy <= src.h && dx == 0 && full > 0) {
      // Whole blocks: the iy source rows are summed into one row of block
      // sums, each row read front to back.
      const int n = full * cn;
      // Bytes are summed exactly as int, reaching at most 255 * ix * iy; floats use fsum instead.
      if (std::is_same_v<T, float>) {
        std::fill(fsum.begin(), fsum.begin() + n, 0.0f);
      } else {
        std::fill(isum.begin(), isum.begin() + n, 0);
      }
      for (int r = 0; r < iy; ++r) {
        const T* S = src.row(sy0 + r);
        for (int bx = 0; bx < full; ++bx) {
          const T* p = S + bx * ix * cn;
          for (int k = 0; k < ix; ++k)
            for (int c = 0; c < cn; ++c) {
              if constexpr (std::is_same_v<T, float>) fsum[bx * cn + c] += p[k * cn + c];
              else isum[bx * cn + c] += p[k * cn + c];
            }
        }
      }
      for (int e = 0; e < n; ++e) {
        if constexpr (std::is_same_v<T, float>) {
          D[e] = fsum[e] * scale;
        } else if (ix == 2 && iy == 2) {
          D[e] = static_cast<unsigned char>((isum[e] + 2) >> 2);
        } else {
          D[e] = dz::saturate_i32_to_u8(
              dz::saturate_f32_to_i32(static_cast<float>(isum[e]) * scale + 0.5f));
        }
      }
      dx = full;
    }
    // Blocks cut by the right or bottom edge: the mean of the samples inside.
    for (; dx < dst.w; ++dx) {
      // A row cut by the bottom edge arrives with dx = 0, so all its blocks are averaged here.
      // count is at least 1 at the division, because sx0 < src.w and sy0 < src.h both hold by
      // then.
      const int sx0 = dx * ix;
      for (int c = 0; c < cn; ++c) {
        if (sx0 >= src.w) {
          D[dx * cn + c] = T(0);
          continue;
        }
        float s = 0.0f;
        int count = 0;
        for (int r = 0; r < iy && sy0 + r < src.h; ++r) {
          const T* S = src.row(sy0 + r);
          for (int k = 0; k < ix && sx0 + k < src.w; ++k) {
            s += static_cast<float>(S[(sx0 + k) * cn + c]);
            ++count;
          }
        }
        D[dx * cn + c] = Out<T>::store(s / static_cast<float>(count));
      }
    }
  }
}

}  // namespace

// Chooses the method from the two scales: 640 x 480 to 320 x 240 gives 2 and 2 and sums blocks,
// while 640 to 400 columns gives 1.6 and needs weight tables. If either axis enlarges, both go
// through bilinear, even when the other shrinks.
template <typename T>
void area(const Plane<const T>& src, const Plane<T>& dst, int cn, bool native) {
  const float scale_x = 1.0f / (static_cast<float>(dst.w) / static_cast<float>(src.w));
  const float scale_y = 1.0f / (static_cast<float>(dst.h) / static_cast<float>(src.h));
  const bool whole = scale_x == std::floor(scale_x) && scale_y == std::floor(scale_y);
  if (scale_x >= 1.0f && scale_y >= 1.0f) {
    if (whole)
      area_integer(src, dst, cn, static_cast<int>(scale_x), static_cast<int>(scale_y), native);
    else
      area_general(src, dst, cn, scale_x, scale_y);
  } else {
    bilinear(src, dst, cn, true, native);
  }
}

template void area<unsigned char>(const Plane<const unsigned char>&, const Plane<unsigned char>&,
                                  int, bool);
template void area<float>(const Plane<const float>&, const Plane<float>&, int, bool);

}  // namespace resize_detail
}  // namespace imgbase
