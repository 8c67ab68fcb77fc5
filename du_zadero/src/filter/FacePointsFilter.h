// Per-part landmark smoother of one tracked face. Each point is predicted
// from the face's last two outputs (constant velocity); a facial part whose
// points all stay within a small, face-size-relative distance of the
// prediction is pulled towards it, a part with any point beyond that passes
// through untouched so real motion is never lagged.
#pragma once

#include <string>
#include <vector>

namespace dovoradad {

struct FacePart {
  std::string name;
  std::vector<int> indices;  // into the 106-point order
};

// The six parts in their fixed order (eyebrows, eyes, nose, mouth), filled
// once per process.
const std::vector<FacePart>& face_part_table();

class FacePointsFilter {
 public:
  // points: count points in the 106-point order, x at points[i * stride]
  // and y right after it (stride >= 2 floats). Changed in place. The first
  // two frames of a face pass unchanged. A face of fewer than 104 points (or
  // one shorter than its history) passes unchanged and restarts the history.
  void update(float* points, int count, int stride = 2);

  size_t history_size() const { return history_.size(); }

 private:
  struct Point {
    float x, y;
  };
  void Remember(const float* points, int count, int stride);

  std::vector<std::vector<Point>> history_;  // older first, at most two
};

}  // namespace dovoradad
