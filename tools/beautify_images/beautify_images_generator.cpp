/*
 * Computes every image from formulas, with no source artwork. The square tables run a colour
 * function over a grid, the two small images sample a curve, and the masks test each pixel centre
 * against regions built from face key points. Those points are a flat x, y list, decoded from a
 * record by StandardPointsFromRecord, and the mask functions refuse fewer than 212 floats. Colours
 * are worked out as floats, nominally 0 to 1, and become bytes only in ToByte.
 */
#include "beautify_images_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace beautify_images {

namespace {

uint8_t ToByte(float v) {
  const float c = std::min(1.0f, std::max(0.0f, v));
  return static_cast<uint8_t>(std::lround(c * 255.0f));
}

struct Pt {
  float x, y;
};

// There is no bounds check here; callers must first make sure that p holds 106 points.
Pt Point(const std::vector<float>& p, int k) { return {p[2 * k], p[2 * k + 1]}; }

float Distance(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Even-odd test: each edge crossed by a ray towards larger x flips the result. In a square from 0
// to 10, the point (5, 5) has only the edge at x = 10 on its right, so one flip puts it inside.
// The strict comparison at both ends counts a shared vertex consistently and skips horizontal
// edges, which would otherwise divide by zero.
bool InsidePolygon(const std::vector<Pt>& poly, float x, float y) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Pt a = poly[i], b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

std::vector<Pt> Polygon(const std::vector<float>& p, const std::vector<int>& indices) {
  std::vector<Pt> out;
  for (int k : indices) out.push_back(Point(p, k));
  return out;
}

// The face outline: the contour 0-32, then over the brows from right to left.
std::vector<Pt> FaceOutline(const std::vector<float>& p) {
  std::vector<int> indices;
  for (int k = 0; k <= 32; ++k) indices.push_back(k);
  // The brow points run backwards to continue the ring from 32; InsidePolygon itself joins the
  // last point, 33, to point 0.
  for (int k = 42; k >= 33; --k) indices.push_back(k);
  return Polygon(p, indices);
}

std::vector<Pt> Lips(const std::vector<float>& p) {
  std::vector<int> indices;
  for (int k = 84; k <= 95; ++k) indices.push_back(k);
  return Polygon(p, indices);
}

// Box around a brow's upper and lower points, 6 pixels wider on each side.
bool InsideBrow(const std::vector<float>& p, int brow, float x, float y) {
  const int upper = brow == 0 ? 33 : 38, lower = brow == 0 ? 64 : 68;
  // The limits start inverted so that the first point replaces all four.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int k = 0; k < 5; ++k) {
    const Pt a = Point(p, upper + k);
    x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
  }
  for (int k = 0; k < 4; ++k) {
    const Pt a = Point(p, lower + k);
    x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
  }
  return x >= x0 - 6 && x <= x1 + 6 && y >= y0 - 6 && y <= y1 + 6;
}

using Painter = void (*)(const std::vector<float>& p, const std::vector<Pt>& face,
                         const std::vector<Pt>& lips, float x, float y, float rgb[3]);

// Builds the outlines once, then calls the painter per pixel. A painter that leaves rgb alone
// yields black. On false, out is untouched; out.channels is never set, so it must still hold its
// default of 3.
bool PaintStandardFace(const std::vector<float>& p, const char* name, Painter paint, Image& out) {
  if (p.size() < 2 * 106) return false;
  out.name = name;
  out.width = kStandardWidth;
  out.height = kStandardHeight;
  out.pixels.assign(static_cast<size_t>(kStandardWidth) * kStandardHeight * 3, 0);
  const std::vector<Pt> face = FaceOutline(p), lips = Lips(p);
  for (int y = 0; y < kStandardHeight; ++y) {
    for (int x = 0; x < kStandardWidth; ++x) {
      float rgb[3] = {0, 0, 0};
      paint(p, face, lips, x + 0.5f, y + 0.5f, rgb);
      uint8_t* o = &out.pixels[(static_cast<size_t>(y) * kStandardWidth + x) * 3];
      for (int c = 0; c < 3; ++c) o[c] = ToByte(rgb[c]);
    }
  }
  return true;
}

// The order decides overlaps: eyes and lips lie within the face outline and would come out as skin
// if the face were tested first.
void PaintSmoothMask(const std::vector<float>& p, const std::vector<Pt>& face,
                     const std::vector<Pt>& lips, float x, float y, float rgb[3]) {
  if (InsideStandardEye(p, 0, x, y) || InsideStandardEye(p, 1, x, y)) {
    rgb[0] = 0, rgb[1] = 0, rgb[2] = 1;
  } else if (InsidePolygon(lips, x, y)) {
    rgb[0] = 1, rgb[1] = 1, rgb[2] = 0;
  } else if (InsidePolygon(face, x, y)) {
    rgb[0] = 1, rgb[1] = 1, rgb[2] = 1;
  }
}

void PaintSharpenMask(const std::vector<float>& p, const std::vector<Pt>& face,
                      const std::vector<Pt>& lips, float x, float y, float rgb[3]) {
  float w = 0.0f;
  // The brow boxes are tested before the face, so their margin keeps the full weight even where it
  // passes the outline.
  if (InsideStandardEye(p, 0, x, y) || InsideStandardEye(p, 1, x, y) || InsideBrow(p, 0, x, y) ||
      InsideBrow(p, 1, x, y) || InsidePolygon(lips, x, y)) {
    w = 1.0f;
  } else if (InsidePolygon(face, x, y)) {
    w = 0.5f;
  }
  rgb[0] = rgb[1] = rgb[2] = w;
}

}  // namespace

