/*
 * Box arithmetic for a detector: turning predicted deltas into boxes, mapping coordinates from the
 * network input to the frame, measuring overlap and thinning a list to its non-overlapping
 * members. Apart from the plain overlap, sizes count both end pixels, so a side is x2 - x1 + 1.
 * suppressBoxes treats the order of its input as priority and never looks at scores, so sort with
 * sortByScore first when the best box should win.
 */
#include <algorithm>
#include <cmath>

#include "rcnnDetect.h"

// Zero deltas give the input box back: 0..9 has width 10 and centre 4.5, and 4.5 -/+ (10 - 1) / 2
// is 0 and 9 again. dx and dy are fractions of the box's size, dw and dh logarithms of the growth.
void DecodeDeltas(float x1, float y1, float x2, float y2, float dx, float dy, float dw, float dh,
                  DetectionBox* out) {
  const float width = x2 - x1 + 1.f;
  const float height = y2 - y1 + 1.f;
  const float cx = x1 + (width - 1.f) * 0.5f;
  const float cy = y1 + (height - 1.f) * 0.5f;
  const float px = cx + width * dx;
  const float py = cy + height * dy;
  const float pw = width * static_cast<float>(std::exp(static_cast<double>(dw)));
  const float ph = height * static_cast<float>(std::exp(static_cast<double>(dh)));
  out->x1 = px - (pw - 1.f) * 0.5f;
  out->x2 = px + (pw - 1.f) * 0.5f;
  out->y1 = py - (ph - 1.f) * 0.5f;
  out->y2 = py + (ph - 1.f) * 0.5f;
}

float MapToFrame(float v, int frame, int input) {
  // An input side of 1 has no scale between its single pixel and the frame.
  float mapped = v;
  // Coordinates are 1-based, so 1 maps to 1 and input maps to frame. With input 101 and frame 201,
  // v = 51 gives 50 * 200 / 100 + 1 = 101.
  if (input != 1)
    mapped = (v - 1.f) * static_cast<float>(frame - 1) / static_cast<float>(input - 1) + 1.f;
  const float hi = static_cast<float>(frame);
  if (!(mapped >= 1.f)) mapped = 1.f;  // NaN lands on 1 as well
  if (mapped > hi) mapped = hi;
  return mapped;
}

namespace {

float InclusiveArea(const DetectionBox& b) { return (b.x2 - b.x1 + 1.f) * (b.y2 - b.y1 + 1.f); }

// Inclusive intersection sides, each floored at 0.
float InclusiveIntersection(const DetectionBox& a, const DetectionBox& b) {
  const float iw = std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1.f;
  const float ih = std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1.f;
  return std::max(iw, 0.f) * std::max(ih, 0.f);
}

}  // namespace

float OverlapIoU(const DetectionBox& a, const DetectionBox& b) {
  const float inter = InclusiveIntersection(a, b);
  return inter / (InclusiveArea(a) + InclusiveArea(b) - inter);
}

// Sides are x2 - x1 without the extra pixel, so results differ from OverlapIoU: 0..10 and 5..15 on
// equal rows give 1/3 here.
float OverlapIoUPlain(const DetectionBox& a, const DetectionBox& b) {
  const float iw = std::max(std::min(a.x2, b.x2) - std::max(a.x1, b.x1), 0.f);
  const float ih = std::max(std::min(a.y2, b.y2) - std::max(a.y1, b.y1), 0.f);
  const float inter = iw * ih;
  const float areas = (a.x2 - a.x1) * (a.y2 - a.y1) + (b.x2 - b.x1) * (b.y2 - b.y1);
  return inter / (areas - inter);
}

// A small box lying inside a large one scores 1 here, however low its IoU is.
float OverlapMaxRatio(const DetectionBox& a, const DetectionBox& b) {
  const float inter = InclusiveIntersection(a, b);
  return std::max(inter / InclusiveArea(a), inter / InclusiveArea(b));
}

void suppressBoxes(const DetectionBox* boxes, int count, std::vector<int>* kept, int mode,
                   float threshold) {
  if (count <= 0) return;
  std::vector<float> areas(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) areas[i] = InclusiveArea(boxes[i]);
  std::vector<int> alive(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) alive[i] = i;
  while (!alive.empty()) {
    const int k = alive.front();
    // Indices into boxes are appended; kept is not emptied first.
    kept->push_back(k);
    const DetectionBox& a = boxes[k];
    size_t next = 0;
    for (size_t j = 1; j < alive.size(); ++j) {
      const int i = alive[j];
      const DetectionBox& b = boxes[i];
      bool remove = false;
      // Boxes of different labels never remove each other.
      if (b.label == a.label) {
        const float iw = std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1.f;
        const float ih = std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1.f;
        if (iw > 0.f && ih > 0.f) {
          const float inter = iw * ih;
          const float measure = mode == 0 ? inter / (areas[k] + areas[i] - inter)
                                          : std::max(inter / areas[i], inter / areas[k]);
          remove = measure > threshold;
        }
      }
      // Survivors are packed in place. next never passes j, so no unread entry is overwritten, and
      // leaving out the front entry shortens the list every round, which ends the outer loop.
      if (!remove) alive[next++] = i;
    }
    alive.resize(next);
  }
}

// Highest score first; equal scores keep their input order, so suppression stays repeatable.
void sortByScore(std::vector<DetectionBox>& boxes) {
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const DetectionBox& a, const DetectionBox& b) { return a.score > b.score; });
}
