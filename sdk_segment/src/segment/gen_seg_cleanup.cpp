// Clean-up and measurements of a region's network output: component
// labelling, hole reduction, the largest-region filter, colour statistics, the
// mask score and the next tracked region.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "dz/saturate.h"
#include "segment/gen_seg.h"

namespace {

// Values are planar: channel k of pixel p sits at k * N + p. One channel gives 1 strictly above
// threshold_low, else 0; several give the index of the largest score. A tie keeps the lower
// channel, and a NaN never wins because x > m is false for it.
int PixelLabel(const float* v, int C, int N, int p, float threshold_low) {
  if (C == 1) return v[p] > threshold_low ? 1 : 0;
  int best = 0;
  float m = -std::numeric_limits<float>::infinity();
  for (int k = 0; k < C; ++k) {
    const float x = v[static_cast<size_t>(k) * N + p];
    if (x > m) {
      m = x;
      best = k;
    }
  }
  return best;
}

}  // namespace

// ids must hold -1 where a pixel may still be taken; any other value blocks it. The seed is taken
// without that test, so the caller has to check it. Pixels connect along edges, not diagonally,
// and the explicit stack keeps a large region from exhausting the call stack.
int flood_fill_component(const int* labels, int row, int col, int W, int H, int id, int label,
                         int* ids, std::vector<int>* pixels) {
  // Pixels are pushed as row-major indices; the component's pixel list is the
  // push order.
  std::vector<int> list;
  std::vector<int> stack;
  const int seed = row * W + col;
  ids[seed] = id;
  list.push_back(seed);
  stack.push_back(seed);
  auto visit = [&](int q) {
    if (ids[q] != -1 || labels[q] != label) return;
    // Marking on push rather than on pop puts a pixel on the stack at most once, so the list has
    // no duplicates and its length is the area.
    ids[q] = id;
    list.push_back(q);
    stack.push_back(q);
  };
  while (!stack.empty()) {
    const int p = stack.back();
    stack.pop_back();
    const int r = p / W, c = p - r * W;
    if (c > 0) visit(p - 1);       // left
    if (r + 1 < H) visit(p + W);   // below
    if (c + 1 < W) visit(p + 1);   // right
    if (r > 0) visit(p - W);       // above
  }
  const int size = static_cast<int>(list.size());
  if (label != 0 && pixels != nullptr) *pixels = std::move(list);
  return size;
}

// ids must arrive filled with -1. Component ids are dealt from 0 in raster order, and relabel[id]
// is the label that component should take. components is appended to, not cleared, and gets the
// regions with a nonzero label as they were before relabelling, so its index is not a component
// id.
void GenSeg::LabelComponents(const float* values, int W, int H, int C, int N, int* labels,
                             int* ids, std::vector<int>* relabel,
                             ComponentList* components) const {
  for (int p = 0; p < N; ++p) labels[p] = PixelLabel(values, C, N, p, m_seg_params.threshold_low);
  // An 8 by 8 map with a parameter of 0.25 gives 16: a component of 15 pixels is small, one of 16
  // stays.
  const int small = dz::saturate_f32_to_i32(static_cast<float>(N) * m_seg_params.hole_reducing_param);
  relabel->clear();
  int next = 0;
  for (int p = 0; p < N; ++p) {
    if (ids[p] != -1) continue;
    const int row = p / W, col = p % W;
    std::vector<int> pixels;
    const int s = flood_fill_component(labels, row, col, W, H, next, labels[p], ids, &pixels);
    if (labels[p] != 0) components->push_back(std::move(pixels));
    int target = labels[p];
    if (s < small) {
      // p is the first pixel of its component in raster order, so the pixel above, or the left one
      // in row 0, belongs to an earlier component with another label. The neighbour's original
      // label is used, not its relabelled one, so changes do not chain. A component starting at
      // pixel 0 keeps its label.
      if (row > 0) target = labels[p - W];
      else if (col > 0) target = labels[p - 1];
    }
    relabel->push_back(target);
    ++next;
  }
}

void GenSeg::ReduceHoles(protector::ShadowBlob& map, ComponentList* components) const {
  components->clear();
  const int C = map.shape_[1], H = map.shape_[2], W = map.shape_[3];
  const int N = W * H;
  if (N <= 0 || C <= 0) return;
  float* v = static_cast<float*>(map.data());
  std::vector<int> labels(N), ids(N, -1), relabel;
  LabelComponents(v, W, H, C, N, labels.data(), ids.data(), &relabel, components);
  for (int p = 0; p < N; ++p) {
    // Labels and targets were fixed before this loop, so changing v here cannot affect later
    // pixels.
    const int g = labels[p], L = relabel[ids[p]];
    if (g == L) continue;
    if (C == 1) {
      // Mirrors the score about 0, 2.5 becoming -2.5, so its magnitude survives.
      v[p] = -v[p];
    } else {
      // The winning score moves to channel L and L's former score to g, so the pixel keeps the
      // same set of scores.
      std::swap(v[static_cast<size_t>(g) * N + p], v[static_cast<size_t>(L) * N + p]);
    }
  }
}