// The luma weights add up to 1, so the stretch keeps the luma itself until ToByte clamps a
// channel.
void ClearColour(const float in[3], float out[3]) {
  const float luma = 0.299f * in[0] + 0.587f * in[1] + 0.114f * in[2];
  for (int c = 0; c < 3; ++c) out[c] = luma + (in[c] - luma) * 1.3f;
}

void BrightColour(const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = std::log(1.0f + 0.6f * in[c]) / std::log(1.6f);
}

Image SquareTable(const std::string& name, ColourMap map) {
  Image image;
  image.name = name;
  image.width = image.height = kTableSide;
  image.pixels.assign(static_cast<size_t>(kTableSide) * kTableSide * 3, 0);
  for (int n = 0; n < 64; ++n) {
    // Tile 10, for example, starts at x = 128, y = 64 and holds blue 10 / 63.
    const int tileX = (n % 8) * 64, tileY = (n / 8) * 64;
    for (int j = 0; j < 64; ++j) {
      for (int i = 0; i < 64; ++i) {
        const float in[3] = {i / 63.0f, j / 63.0f, n / 63.0f};
        float colour[3];
        map(in, colour);
        uint8_t* o = &image.pixels[(static_cast<size_t>(tileY + j) * kTableSide + tileX + i) * 3];
        for (int c = 0; c < 3; ++c) o[c] = ToByte(colour[c]);
      }
    }
  }
  return image;
}

