// Mask morphology: diamond dilation, inversion, seeded fill, region boundary
// tracing and the filter that keeps only the large regions of a mask.
#include "Filter2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "dz/saturate.h"
#include "utils/log.h"

namespace imgbase {

// The diamond |dx| + |dy| <= 2 is the union of three centred row spans: five
// wide on the pixel's row, three wide one row away, one wide two rows away. So
// per row of bright flags (value > 100, taken from the unmodified mask) the 1-,
// 3- and 5-wide ORs are formed once, and each output row combines five of them.
// Rows carry two zero columns on each side, and missing rows read a zero row.
void dilateDiamond(CImageRef<unsigned char>& mask) {
  const int w = mask.Width(), h = mask.Height();
  if (mask.IsNull() || w <= 0 || h <= 0) return;
  const size_t pw = static_cast<size_t>(w) + 4;
  // Row r of span k at spans[((r + 2) * 3 + k) * pw + 2]; rows -2, -1, h, h + 1
  // stay zero.
  std::vector<unsigned char> spans(static_cast<size_t>(h + 4) * 3 * pw, 0);
  auto span = [&](int r, int k) { return &spans[(static_cast<size_t>(r + 2) * 3 + k) * pw + 2]; };
  for (int r = 0; r < h; ++r) {
    const unsigned char* row = mask.Row(r);
    unsigned char* s0 = span(r, 0);
    unsigned char* s1 = span(r, 1);
    unsigned char* s2 = span(r, 2);
    for (int x = 0; x < w; ++x) s0[x] = row[x] > 100;
    for (int x = 0; x < w; ++x) s1[x] = s0[x - 1] | s0[x] | s0[x + 1];
    for (int x = 0; x < w; ++x) s2[x] = s1[x] | s0[x - 2] | s0[x + 2];
  }
  for (int y = 0; y < h; ++y) {
    unsigned char* out = mask.Row(y);
    const unsigned char *c = span(y, 2), *u1 = span(y - 1, 1), *d1 = span(y + 1, 1),
                        *u2 = span(y - 2, 0), *d2 = span(y + 2, 0);
    for (int x = 0; x < w; ++x) {
      const unsigned char hit = c[x] | u1[x] | d1[x] | u2[x] | d2[x];
      out[x] = static_cast<unsigned char>(out[x] | (0u - hit));
    }
  }
}

void invert(CImageRef<unsigned char>& img, unsigned char v) {
  for (int y = 0; y < img.Height(); ++y) {
    unsigned char* row = img.Row(y);
    for (int x = 0; x < img.Width(); ++x) row[x] = static_cast<unsigned char>(v - row[x]);
  }
}

void floodFillFromSeeds(std::vector<int>& seeds, unsigned char* buf, unsigned char oldValue,
                        unsigned char newValue, int height, int width) {
  // Equal values would refill the same pixels for ever.
  if (oldValue == newValue || buf == nullptr) return;
  for (size_t k = 0; k < seeds.size(); ++k) {
    const int p = seeds[k];
    const int x = p % width, y = p / width;
    const int nb[4][2] = {{x + 1, y}, {x, y + 1}, {x - 1, y}, {x, y - 1}};
    for (const auto& n : nb) {
      if (n[0] < 0 || n[0] >= width || n[1] < 0 || n[1] >= height) continue;
      const int q = n[1] * width + n[0];
      if (buf[q] == oldValue) {
        buf[q] = newValue;
        seeds.push_back(q);
      }
    }
  }
}

int polygonArea2(const std::vector<Point2i>& p) {
  if (p.size() < 3) return 0;
  int64_t s = 0;
  for (size_t i = 2; i < p.size(); ++i)
    s += static_cast<int64_t>(p[i].y - p[0].y) * (p[i - 1].x - p[0].x) -
         static_cast<int64_t>(p[i].x - p[0].x) * (p[i - 1].y - p[0].y);
  return static_cast<int>(s);
}

namespace {

constexpr int kDir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};  // right, down, left, up

// Packed copy of a mask as 0/1 flags.
std::vector<unsigned char> foreground(const CImageRef<unsigned char>& mask) {
  const int w = mask.Width(), h = mask.Height();
  std::vector<unsigned char> f(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[static_cast<size_t>(y) * w + x] = mask.Row(y)[x] != 0;
  return f;
}

// Follows the outer boundary from the first pixel of a region: try the current
// direction and then the next three in cyclic order, move, turn one step back;
// stop on returning to the start (or when no neighbour exists).
std::vector<Point2i> trace(const std::vector<unsigned char>& fg, int w, int h, int sx, int sy) {
  std::vector<Point2i> path{{sx, sy}};
  int x = sx, y = sy, d = 0;
  // Bounded walk: a boundary visits each pixel from at most four sides.
  const size_t limit = 4 * static_cast<size_t>(w) * h + 4;
  for (size_t step = 0; step < limit; ++step) {
    int k = 0;
    for (; k < 4; ++k) {
      const int nd = (d + k) & 3;
      const int nx = x + kDir[nd][0], ny = y + kDir[nd][1];
      if (nx >= 0 && nx < w && ny >= 0 && ny < h && fg[static_cast<size_t>(ny) * w + nx]) {
        x = nx;
        y = ny;
        d = (nd + 3) & 3;
        break;
      }
    }
    if (k == 4 || (x == sx && y == sy)) break;
    path.push_back({x, y});
  }
  return path;
}

// Grows a 4-connected set from the pixels on `stack`; take(q) marks a
// neighbour and says whether it joins.
template <typename Take>
void grow4(int w, int h, std::vector<int>& stack, Take take) {
  while (!stack.empty()) {
    const int p = stack.back();
    stack.pop_back();
    const int x = p % w, y = p / w;
    for (const auto& dd : kDir) {
      const int nx = x + dd[0], ny = y + dd[1];
      if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
      const int q = ny * w + nx;
      if (take(q)) stack.push_back(q);
    }
  }
}

// Marks the 4-connected region of (sx, sy) with `id`.
void flood_label(const std::vector<unsigned char>& fg, std::vector<int>& label, int w, int h,
                 int sx, int sy, int id) {
  std::vector<int> stack{sy * w + sx};
  label[sy * w + sx] = id;
  grow4(w, h, stack, [&](int q) {
    if (!fg[q] || label[q] >= 0) return false;
    label[q] = id;
    return true;
  });
}

struct Region {
  std::vector<Point2i> boundary;
};

// Regions in scan order with their traced boundaries; `label` gets region ids.
std::vector<Region> find_regions(const std::vector<unsigned char>& fg, int w, int h,
                                 std::vector<int>& label) {
  std::vector<Region> regions;
  label.assign(fg.size(), -1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t p = static_cast<size_t>(y) * w + x;
      if (!fg[p] || label[p] >= 0) continue;
      regions.push_back(Region{trace(fg, w, h, x, y)});
      flood_label(fg, label, w, h, x, y, static_cast<int>(regions.size() - 1));
    }
  return regions;
}

}  // namespace

void traceRegionContours(const CImageRef<unsigned char>& mask,
                         std::vector<std::vector<Point2i>>& contours) {
  contours.clear();
  if (mask.IsNull() || mask.Width() <= 0 || mask.Height() <= 0) return;
  std::vector<int> label;
  for (Region& r : find_regions(foreground(mask), mask.Width(), mask.Height(), label))
    contours.push_back(std::move(r.boundary));
}

void keepLargeRegions(CImageRef<unsigned char>& mask) {
  const int w = mask.Width(), h = mask.Height();
  if (mask.IsNull() || w <= 0 || h <= 0) return;
  dilateDiamond(mask);
  invert(mask, 255);
  dilateDiamond(mask);
  invert(mask, 255);

  const std::vector<unsigned char> fg = foreground(mask);
  std::vector<int> label;
  const std::vector<Region> regions = find_regions(fg, w, h, label);
  std::vector<int> size(regions.size());
  for (size_t i = 0; i < regions.size(); ++i)
    size[i] = -dz::saturate_f32_to_i32(-0.5f * static_cast<float>(polygonArea2(regions[i].boundary)));
  std::vector<int> order(regions.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[a] > size[b]; });