void GenSeg::KeepLargestRegion(protector::ShadowBlob& map) const {
  const int C = map.shape_[1], H = map.shape_[2], W = map.shape_[3];
  const int N = W * H;
  if (C != 1 || N <= 0) return;
  float* v = static_cast<float*>(map.data());
  const float low = m_seg_params.threshold_low;
  std::vector<int> labels(N), ids(N, -1);
  for (int p = 0; p < N; ++p) {
    labels[p] = v[p] > low ? 1 : 0;
    // -2 is neither -1 nor a real id, so the fill skips the background and the last loop leaves
    // its values alone.
    if (labels[p] == 0) ids[p] = -2;  // background is done
  }
  std::vector<int> sizes;
  int best = -1, best_size = 0;
  for (int p = 0; p < N; ++p) {
    if (ids[p] != -1) continue;
    const int id = static_cast<int>(sizes.size());
    const int s = flood_fill_component(labels.data(), p / W, p % W, W, H, id, 1, ids.data(), nullptr);
    sizes.push_back(s);
    // The strict test lets the region met first in raster order win a tie.
    if (s > best_size) {
      best_size = s;
      best = id;
    }
  }
  // Just under threshold_low, 0.4 for 0.5, so a removed pixel fails a later v > low test.
  const float cut = static_cast<float>(static_cast<double>(low) - 0.1);
  for (int p = 0; p < N; ++p)
    if (ids[p] >= 0 && ids[p] != best) v[p] = cut;
}

// mean takes 3 floats in blue, green, red order and hist 1024: 256 bins each for blue, green, red
// and luma, whatever the byte order of the image. An unsupported format or a failed guard returns
// before either is written, so the caller's old values remain.
void GenSeg::ComputeColorStatistics(const protector::ShadowBlob& map, const unsigned char* pixels,
                                    int width, int height, int stride, int format, float* mean,
                                    float* hist) const {
  int bpp = 0, ib = 0, ir = 2;
  switch (format) {
    case CV_PIX_FMT_BGR888: bpp = 3; break;
    case CV_PIX_FMT_RGB888: bpp = 3; ib = 2; ir = 0; break;
    case CV_PIX_FMT_BGRA8888: bpp = 4; break;
    case CV_PIX_FMT_RGBA8888: bpp = 4; ib = 2; ir = 0; break;
    default: return;
  }
  const int C = map.shape_[1], Hm = map.shape_[2], Wm = map.shape_[3];
  if (C != 1 || !m_net_params.color_stat || pixels == nullptr || Wm < 1 || Hm < 1 || width < 1 ||
      height < 1)
    return;
  if (stride == 0) stride = width * bpp;
  const float* v = static_cast<const float*>(map.data());
  int count = 0;
  std::fill(hist, hist + 1024, 0.0f);
  // Corners aligned; a one-pixel map axis samples the first image pixel.
  const float fy = Hm > 1 ? static_cast<float>(height - 1) / (Hm - 1) : 0.0f;
  // With a map 5 wide and an image 9 wide, fx is 8 / 4 = 2, so column 4 samples x = 8, the last
  // pixel.
  const float fx = Wm > 1 ? static_cast<float>(width - 1) / (Wm - 1) : 0.0f;
  float acc[3] = {0, 0, 0};
  for (int j = 0; j < Hm; ++j) {
    for (int k = 0; k < Wm; ++k) {
      if (!(v[static_cast<size_t>(j) * Wm + k] > m_seg_params.threshold_high)) continue;
      const float y = fy * j, x = fx * k;
      const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
      // In the last column or row the second neighbour falls back to the first with weight 0, so
      // nothing is read past the image.
      const int x1 = x0 + 1 < width ? x0 + 1 : x0, y1 = y0 + 1 < height ? y0 + 1 : y0;
      const float ax = x0 + 1 < width ? x - x0 : 0.0f, ay = y0 + 1 < height ? y - y0 : 0.0f;
      float s[3];
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int yy, int xx) {
          return static_cast<float>(pixels[static_cast<size_t>(yy) * stride + static_cast<size_t>(xx) * bpp + c]);
        };
        const float top = at(y0, x0) + ax * (at(y0, x1) - at(y0, x0));
        const float bot = at(y1, x0) + ax * (at(y1, x1) - at(y1, x0));
        s[c] = top + ay * (bot - top);
      }
      const float blue = s[ib], green = s[1], red = s[ir];
      acc[0] += blue;
      acc[1] += green;
      acc[2] += red;
      const int b = static_cast<int>(blue + 0.5f), g = static_cast<int>(green + 0.5f),
                r = static_cast<int>(red + 0.5f);
      hist[b] += 1;
      hist[256 + g] += 1;
      hist[512 + r] += 1;
      // The weights add up to 1000 and the 500 rounds to nearest: three channels of 255 give
      // 255500 / 1000 = 255, still the last bin.
      hist[768 + (587 * g + 114 * b + 299 * r + 500) / 1000] += 1;
      ++count;
    }
  }
  if (count > 0) {
    for (int c = 0; c < 3; ++c) mean[c] = acc[c] / count;
    for (int i = 0; i < 1024; ++i) hist[i] /= count;
  } else {
    // -1 marks that no map pixel passed threshold_high; a real mean or bin share cannot be
    // negative.
    mean[0] = mean[1] = mean[2] = -1.0f;
    std::fill(hist, hist + 1024, -1.0f);
  }
}

