/*
 * Measures how far two boxes overlap, nest or lie apart, and converts between float boxes, scan
 * windows and integer boxes. Float boxes pass through toIntBox and scan windows through windowBox,
 * so the area arithmetic is done on integer boxes alone. Nothing here keeps state; the list
 * functions write one float per window into an array the caller has sized.
 */
#include "object_tracker/box_overlap.h"

#include <algorithm>
#include <cmath>

#include "dz/saturate.h"

namespace dovoradad {
namespace tld {

namespace {

// The area the two boxes share; 0 when they only touch or are apart, or
// when either has a side of 0 or less (two negative sides would otherwise
// make a positive product).
double intersectionArea(const IntBox& a, const IntBox& b) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return 0.0;
  // Edges in 64 bits: saturated boxes must not overflow.
  const int64_t ar = static_cast<int64_t>(a.x) + a.width, ab = static_cast<int64_t>(a.y) + a.height;
  const int64_t br = static_cast<int64_t>(b.x) + b.width, bb = static_cast<int64_t>(b.y) + b.height;
  // Strict tests let touching boxes through, but their shared side is then 0: with a.x = 0,
  // a.width = 10 and b.x = 10 it is 10 - 10.
  if (br < a.x || bb < a.y || ar < b.x || ab < b.y) return 0.0;
  // Products in double: exact for every real box, and no overflow for
  // saturated ones.
  return static_cast<double>(std::min(ar, br) - std::max<int64_t>(a.x, b.x)) *
         static_cast<double>(std::min(ab, bb) - std::max<int64_t>(a.y, b.y));
}

}  // namespace

float intBoxOverlap(const IntBox& a, const IntBox& b) {
  const double intersection = intersectionArea(a, b);
  // The shared part is counted in both areas, so it comes off once: two 10 x 10 boxes 5 apart in x
  // share 50, the union is 150 and the overlap 0.33.
  const double unionArea = static_cast<double>(a.width) * a.height +
                           static_cast<double>(b.width) * b.height - intersection;
  if (!(unionArea > 0.0)) return 0.0f;
  return static_cast<float>(intersection) / static_cast<float>(unionArea);
}

// Unlike intBoxOverlap, this ignores the difference in size: a 10 x 10 box within a 40 x 40 one
// gives 1 here, but 100 / 1600 = 0.0625 there.
float intBoxNesting(const IntBox& a, const IntBox& b) {
  const double smaller = std::min(static_cast<double>(a.width) * a.height, static_cast<double>(b.width) * b.height);
  if (!(smaller > 0.0)) return 0.0f;
  return static_cast<float>(intersectionArea(a, b) / smaller);
}

// Not symmetric, since only `from` sets the scale. The floor of 1 keeps an empty `from` from
// dividing by 0.
float centreDistance(const TrackBox& from, const TrackBox& to) {
  const float dx = (to.x + 0.5f * to.width) - (from.x + 0.5f * from.width);
  const float dy = (to.y + 0.5f * to.height) - (from.y + 0.5f * from.height);
  return std::sqrt(dx * dx + dy * dy) / std::max(1.0f, std::max(from.width, from.height));
}

IntBox toIntBox(const TrackBox& box) {
  return {dz::saturate_f32_to_i32(box.x), dz::saturate_f32_to_i32(box.y),
          dz::saturate_f32_to_i32(box.width), dz::saturate_f32_to_i32(box.height)};
}

IntBox windowBox(const ScanWindow& w) { return {w.x, w.y, w.width, w.height}; }

float boxOverlap(const TrackBox& a, const TrackBox& b) { return intBoxOverlap(toIntBox(a), toIntBox(b)); }

float boxNesting(const TrackBox& a, const TrackBox& b) { return intBoxNesting(toIntBox(a), toIntBox(b)); }

// `out` needs room for list.size() values, and each index must be valid in `windows`; neither is
// checked.
void listOverlaps(const ScanWindow* windows, int a, const std::vector<int32_t>& list, float* out) {
  const IntBox box = windowBox(windows[a]);
  for (size_t i = 0; i < list.size(); ++i) out[i] = intBoxOverlap(box, windowBox(windows[list[i]]));
}

void intBoxOverlaps(const ScanWindow* windows, int count, const IntBox& box, float* out) {
  for (int i = 0; i < count; ++i) out[i] = intBoxOverlap(windowBox(windows[i]), box);
}

void windowOverlaps(const ScanWindow* windows, int count, const TrackBox& box, float* out) {
  intBoxOverlaps(windows, count, toIntBox(box), out);
}

std::unique_ptr<TrackBox> copyBox(const TrackBox& box) {
  auto copy = std::make_unique<TrackBox>(box);
  copy->tag = 0;
  return copy;
}

TrackBox intToFloatBox(const IntBox& box) {
  TrackBox out;
  out.x = static_cast<float>(box.x);
  out.y = static_cast<float>(box.y);
  out.width = static_cast<float>(box.width);
  out.height = static_cast<float>(box.height);
  return out;
}

void boxCorners(const TrackBox& box, int32_t corners[4]) {
  corners[0] = dz::saturate_f32_to_i32(box.x);
  corners[1] = dz::saturate_f32_to_i32(box.y);
  corners[2] = dz::saturate_f32_to_i32(box.x + box.width);
  corners[3] = dz::saturate_f32_to_i32(box.y + box.height);
}

void intBoxCorners(const IntBox& box, int32_t corners[4]) {
  corners[0] = box.x;
  corners[1] = box.y;
  // A double holds the sum of two 32-bit integers exactly, so a far edge out of range saturates
  // instead of overflowing.
  corners[2] = dz::saturate_f64_to_i32(static_cast<double>(box.x) + box.width);
  corners[3] = dz::saturate_f64_to_i32(static_cast<double>(box.y) + box.height);
}

// A shared edge on one side is enough for false, so a box is not inside itself.
bool isInside(const IntBox& inner, const IntBox& outer) {
  return outer.x < inner.x && outer.y < inner.y &&
         static_cast<int64_t>(inner.x) + inner.width < static_cast<int64_t>(outer.x) + outer.width &&
         static_cast<int64_t>(inner.y) + inner.height < static_cast<int64_t>(outer.y) + outer.height;
}

}  // namespace tld
}  // namespace dovoradad
