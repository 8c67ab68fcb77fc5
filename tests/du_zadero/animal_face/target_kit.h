// Hand-made tracking targets for the animal-tracker tests: each owns its
// points and extra record.
#pragma once

#include <deque>
#include <vector>

#include "cv_common_tracking_compact_common.h"
#include "cv_common_alignment.h"

namespace animaltest {

struct OwnedTarget {
  std::vector<float> points;        // x, y, z triples
  std::vector<float> extra_points;  // x, y, z triples
  cv_landmarks_extra_t extra{};
  bool with_extra = true;
  cv_target_t target{};

  // Points (x0 + k * dx, y0 + k * dy); extra points likewise from e0.
  static OwnedTarget Make(int id, int n, int extras, float x0 = 10, float y0 = 20) {
    OwnedTarget o;
    for (int k = 0; k < n; ++k) {
      o.points.insert(o.points.end(), {x0 + 1.5f * k, y0 + 0.75f * (k % 7), 0.5f});
    }
    for (int k = 0; k < extras; ++k) {
      o.extra_points.insert(o.extra_points.end(),
                            {3.0f + 2.25f * k + (k % 3), 7.0f + 1.25f * ((k * 5) % 11), 0});
    }
    o.target.id = id;
    o.target.detection.rect = {1, 2, 300, 400};
    o.target.landmarks.score = 0.875f;
    o.extra.transform[0] = 0.8f;
    o.extra.transform[1] = 0.3f;
    o.extra.extra_floats[0] = 0.125f;
    o.extra.extra_floats[1] = 0.625f;
    return o;
  }

  // Points the record at its own storage (after any change of the vectors).
  cv_target_t& Bind() {
    target.landmarks.points = points.empty() ? nullptr : points.data();
    target.landmarks.point_count = static_cast<int>(points.size() / 3);
    extra.extra_points = extra_points.empty() ? nullptr : extra_points.data();
    extra.extra_point_count = static_cast<int>(extra_points.size() / 3);
    target.landmarks.extra = with_extra ? &extra : nullptr;
    return target;
  }
};

// A contiguous array of bound targets.
inline std::vector<cv_target_t> Bound(std::deque<OwnedTarget>& owned) {
  std::vector<cv_target_t> out;
  for (OwnedTarget& o : owned) out.push_back(o.Bind());
  return out;
}

}  // namespace animaltest
