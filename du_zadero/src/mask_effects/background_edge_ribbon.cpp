/*
 * Thresholds a figure mask, traces the outlines of its background, and turns the one with the most
 * points into a textured triangle strip. BuildEdgeRibbon works in the clip space of the image it
 * is given. BuildPlacedEdgeRibbon pads the image with background up to the frame's edges, runs
 * BuildEdgeRibbon on that grid and then rescales the positions to the frame. No state is kept
 * between calls, and input that cannot be traced gives an empty ribbon.
 */
#include "mask_effects/background_edge_ribbon.h"

#include <algorithm>
#include <cmath>

#include "CImageRef.h"
#include "cvglue.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

struct RibbonPoint {
  float x, y;
};

// Image pixels that carry the grid on across a gap of frame pixels (at most
// the frame's side: beyond it nothing shows); rounded, so that a whole-frame
// image's rounding needs none. Above kMaxRibbonGrid for a gap too wide.
int64_t CarryOn(float gap, float side, float scale) {
  // A gap of 100 frame pixels at scale 4 gives 25 image pixels, a gap of 1 gives 0.25 and so none.
  // The negated test below also turns a negative gap (an image hanging over the frame) and NaN
  // into 0.
  const double n = std::min(static_cast<double>(gap), static_cast<double>(side)) / scale;
  if (!(n >= 0.5)) return 0;
  return n > kMaxRibbonGrid ? int64_t{kMaxRibbonGrid} + 1 : std::llround(n);
}

}  // namespace