// The second loop points the nodes on the path straight at the root, which shortens later lookups,
// so parent is modified by what reads like a query.
int find_root(int index, std::vector<int>& parent) {
  int root = index;
  while (parent[root] != root) root = parent[root];
  while (parent[index] != root) {
    const int next = parent[index];
    parent[index] = root;
    index = next;
  }
  return root;
}

// Scores of at least -join are linked into regions, but a region qualifies by its count of scores
// of at least join, which must reach N * min_share. The result is the best share of non-negative
// scores among the qualifying regions, or 0 if there are none.
float mask_confidence_score(const float* a, const float* b, int rows, int cols, float join,
                            float min_share) {
  const int N = rows * cols;
  if (N <= 0 || a == nullptr) return 0.0f;
  std::vector<float> d(N);
  for (int p = 0; p < N; ++p) d[p] = b != nullptr ? b[p] - a[p] : a[p];
  std::vector<int> parent(N), size(N);
  for (int p = 0; p < N; ++p) {
    parent[p] = p;
    size[p] = d[p] >= join ? 1 : 0;
  }
  auto unite = [&](int p, int q) {
    const int rp = find_root(p, parent), rq = find_root(q, parent);
    if (rp == rq) return;
    parent[rp] = rq;
    // Counts are kept up to date at roots, so size must be read there and not at a merged pixel.
    size[rq] += size[rp];
  };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const int p = y * cols + x;
      if (!(d[p] >= -join)) continue;
      // Looking down and right is enough, because the pixels above and to the left have already
      // tried the link from their side.
      if (y + 1 < rows && d[p + cols] >= -join) unite(p, p + cols);
      if (x + 1 < cols && d[p + 1] >= -join) unite(p, p + 1);
    }
  }
  const float need = static_cast<float>(N) * min_share;
  std::vector<int> slot(N, -1);
  std::vector<std::array<int, 3>> counters;
  for (int p = 0; p < N; ++p) {
    // A pixel below -join was never linked and is its own root; the test on d stops it from
    // opening a slot when need is 0.
    if (parent[p] == p && d[p] >= -join && static_cast<float>(size[p]) >= need) {
      slot[p] = static_cast<int>(counters.size());
      counters.push_back({0, 0, 0});
    }
  }
  for (int p = 0; p < N; ++p) {
    if (!(d[p] > -2.1972245773f)) continue;
    const int s = slot[find_root(p, parent)];
    if (s < 0) continue;
    if (d[p] >= 1.3862943611f) ++counters[s][0];
    else if (d[p] >= 0.0f) ++counters[s][1];
    else ++counters[s][2];
  }
  // 90 non-negative and 10 negative scores give 90 / 100.001, about 0.9. The 0.001 makes a region
  // with no counted pixel score 0 instead of 0 / 0.
  double best = 0.0;
  for (const auto& c : counters)
    best = std::max(best, static_cast<double>(c[0] + c[1]) / (c[0] + c[1] + c[2] + 0.001));
  return static_cast<float>(best);
}

