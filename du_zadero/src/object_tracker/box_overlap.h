// Overlap (intersection over union) of windows and boxes, and box helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "object_tracker/track_box.h"

namespace dovoradad {
namespace tld {

// Boxes that only touch give 0; so does an empty box (a side of 0 or less).
float intBoxOverlap(const IntBox& a, const IntBox& b);
// Every coordinate and size truncated (saturating) to an integer first.
float boxOverlap(const TrackBox& a, const TrackBox& b);
// The share of the smaller box's area that lies inside the other box, in
// [0, 1]: 1 when one box holds the other, whatever their sizes; 0 when
// either is empty. Boxes as for boxOverlap.
float intBoxNesting(const IntBox& a, const IntBox& b);
float boxNesting(const TrackBox& a, const TrackBox& b);
// The distance between the centres of the two boxes, in `from`'s longer side
// (at least one pixel).
float centreDistance(const TrackBox& from, const TrackBox& to);
IntBox toIntBox(const TrackBox& box);
IntBox windowBox(const ScanWindow& w);

// Overlap of window a with every window of the index list, in list order.
void listOverlaps(const ScanWindow* windows, int a, const std::vector<int32_t>& list, float* out);
void windowOverlaps(const ScanWindow* windows, int count, const TrackBox& box, float* out);
void intBoxOverlaps(const ScanWindow* windows, int count, const IntBox& box, float* out);

// A new box with the same geometry and tag 0.
std::unique_ptr<TrackBox> copyBox(const TrackBox& box);
TrackBox intToFloatBox(const IntBox& box);
// Integer top-left and bottom-right corners.
void boxCorners(const TrackBox& box, int32_t corners[4]);
void intBoxCorners(const IntBox& box, int32_t corners[4]);
// True when `inner` lies strictly inside `outer`.
bool isInside(const IntBox& inner, const IntBox& outer);

}  // namespace tld
}  // namespace dovoradad