EdgeRibbon BuildEdgeRibbon(const uint8_t* mask, int width, int height, int rowStride,
                           int widthPixels, bool clockwise) {
  EdgeRibbon ribbon;
  if (!mask || width <= 0 || height <= 0 || rowStride < width) return ribbon;
  // The background is set: its outer outline runs along the figure.
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * width + x] =
          mask[static_cast<size_t>(y) * rowStride + x] < 128 ? 255 : 0;
  // The pixels were packed without row padding, so the stride here is width and not rowStride.
  imgbase::CImageRef<unsigned char> binary(pixels.data(), width, height, width);
  std::vector<cvglue::Contour> contours;
  cvglue::findContours(binary, 0, 1, contours);
  if (contours.empty()) return ribbon;
  // Length is counted in contour points, not in area; on a tie the earlier contour stays.
  size_t longest = 0;
  for (size_t i = 1; i < contours.size(); ++i)
    if (contours[i].size() > contours[longest].size()) longest = i;
  const cvglue::Contour& contour = contours[longest];

  // Start half way round; the last point is left out.
  const size_t n = contour.size();
  // With n = 10 the order is 5 to 8, then 0 to 4, and point 9 is dropped.
  std::vector<imgbase::Point2i> ordered;
  for (size_t i = n / 2; i + 1 < n; ++i) ordered.push_back(contour[i]);
  for (size_t i = 0; i < n / 2; ++i) ordered.push_back(contour[i]);

  std::vector<RibbonPoint> inner;
  for (size_t i = 0; i < ordered.size(); i += 6)
    inner.push_back({static_cast<float>(ordered[i].x) / width * 2.0f - 1.0f,
                     static_cast<float>(ordered[i].y) / height * 2.0f - 1.0f});
  const size_t m = inner.size();
  // Two samples take seven ordered points, so a contour of fewer than eight points ends here.
  if (m < 2) return ribbon;

  static const float kCoordTable[12][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {0.2f, 1.0f}, {0.2f, 0.0f},
                                           {0.4f, 1.0f}, {0.4f, 0.0f}, {0.6f, 1.0f}, {0.6f, 0.0f},
                                           {0.8f, 1.0f}, {0.8f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  int counter = 0;
  auto emit = [&](const RibbonPoint& a, const RibbonPoint& b) {
    // The inner vertex goes first, so it gets v = 1 from the table and the outer one v = 0.
    ribbon.positions.insert(ribbon.positions.end(), {a.x, a.y, b.x, b.y});
  };
  for (size_t k = 0; k < m; ++k) {
    const RibbonPoint& previous = inner[k == 0 ? m - 1 : k - 1];
    const RibbonPoint& next = inner[k + 1 == m ? 0 : k + 1];
    // The chord between the two neighbours, turned by a quarter, gives the direction of widening;
    // the indices wrap round at both ends.
    float dx = previous.y - next.y, dy = next.x - previous.x;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The neighbours coincide when there are two samples, for instance; the offset then stays zero
    // instead of dividing by zero.
    if (length > 0.0f) {
      dx /= length;
      dy /= length;
    }
    const RibbonPoint outer{inner[k].x + widthPixels * dx / width,
                            inner[k].y + widthPixels * dy / height};
    emit(inner[k], outer);
    counter += 2;
    // Twelve vertices are six pairs, or five segments. Repeating the pair lets the same place
    // carry u = 1 for the old tile and u = 0 for the new one; the triangles between the twins have
    // no area.
    if (counter == 12) {
      // A new tile starts on the same edge.
      emit(inner[k], outer);
      counter = 2;
    }
  }
  const size_t vertices = ribbon.positions.size() / 2;
  // The repeated pairs make each full tile exactly twelve vertices long, so the index modulo 12
  // stays in step with the strip.
  for (size_t i = 0; i < vertices; ++i) {
    const float* entry = kCoordTable[i % 12];
    ribbon.coords.push_back(clockwise ? 1.0f - entry[0] : entry[0]);
    ribbon.coords.push_back(entry[1]);
  }
  return ribbon;
}

EdgeRibbon BuildPlacedEdgeRibbon(const uint8_t* mask, int width, int height, int rowStride,
                                 int widthPixels, bool clockwise,
                                 const RibbonPlacement& placement) {
  const RibbonPlacement& p = placement;
  const bool usable = p.frameWidth > 0 && p.frameHeight > 0 && std::isfinite(p.offsetX) &&
                      std::isfinite(p.offsetY) && std::isfinite(p.scaleX) &&
                      std::isfinite(p.scaleY) && p.scaleX > 0.0f && p.scaleY > 0.0f;
  if (!usable || !mask || width <= 0 || height <= 0 || rowStride < width)
    return BuildEdgeRibbon(mask, width, height, rowStride, widthPixels, clockwise);
  const float frameW = static_cast<float>(p.frameWidth), frameH = static_cast<float>(p.frameHeight);
  const float spanX = p.scaleX * static_cast<float>(width);
  const float spanY = p.scaleY * static_cast<float>(height);
  const int64_t left = CarryOn(p.offsetX, frameW, p.scaleX);
  const int64_t top = CarryOn(p.offsetY, frameH, p.scaleY);
  // Image 100 wide, scale 4, offset 200, frame 1000: left is 50, the remaining 400 frame pixels
  // give right = 100, and gridW is 250.
  const int64_t right = CarryOn(frameW - p.offsetX - spanX, frameW, p.scaleX);
  const int64_t bottom = CarryOn(frameH - p.offsetY - spanY, frameH, p.scaleY);
  const int64_t gridW = left + width + right, gridH = top + height + bottom;
  // The limit applies just to a padded grid; an image that needs no padding is traced at its own
  // size.
  if ((left | top | right | bottom) != 0 && (gridW > kMaxRibbonGrid || gridH > kMaxRibbonGrid)) {
    DZ_LOGE("background edge: the figure image's placement needs a grid above %d pixels a side",
            kMaxRibbonGrid);
    return EdgeRibbon();
  }
  // Zero is below the threshold of 128, so the padding counts as background.
  std::vector<uint8_t> grid(static_cast<size_t>(gridW * gridH), 0);
  for (int y = 0; y < height; ++y)
    std::copy(mask + static_cast<size_t>(y) * rowStride,
              mask + static_cast<size_t>(y) * rowStride + width,
              grid.begin() + static_cast<ptrdiff_t>((top + y) * gridW + left));
  EdgeRibbon ribbon = BuildEdgeRibbon(grid.data(), static_cast<int>(gridW),
                                      static_cast<int>(gridH), static_cast<int>(gridW),
                                      widthPixels, clockwise);
  // The grid's clip space over the frame's: its left edge at frame x0, its
  // span gridW image pixels. A whole-frame image has ax = 1 and bx = 0.
  const float gridSpanX = p.scaleX * static_cast<float>(gridW);
  const float gridSpanY = p.scaleY * static_cast<float>(gridH);
  const float x0 = p.offsetX - p.scaleX * static_cast<float>(left);
  const float y0 = p.offsetY - p.scaleY * static_cast<float>(top);
  // In the example above x0 is 0 and gridSpanX 1000, so ax = 1 and bx = 0. The grid's width
  // cancels out of the widening, whose extent in the frame follows widthPixels times the scale.
  const float ax = gridSpanX / frameW, bx = (2.0f * x0 + gridSpanX) / frameW - 1.0f;
  const float ay = gridSpanY / frameH, by = (2.0f * y0 + gridSpanY) / frameH - 1.0f;
  for (size_t i = 0; i + 1 < ribbon.positions.size(); i += 2) {
    ribbon.positions[i] = ribbon.positions[i] * ax + bx;
    ribbon.positions[i + 1] = ribbon.positions[i + 1] * ay + by;
  }
  return ribbon;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