  for (int y = 0; y < h; ++y) std::memset(mask.Row(y), 0, static_cast<size_t>(w));
  if (order.empty()) return;
  const int bound = size[order[0]] >> 2;
  char line[1024];
  std::snprintf(line, sizeof line, "bound:%d", bound);
  dovoradad::log_message(dovoradad::LOG_LEVEL_DEBUG, line);
  std::vector<int> kept;
  for (int idx : order) {
    std::snprintf(line, sizeof line, "%d:%d", idx, size[idx]);
    dovoradad::log_message(dovoradad::LOG_LEVEL_DEBUG, line);
    if (size[idx] < bound) break;
    kept.push_back(idx);
  }

  // Draw each kept region back with its holes: everything that the outside of
  // the image cannot reach around the region belongs to it.
  std::vector<unsigned char> outside(fg.size());
  std::vector<int> stack;
  for (int id : kept) {
    std::fill(outside.begin(), outside.end(), 0);
    stack.clear();
    auto take = [&](int p) {
      if (label[p] == id || outside[p]) return false;
      outside[p] = 1;
      return true;
    };
    auto push = [&](int x, int y) {
      if (take(y * w + x)) stack.push_back(y * w + x);
    };
    for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
    for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
    grow4(w, h, stack, take);
    for (int y = 0; y < h; ++y) {
      unsigned char* row = mask.Row(y);
      for (int x = 0; x < w; ++x)
        if (!outside[static_cast<size_t>(y) * w + x]) row[x] = 255;
    }
  }
}

}  // namespace imgbase