// Returns the next region in image coordinates from 0 to 1. box is relative to R, so its default
// {0, 0, 1, 1} stands for R itself, while the early return of the same numbers stands for the
// whole image. With holes_reduced set, components must already hold this map's regions.
SegBox GenSeg::UpdateRoi(const float* predicted, const protector::ShadowBlob& map, const SegBox& R,
                         ComponentList* components, bool holes_reduced, float min_area,
                         float max_aspect, float min_score, float enlarge) const {
  SegBox box = {0, 0, 1, 1};
  float score = 1.0f;
  if (predicted != nullptr) {
    box = {predicted[0], predicted[1], predicted[2], predicted[3]};
    score = predicted[4];
  } else {
    const int C = map.shape_[1], H = map.shape_[2], W = map.shape_[3];
    const int N = W * H;
    if (!holes_reduced) {
      components->clear();
      if (N > 0 && C > 0) {
        std::vector<int> labels(N), ids(N, -1), relabel;
        LabelComponents(static_cast<const float*>(map.data()), W, H, C, N, labels.data(),
                        ids.data(), &relabel, components);
      }
    }
    if (!components->empty() && W > 0 && H > 0) {
      size_t largest = 0;
      for (size_t i = 1; i < components->size(); ++i)
        if ((*components)[i].size() > (*components)[largest].size()) largest = i;
      const double big = static_cast<double>((*components)[largest].size());
      int xmin = W, ymin = H, xmax = -1, ymax = -1;
      for (size_t i = 0; i < components->size(); ++i) {
        // Beside a largest region of 5000 pixels, one of 49 is ignored and one of 50 still widens
        // the bounds.
        if (i != largest && static_cast<double>((*components)[i].size()) < 0.01 * big) continue;
        for (int p : (*components)[i]) {
          xmin = std::min(xmin, p % W);
          xmax = std::max(xmax, p % W);
          ymin = std::min(ymin, p / W);
          ymax = std::max(ymax, p / W);
        }
      }
      // If even the largest region is under the hole limit, box keeps its default and the region
      // stays around R.
      const bool too_small = big < static_cast<float>(N) * m_seg_params.hole_reducing_param;
      if (!too_small && xmax >= xmin && ymax >= ymin) {
        // A map of one column or row spans its whole axis.
        box = {W > 1 ? static_cast<float>(std::clamp(xmin, 0, W - 1)) / (W - 1) : 0.0f,
               H > 1 ? static_cast<float>(std::clamp(ymin, 0, H - 1)) / (H - 1) : 0.0f,
               W > 1 ? static_cast<float>(std::clamp(xmax, 0, W - 1)) / (W - 1) : 1.0f,
               H > 1 ? static_cast<float>(std::clamp(ymax, 0, H - 1)) / (H - 1) : 1.0f};
      }
    }
  }
  // NaN is tested first because the comparisons inside std::clamp would let it through.
  auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  const float x0 = clamp01(R[0] + box[0] * (R[2] - R[0]));
  const float y0 = clamp01(R[1] + box[1] * (R[3] - R[1]));
  const float x1 = clamp01(R[0] + box[2] * (R[2] - R[0]));
  const float y1 = clamp01(R[1] + box[3] * (R[3] - R[1]));
  if ((x1 - x0) * (y1 - y0) < min_area || !(score >= min_score)) return {0, 0, 1, 1};
  float hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
  float r = hh != 0.0f ? hw / hh : 1.0f;
  // The longer side is stretched until the ratio reaches max_aspect; a square or a longer box is
  // left alone. With max_aspect 2, half sizes 0.3 and 0.2 have ratio 1.5, which becomes 2 and
  // gives 0.4 and 0.2.
  if (r > 1 && r < max_aspect) r = max_aspect;
  else if (r > 1 / max_aspect && r < 1) r = 1 / max_aspect;
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  float half_w, half_h;
  if (r > 1) {
    half_w = hh * r;
    half_h = hh;
  } else {
    half_w = hw;
    half_h = r > 0 ? hw / r : hh;
  }
  half_w *= enlarge;
  half_h *= enlarge;
  SegBox c = {clamp01(cx - half_w), clamp01(cy - half_h), clamp01(cx + half_w), clamp01(cy + half_h)};
  const float T = m_seg_params.updatebbox_thr;
  SegBox out = c;
  // A side that moved inward by at most T keeps its old place, which steadies the region; an
  // outward move is taken at once. With R[0] 0.20 and T 0.05, 0.23 becomes 0.20, while 0.18 and
  // 0.27 stay.
  if (c[0] - R[0] >= 0 && c[0] - R[0] <= T) out[0] = R[0];
  if (c[1] - R[1] >= 0 && c[1] - R[1] <= T) out[1] = R[1];
  if (R[2] - c[2] >= 0 && R[2] - c[2] <= T) out[2] = R[2];
  if (R[3] - c[3] >= 0 && R[3] - c[3] <= T) out[3] = R[3];
  return out;
}
