#include "animal_face/AnimalFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dovoradad {

namespace {

// The vector exponential this filter was tuned with clamps its argument.
inline float ClampedExp(float x) {
  const float limit = 88.3762626647949f;
  return std::exp(std::min(limit, std::max(-limit, x)));
}

}  // namespace

AnimalFilter::AnimalFilter(int32_t id) : targetId(id) { history.reserve(4); }

AnimalFilter::~AnimalFilter() = default;

void AnimalFilter::filter(const float* points, float* out) {
  PointSet incoming;
  std::memcpy(incoming.v, points, sizeof(incoming.v));
  while (static_cast<int>(history.size()) < historyLength) history.push_back(incoming);
  // Rotate the oldest entry out in place: no allocation per frame.
  std::rotate(history.begin(), history.begin() + 1, history.end());
  history.back() = incoming;
  const float dx = incoming.v[2 * 30] - incoming.v[2 * 57];
  const float dy = incoming.v[2 * 30 + 1] - incoming.v[2 * 57 + 1];
  const float sigma = 0.0625f * std::sqrt(dx * dx + dy * dy);
  weightedAverage(history, timeWeights, historyLength, sigma * sigma, out);
}

void AnimalFilter::weightedAverage(const std::vector<PointSet>& history, const float* timeWeights,
                                   int n, float sigma2, float* out) {
  const float* newest = history[static_cast<size_t>(n - 1)].v;
  // Without a range width every older value is infinitely far: only the
  // newest frame counts (0 / 0 otherwise).
  if (!(sigma2 > 0.0f)) {
    std::memcpy(out, newest, sizeof(float) * kValues);
    return;
  }
  for (int e = 0; e < kValues; ++e) {
    float w[4];
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float d = history[static_cast<size_t>(i)].v[e] - newest[e];
      w[i] = timeWeights[i] * ClampedExp(-(d * d) / sigma2);
      sum += w[i];
    }
    const float inverse = 1.0f / sum;
    float value = 0.0f;
    for (int i = 0; i < n; ++i) value += w[i] * inverse * history[static_cast<size_t>(i)].v[e];
    out[e] = value;
  }
}

}  // namespace dovoradad
