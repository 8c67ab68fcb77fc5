// Temporal filter of one face's dense mesh: the last four frames, averaged
// per coordinate with weights that fall with the distance from the newest
// frame, so still vertices average over all four frames and moving ones
// follow the newest.
#pragma once

#include <array>
#include <vector>

#include "du_zadero_human_action.h"

namespace dovoradad {

// Distance between the x-y centroids of the two eye vertex groups; 0 for a
// frame too short to hold them.
float mesh_eye_distance(const gx_point3f_t* frame, int count);

// history: four frames of `count` vertices (oldest first, the newest last);
// out: count vertices. D: the newest frame's eye distance, sigma = D / 16.
void temporal_weighted_average(const std::array<const gx_point3f_t*, 4>& history, int count,
                               const std::array<float, 4>& frame_weights, float D, float sigma,
                               gx_point3f_t* out);

class MeshTemporalFilter {
 public:
  static constexpr int kWindow = 4;
  // Filters frame (count vertices) into out (count vertices; may be the
  // frame itself) and advances the history. A new filter starts with four
  // copies of its first frame; a frame with eye distance 0 (or a vertex
  // count unlike the history's) passes unchanged.
  void filter(const gx_point3f_t* frame, int count, gx_point3f_t* out);

  bool touched = false;

 private:
  std::vector<std::vector<gx_point3f_t>> history_;  // oldest first
};

extern const std::array<float, 4> kMeshFrameWeights;

}  // namespace dovoradad
