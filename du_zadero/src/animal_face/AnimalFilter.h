// Temporal smoothing of one tracked dog's 102 key points: every coordinate is
// averaged over the last four frames with a fixed weight per frame age times
// a Gaussian of its distance to the newest value, whose width follows the
// size of the face.
#pragma once

#include <cstdint>
#include <vector>

namespace dovoradad {

class AnimalFilter {
 public:
  static constexpr int kPoints = 102;
  static constexpr int kValues = 2 * kPoints;
  struct alignas(16) PointSet {
    float v[kValues];
  };

  explicit AnimalFilter(int32_t id);
  virtual ~AnimalFilter();

  // Records the frame's points (x, y pairs) and writes the smoothed points.
  void filter(const float* points, float* out);

  // Weighted average of the history entries for each value; the last entry
  // is the newest. sigma2 = 0 (or not a number) gives the newest values.
  static void weightedAverage(const std::vector<PointSet>& history, const float* timeWeights,
                              int n, float sigma2, float* out);

  bool seen = false;
  int32_t targetId;
  int32_t historyLength = 4;
  std::vector<PointSet> history;
  float timeWeights[4] = {0.0474198014f, 0.163179919f, 0.344490916f, 0.444909334f};
};

}  // namespace dovoradad
