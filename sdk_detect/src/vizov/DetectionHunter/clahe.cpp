// Contrast-limited adaptive histogram equalisation as published with the
// Graphics Gems IV code: 8 x 8 tiles, 256 bins, clip limit 2.0, the grey
// range of the image itself, bilinear blending of the tile mappings.
#include <algorithm>
#include <vector>

#include "fillBlob.h"

namespace {

constexpr int kTiles = 8;
constexpr int kBins = 256;

void ClipHistogram(int64_t* hist, int64_t clip) {
  int64_t excess = 0;
  for (int i = 0; i < kBins; ++i)
    if (hist[i] > clip) excess += hist[i] - clip;
  const int64_t incr = excess / kBins;
  const int64_t upper = clip - incr;
  for (int i = 0; i < kBins; ++i) {
    if (hist[i] > clip) {
      hist[i] = clip;
    } else if (hist[i] > upper) {
      excess -= hist[i] - upper;
      hist[i] = clip;
    } else {
      excess -= incr;
      hist[i] += incr;
    }
  }
  // Spread what is left evenly; each sweep fills at least one bin, and the
  // bins can hold it (clip * bins exceeds the tile's pixels).
  while (excess > 0) {
    int64_t* end = hist + kBins;
    int64_t* start = hist;
    const int64_t before = excess;
    while (excess > 0 && start < end) {
      int64_t step = kBins / excess;
      if (step < 1) step = 1;
      for (int64_t* h = start; h < end && excess > 0; h += step) {
        if (*h < clip) {
          ++*h;
          --excess;
        }
      }
      ++start;
    }
    if (excess == before) break;
  }
}

void MapHistogram(int64_t* hist, int lo, int hi, int64_t pixels) {
  const float scale = static_cast<float>(hi - lo) / static_cast<float>(pixels);
  int64_t sum = 0;
  for (int i = 0; i < kBins; ++i) {
    sum += hist[i];
    int64_t v = static_cast<int64_t>(static_cast<float>(lo) + static_cast<float>(sum) * scale);
    hist[i] = v > hi ? hi : v;
  }
}

// Block b of the interpolation grid along one axis: its extent and the two
// tiles whose mappings it blends (one tile at the half-tile borders).
void BlockSpan(int b, int tile, int* extent, int* first, int* second) {
  if (b == 0) {
    *extent = tile >> 1, *first = 0, *second = 0;
  } else if (b == kTiles) {
    *extent = tile >> 1, *first = kTiles - 1, *second = kTiles - 1;
  } else {
    *extent = tile, *first = b - 1, *second = b;
  }
}

}  // namespace

void ClaheInPlace(uint8_t* data, int width, int height, int64_t stride) {
  const int xs = width / kTiles, ys = height / kTiles;
  if (xs <= 0 || ys <= 0) return;
  int lo = 255, hi = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      lo = std::min<int>(lo, data[y * stride + x]);
      hi = std::max<int>(hi, data[y * stride + x]);
    }
  uint8_t lut[256] = {};
  const int bin_size = 1 + (hi - lo) / kBins;
  for (int i = lo; i <= hi; ++i) lut[i] = static_cast<uint8_t>((i - lo) / bin_size);

  const int64_t tile_pixels = static_cast<int64_t>(xs) * ys;
  const int64_t clip = std::max<int64_t>(1, static_cast<int64_t>(2.0f * tile_pixels / kBins));
  std::vector<int64_t> maps(static_cast<size_t>(kTiles * kTiles * kBins), 0);
  for (int ty = 0; ty < kTiles; ++ty)
    for (int tx = 0; tx < kTiles; ++tx) {
      int64_t* hist = &maps[static_cast<size_t>((ty * kTiles + tx) * kBins)];
      for (int y = ty * ys; y < (ty + 1) * ys; ++y)
        for (int x = tx * xs; x < (tx + 1) * xs; ++x) ++hist[lut[data[y * stride + x]]];
      ClipHistogram(hist, clip);
      MapHistogram(hist, lo, hi, tile_pixels);
    }

  // Blocks between tile centres blend four mappings; the border half-tiles
  // use the nearest one or two.
  int y0 = 0;
  for (int by = 0; by <= kTiles; ++by) {
    int sub_y, yu, yb;
    BlockSpan(by, ys, &sub_y, &yu, &yb);
    int x0 = 0;
    for (int bx = 0; bx <= kTiles; ++bx) {
      int sub_x, xl, xr;
      BlockSpan(bx, xs, &sub_x, &xl, &xr);
      const int64_t* lu = &maps[static_cast<size_t>((yu * kTiles + xl) * kBins)];
      const int64_t* ru = &maps[static_cast<size_t>((yu * kTiles + xr) * kBins)];
      const int64_t* lb = &maps[static_cast<size_t>((yb * kTiles + xl) * kBins)];
      const int64_t* rb = &maps[static_cast<size_t>((yb * kTiles + xr) * kBins)];
      const int64_t num = static_cast<int64_t>(sub_x) * sub_y;
      for (int yc = 0, yi = sub_y; yc < sub_y; ++yc, --yi) {
        uint8_t* row = data + (y0 + yc) * stride + x0;
        for (int xc = 0, xi = sub_x; xc < sub_x; ++xc, --xi) {
          const int g = lut[row[xc]];
          row[xc] = static_cast<uint8_t>(
              (yi * (xi * lu[g] + xc * ru[g]) + yc * (xi * lb[g] + xc * rb[g])) / num);
        }
      }
      x0 += sub_x;
    }
    y0 += sub_y;
  }
}