bool InsideStandardEye(const std::vector<float>& p, int eye, float x, float y) {
  if (p.size() < 2 * 106) return false;
  const Pt centre = Point(p, eye == 0 ? 74 : 77);
  // The factor applies to the full corner distance: an eye 40 pixels wide gets a half axis of 30,
  // not 20.
  const float rx = 0.75f * Distance(Point(p, eye == 0 ? 55 : 61), Point(p, eye == 0 ? 52 : 58));
  const float ry = Distance(Point(p, eye == 0 ? 72 : 75), Point(p, eye == 0 ? 73 : 76));
  // Coinciding key points would give a zero axis and a division by zero below, so such an eye
  // contains nothing.
  if (rx <= 0.0f || ry <= 0.0f) return false;
  const float dx = (x - centre.x) / rx, dy = (y - centre.y) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

bool StandardFaceMask(const std::vector<float>& standardPoints, Image& out) {
  return PaintStandardFace(standardPoints, "standardFaceMask", PaintSmoothMask, out);
}

bool SharpenFaceMask(const std::vector<float>& standardPoints, Image& out) {
  return PaintStandardFace(standardPoints, "sharpen_face_mask", PaintSharpenMask, out);
}

namespace {

// Projects p onto the line and clamps t to the segment, which rounds the ends of the band. A
// segment of zero length keeps t at 0 and measures to a.
float DistanceToSegment(Pt p, Pt a, Pt b) {
  const float vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
  float t = l2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / l2 : 0.0f;
  t = std::min(1.0f, std::max(0.0f, t));
  return Distance(p, {a.x + t * vx, a.y + t * vy});
}

// The band under an eye: an ellipse as wide as the eye, one eye height
// lower, outside the eye itself.
bool UnderEye(const std::vector<float>& p, int eye, float x, float y) {
  const Pt centre = Point(p, eye == 0 ? 74 : 77);
  const float rx = 0.75f * Distance(Point(p, eye == 0 ? 55 : 61), Point(p, eye == 0 ? 52 : 58));
  const float ry = Distance(Point(p, eye == 0 ? 72 : 75), Point(p, eye == 0 ? 73 : 76));
  if (rx <= 0.0f || ry <= 0.0f || InsideStandardEye(p, eye, x, y)) return false;
  // With ry = 10 the ellipse spans 5 to 27 pixels below the pupil; the eye test above removes the
  // part that overlaps the eye.
  const float dx = (x - centre.x) / rx, dy = (y - centre.y - 1.6f * ry) / (1.1f * ry);
  return dx * dx + dy * dy <= 1.0f;
}

}  // namespace

// The four tests are independent, so one pixel may set several channels. With too few points all
// four stay 0.
void BeautifyMaskAt(const std::vector<float>& p, float x, float y, float rgba[4]) {
  rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
  if (p.size() < 2 * 106) return;
  const Pt q{x, y};
  if (UnderEye(p, 0, x, y) || UnderEye(p, 1, x, y)) rgba[0] = 1.0f;
  // Nasolabial folds: from beside each nose wing (82, 83) to beside each
  // mouth corner (84, 90), 12 standard pixels either side.
  const float eye = Distance(Point(p, 74), Point(p, 77));
  for (int side = 0; side < 2; ++side) {
    const Pt wing = Point(p, side == 0 ? 82 : 83), corner = Point(p, side == 0 ? 84 : 90);
    // The shift goes away from the nose and scales with the pupil distance: 200 pixels move the
    // band 16 to each side.
    const float out = (side == 0 ? -1.0f : 1.0f) * 0.08f * eye;
    if (DistanceToSegment(q, {wing.x + out, wing.y}, {corner.x + out, corner.y}) < 12.0f)
      rgba[1] = 1.0f;
  }
  if (InsideStandardEye(p, 0, x, y) || InsideStandardEye(p, 1, x, y)) rgba[2] = 1.0f;
  if (InsidePolygon(Polygon(p, {96, 97, 98, 99, 100, 101, 102, 103}), x, y)) rgba[3] = 1.0f;
}

bool BeautifyMask(const std::vector<float>& standardPoints, Image& out) {
  if (standardPoints.size() < 2 * 106) return false;
  out.name = "beautifyMask";
  out.width = kStandardWidth;
  out.height = kStandardHeight;
  // The row stride used when writing the PNG is derived from this, so it must match the four bytes
  // stored per pixel.
  out.channels = 4;
  out.pixels.assign(static_cast<size_t>(kStandardWidth) * kStandardHeight * 4, 0);
  for (int y = 0; y < kStandardHeight; ++y)
    for (int x = 0; x < kStandardWidth; ++x) {
      float rgba[4];
      BeautifyMaskAt(standardPoints, x + 0.5f, y + 0.5f, rgba);
      uint8_t* o = &out.pixels[(static_cast<size_t>(y) * kStandardWidth + x) * 4];
      for (int c = 0; c < 4; ++c) o[c] = ToByte(rgba[c]);
    }
  return true;
}

float AppleHighlightAt(float r) {
  if (!(r < 1.0f)) return 0.0f;
  // The exponential alone is still about 0.018 at r = 1, or byte 5, which would leave a visible
  // rim.
  const float fade = 1.0f - r * r;
  return std::exp(-4.0f * r * r) * fade;
}

Image AppleHighlight() {
  Image image;
  image.name = "appleMusle";
  image.width = image.height = 128;
  image.pixels.assign(128 * 128 * 3, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The centre falls between pixels 63 and 64, which keeps the spot symmetric; corners lie
      // beyond r = 1 and stay black.
      const float r = std::hypot(x + 0.5f - 64.0f, y + 0.5f - 64.0f) / 64.0f;
      const uint8_t v = ToByte(AppleHighlightAt(r));
      for (int c = 0; c < 3; ++c) image.pixels[(static_cast<size_t>(y) * 128 + x) * 3 + c] = v;
    }
  return image;
}

// Dividing by log(3) maps 1 to 1; an input of 0.5 rises to about 0.63.
float WhitenCurve(float x) { return std::log(1.0f + 2.0f * x) / std::log(3.0f); }

Image WhitenLookup() {
  Image image;
  image.name = "lookupWhiten";
  image.width = 256;
  image.height = 1;
  image.pixels.assign(256 * 3, 0);
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = ToByte(WhitenCurve(i / 255.0f));
    for (int c = 0; c < 3; ++c) image.pixels[static_cast<size_t>(i) * 3 + c] = v;
  }
  return image;
}

std::vector<float> StandardPointsFromRecord(const std::vector<uint8_t>& record) {
  int32_t count = 0;
  if (record.size() < 4) return {};
  std::memcpy(&count, record.data(), 4);
  // The count is of floats, not points. It is widened before the multiplication so that a huge
  // value cannot overflow and pass; bytes after the floats are ignored.
  if (count <= 0 || static_cast<uint64_t>(count) * 4 > record.size() - 4) return {};
  std::vector<float> points(static_cast<size_t>(count));
  std::memcpy(points.data(), record.data() + 4, points.size() * 4);
  return points;
}

}  // namespace beautify_images
