/*
 * Smooths a dense face mesh over a sliding window of four frames. The filter stores a copy of the
 * new frame, measures its eye distance, and has the weighted average pull each coordinate toward
 * those older values that lie close to the newest. Both the tolerance and the damping are relative
 * to the eye distance, so a large and a small face are smoothed alike.
 */
#include "human_action/MeshTemporalFilter.h"

#include <algorithm>
#include <cmath>

#include "human_action/mesh_tables.h"

namespace dovoradad {

// Oldest to newest, adding up to about 1. The average divides by the weights it used, so the sum
// need not be exact.
const std::array<float, 4> kMeshFrameWeights = {0.047419801f, 0.16317992f, 0.34449092f,
                                                0.44490933f};

namespace {

template <size_t N>
bool Centroid(const gx_point3f_t* frame, int count, const std::array<int, N>& group, float* x,
              float* y) {
  float sx = 0, sy = 0;
  for (int v : group) {
    // A frame too short for the group fails here, before the read would pass its end.
    if (v >= count) return false;
    sx += frame[v].x;
    sy += frame[v].y;
  }
  *x = sx / static_cast<float>(N);
  *y = sy / static_cast<float>(N);
  return true;
}

}  // namespace

float mesh_eye_distance(const gx_point3f_t* frame, int count) {
  float ax, ay, bx, by;
  if (frame == nullptr || !Centroid(frame, count, mesh_tables::kEyeGroupA, &ax, &ay) ||
      !Centroid(frame, count, mesh_tables::kEyeGroupB, &bx, &by))
    return 0.f;
  const float dx = ax - bx, dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

void temporal_weighted_average(const std::array<const gx_point3f_t*, 4>& history, int count,
                               const std::array<float, 4>& frame_weights, float D, float sigma,
                               gx_point3f_t* out) {
  const gx_point3f_t* newest = history[3];
  const float sigma2 = sigma * sigma;
  for (int v = 0; v < count; ++v) {
    const float* h3 = &newest[v].x;
    float num[3] = {0, 0, 0}, den[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const float* hk = &history[static_cast<size_t>(k)][v].x;
      float d[3], w[3];
      for (int c = 0; c < 3; ++c) {
        d[c] = hk[c] - h3[c];
        w[c] = std::exp(-(d[c] * d[c]) / sigma2);
      }
      // The shift as a fraction of the eye distance. With D 100, a shift of 4 along x gives m 0.04
      // and damp 3, and w for x is exp(-16 / 39.06), about 0.66.
      const float m = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / D;
      const float damp = m > 0.02f ? 1 + 50 * m : 1.f;
      for (int c = 0; c < 3; ++c) {
        const float wk = w[c] / damp * frame_weights[static_cast<size_t>(k)];
        num[c] += wk * hk[c];
        den[c] += wk;
      }
    }
    // For finite input den is at least 0.44: the newest frame differs from itself by 0, so its w
    // and damp are both 1.
    out[v] = {num[0] / den[0], num[1] / den[1], num[2] / den[2]};
  }
}

void MeshTemporalFilter::filter(const gx_point3f_t* frame, int count, gx_point3f_t* out) {
  if (frame == nullptr || out == nullptr || count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  if (!history_.empty() && history_.back().size() != n) history_.clear();
  const float D = mesh_eye_distance(frame, count);
  while (history_.size() < static_cast<size_t>(kWindow)) history_.emplace_back(frame, frame + n);
  // Slide: the oldest frame's storage takes the newest frame.
  std::rotate(history_.begin(), history_.begin() + 1, history_.end());
  std::copy(frame, frame + n, history_.back().begin());
  // Written as a negation so that NaN is caught too. The frame is already in the history and takes
  // part in later averages.
  if (!(D > 0.f) || !std::isfinite(D)) {
    if (out != frame) std::copy(frame, frame + n, out);
    return;
  }
  temporal_weighted_average({history_[0].data(), history_[1].data(), history_[2].data(),
                             history_[3].data()},
                            count, kMeshFrameWeights, D, D / 16, out);
}

}  // namespace dovoradad
