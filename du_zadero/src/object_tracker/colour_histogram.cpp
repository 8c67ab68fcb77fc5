/*
 * Counts the pixels of a region of a packed colour frame into a joint blue, green and red
 * histogram of shares, and compares such histograms. The histogram functions look up the channel
 * layout, check the frame, clip a region and pass it to CountColours; a refusal on the way comes
 * back as an empty histogram, which the comparisons answer with -1. A 32-level histogram can be
 * rebinned later to 8 levels under other channel factors, without its frame. Weights made from a
 * surround histogram tell the weighted comparison which bins count less.
 */
#include "object_tracker/colour_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "object_tracker/exposure.h"

namespace dovoradad {

namespace {

constexpr int kBins = 8 * 8 * 8;
// The fine histogram: 32 levels a channel (8 grey levels each).
constexpr int kFineLevels = 32;

// Zero bytes stands for a format without packed colour, so such frames stop here. The row length
// is worked out in 64 bits, where width times bytes cannot overflow; a negative stride fails the
// same test.
bool Readable(const unsigned char* image, const ColourLayout& layout, int width, int height, int stride) {
  return image != nullptr && layout.bytes != 0 && width >= 1 && height >= 1 &&
         int64_t{stride} >= int64_t{width} * layout.bytes;
}

// The colours of the pixels in [x0, x1) x [y0, y1) (already inside the
// frame) that lie outside `hole`, as shares of their count; empty for none.
// `levels` a channel (8 or kFineLevels), each channel times its factor.
std::vector<float> CountColours(const unsigned char* image, const ColourLayout& layout, int stride, int64_t x0,
                                int64_t y0, int64_t x1, int64_t y1, const gx_rect_t& hole,
                                const ColourFactors& factors = ColourFactors(), int levels = 8) {
  std::vector<float> bins(static_cast<size_t>(levels * levels * levels), 0.0f);
  // 256 levels shifted by 3 leave 32 bins, by 5 leave 8: level 200 falls in bin 25 or bin 6.
  const int shift = levels == kFineLevels ? 3 : 5;
  uint8_t blue[256], green[256], red[256];
  // Scaling and binning are folded into one table per channel, so the pixel loop needs only
  // lookups. At factor 1.5 and 8 levels, level 100 becomes 150 and then bin 4.
  ScaledLevels(factors.blue, blue);
  ScaledLevels(factors.green, green);
  ScaledLevels(factors.red, red);
  for (uint8_t* bin : {blue, green, red})
    for (int v = 0; v < 256; ++v) bin[v] = static_cast<uint8_t>(bin[v] >> shift);
  int64_t n = 0;
  for (int64_t y = y0; y < y1; ++y) {
    const unsigned char* row = image + y * stride;
    // An all-zero hole has no rows, so nothing is left out.
    const bool holeRow = y >= hole.top && y < hole.bottom;
    for (int64_t x = x0; x < x1; ++x) {
      if (holeRow && x >= hole.left && x < hole.right) continue;
      const unsigned char* p = row + x * layout.bytes;
      // Blue is the most significant digit: at 8 levels, bins 4, 1 and 7 give (4 * 8 + 1) * 8 + 7
      // = 271. ColoursAtExposure relies on the same order.
      bins[static_cast<size_t>((blue[p[layout.blue]] * levels + green[p[layout.green]]) * levels +
                               red[p[layout.red]])] += 1.0f;
      ++n;
    }
  }
  // The hole can cover the whole clipped region; without this the shares would be divided by zero.
  if (n == 0) return {};
  for (float& v : bins) v /= static_cast<float>(n);
  return bins;
}

// The box with a ring of half its width left and right and half its height
// above and below, clipped to the frame (in 64 bits: the box is the
// caller's); false where nothing of it is left.
struct Region {
  int64_t x0, y0, x1, y1;
};

// Columns 10 to 30 widen to 0 to 40. An odd side rounds the ring down: a width of 5 adds 2 on each
// side.
bool SurroundRegion(int width, int height, const gx_rect_t& box, Region* out) {
  const int64_t w = int64_t{box.right} - box.left, h = int64_t{box.bottom} - box.top;
  if (w < 1 || h < 1) return false;
  out->x0 = std::max<int64_t>(0, box.left - w / 2);
  out->y0 = std::max<int64_t>(0, box.top - h / 2);
  out->x1 = std::min<int64_t>(width, int64_t{box.right} + w / 2);
  out->y1 = std::min<int64_t>(height, int64_t{box.bottom} + h / 2);
  return out->x0 < out->x1 && out->y0 < out->y1;
}

}  // namespace

ColourLayout ColourLayoutOf(int pixel_format) {
  switch (pixel_format) {
    case GX_PIX_FMT_BGR888: return {3, 0, 1, 2};
    case GX_PIX_FMT_RGB888: return {3, 2, 1, 0};
    case GX_PIX_FMT_BGRA8888: return {4, 0, 1, 2};
    case GX_PIX_FMT_RGBA8888: return {4, 2, 1, 0};
    // Zero bytes per pixel, which Readable refuses.
    default: return {};
  }
}

namespace {

// The inner three fifths of a box, clipped to the frame (in 64 bits: the box
// is the caller's); false where nothing of it is left.
bool InnerRegion(int width, int height, const gx_rect_t& box, Region* out) {
  const int64_t w = int64_t{box.right} - box.left, h = int64_t{box.bottom} - box.top;
  if (w < 1 || h < 1) return false;
  out->x0 = std::max<int64_t>(0, box.left + w / 5);
  out->y0 = std::max<int64_t>(0, box.top + h / 5);
  // Columns 10 to 30 give 14 to 26. The least of 1 keeps a box one pixel wide from shrinking to
  // nothing, as 1 * 3 / 5 is 0.
  out->x1 = std::min<int64_t>(width, box.left + w / 5 + std::max<int64_t>(1, w * 3 / 5));
  out->y1 = std::min<int64_t>(height, box.top + h / 5 + std::max<int64_t>(1, h * 3 / 5));
  return out->x0 < out->x1 && out->y0 < out->y1;
}

std::vector<float> InnerColours(const unsigned char* image, int pixel_format, int width, int height, int stride,
                                const gx_rect_t& box, const ColourFactors& factors, int levels) {
  const ColourLayout layout = ColourLayoutOf(pixel_format);
  Region region;
  if (!Readable(image, layout, width, height, stride) || !InnerRegion(width, height, box, &region)) return {};
  return CountColours(image, layout, stride, region.x0, region.y0, region.x1, region.y1, gx_rect_t{0, 0, 0, 0},
                      factors, levels);
}

}  // namespace

std::vector<float> BoxColours(const unsigned char* image, int pixel_format, int width, int height, int stride,
                              const gx_rect_t& box, const ColourFactors& factors) {
  return InnerColours(image, pixel_format, width, height, stride, box, factors, 8);
}

std::vector<float> FineBoxColours(const unsigned char* image, int pixel_format, int width, int height, int stride,
                                  const gx_rect_t& box) {
  return InnerColours(image, pixel_format, width, height, stride, box, ColourFactors(), kFineLevels);
}

namespace {

// Each fine level's middle as a frame `1 / factor` times as bright shows
// it, up to 255, brought back by `factor` and binned as BoxColours bins.
void FineLevelBins(float factor, int bin[kFineLevels]) {
  for (int i = 0; i < kFineLevels; ++i) {
    // 3.5 is the middle of the eight grey levels 0 to 7 that share a fine bin. At factor 0.5,
    // level 20 (163.5) would show as 327, is clipped to 255 and comes back as 128, bin 4, where
    // unclipped it would be bin 5.
    const float shown = std::min(255.0f, (static_cast<float>(i) * 8.0f + 3.5f) / factor);
    bin[i] = static_cast<int>(std::min(255L, std::lround(std::round(shown) * factor)) >> 5);
  }
}

}  // namespace

std::vector<float> ColoursAtExposure(const std::vector<float>& fine, const ColourFactors& factors) {
  // Also turns away the empty histogram FineBoxColours gives for a box it cannot read; the loops
  // below index all 32768 bins.
  if (fine.size() != static_cast<size_t>(kFineLevels * kFineLevels * kFineLevels)) return {};
  int blue[kFineLevels], green[kFineLevels], red[kFineLevels];
  FineLevelBins(factors.blue, blue);
  FineLevelBins(factors.green, green);
  FineLevelBins(factors.red, red);
  std::vector<float> bins(kBins, 0.0f);
  for (int b = 0; b < kFineLevels; ++b)
    for (int g = 0; g < kFineLevels; ++g)
      for (int r = 0; r < kFineLevels; ++r) {
        const float share = fine[static_cast<size_t>((b * kFineLevels + g) * kFineLevels + r)];
        // Several fine bins can land in one coarse bin, so shares are added, and their total
        // carries over.
        if (share != 0.0f) bins[static_cast<size_t>(blue[b] * 64 + green[g] * 8 + red[r])] += share;
      }
  return bins;
}

std::vector<float> SurroundColours(const unsigned char* image, int pixel_format, int width, int height,
                                   int stride, const gx_rect_t& box) {
  const ColourLayout layout = ColourLayoutOf(pixel_format);
  Region region;
  if (!Readable(image, layout, width, height, stride) || !SurroundRegion(width, height, box, &region)) return {};
  // The box itself is the hole, so only the ring is counted.
  return CountColours(image, layout, stride, region.x0, region.y0, region.x1, region.y1, box);
}

float GreyShare(const unsigned char* image, int pixel_format, int width, int height, int stride,
                const gx_rect_t& box) {
  const ColourLayout layout = ColourLayoutOf(pixel_format);
  Region region;
  if (!Readable(image, layout, width, height, stride) || !SurroundRegion(width, height, box, &region)) return -1.0f;
  int64_t grey = 0;
  for (int64_t y = region.y0; y < region.y1; ++y) {
    const unsigned char* row = image + y * stride;
    for (int64_t x = region.x0; x < region.x1; ++x) {
      const unsigned char* p = row + x * layout.bytes;
      const int b = p[layout.blue], g = p[layout.green], r = p[layout.red];
      // The comparison adds 1 or 0: channels 100, 104 and 108 count as grey, 100, 104 and 109 do
      // not. Unlike in SurroundColours, the box's own pixels are included.
      grey += std::max({b, g, r}) - std::min({b, g, r}) <= kGreySpread;
    }
  }
  return static_cast<float>(static_cast<double>(grey) /
                            static_cast<double>((region.x1 - region.x0) * (region.y1 - region.y0)));
}

// A colour on 2 % of the surroundings weighs 0.005 / 0.02 = 0.25. No weight reaches 0, so a colour
// the object shares with its background still counts a little.
std::vector<float> BackgroundWeights(const std::vector<float>& surround) {
  if (surround.empty()) return {};
  std::vector<float> weights(surround.size(), 1.0f);
  for (size_t i = 0; i < surround.size(); ++i)
    if (surround[i] > kBackgroundShare) weights[i] = kBackgroundShare / surround[i];
  return weights;
}

float WeightedColourLikeness(const std::vector<float>& weights, const std::vector<float>& a,
                             const std::vector<float>& b) {
  if (weights.empty()) return ColourLikeness(a, b);
  if (a.empty() || a.size() != b.size() || weights.size() != a.size()) return -1.0f;
  double sa = 0.0, sb = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    sa += static_cast<double>(weights[i]) * a[i];
    sb += static_cast<double>(weights[i]) * b[i];
  }
  // With no weighted colour on one side there is nothing to normalise by; the answer is 0, not the
  // -1 kept for histograms that cannot be compared.
  if (!(sa > 0.0) || !(sb > 0.0)) return 0.0f;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += weights[i] * std::sqrt(static_cast<double>(a[i]) * b[i]);
  // Dividing once by the root of both sums equals bringing each weighted histogram to a sum of 1
  // first, since each bin's weight comes out of its root whole.
  return static_cast<float>(std::min(sum / std::sqrt(sa * sb), 1.0));
}

float ColourLikeness(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.empty() || a.size() != b.size()) return -1.0f;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::sqrt(static_cast<double>(a[i]) * b[i]);
  // Equal histograms sum to 1, and rounding may carry them just past it, hence the limit. Shares
  // of 0.5 and 0.5 against 1 and 0 give 0.71.
  return static_cast<float>(std::min(sum, 1.0));
}

}  // namespace dovoradad
