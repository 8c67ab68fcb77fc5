#include "object_tracker/nn_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dz/saturate.h"

namespace dovoradad {
namespace tld {

namespace {

// corr = sum(s * q), energy = sum(q * q): float products, double sums.
float similarityOf(const PatchExample& s, const PatchExample& q, double* energyOut) {
  double corr = 0.0, energy = 0.0;
  for (int i = 0; i < kPatchValues; ++i) {
    corr += s.values[i] * q.values[i];
    energy += q.values[i] * q.values[i];
  }
  *energyOut = energy;
  if (energy == 0.0) return 0.0f;
  return static_cast<float>((corr / std::sqrt(energy) + 1.0) * 0.5);
}

double energyOf(const PatchExample& q) {
  double energy = 0.0;
  for (int i = 0; i < kPatchValues; ++i) energy += q.values[i] * q.values[i];
  return energy;
}

// Unit energy by the integer part of E. False when that is 0: a flat patch
// cannot be normalised and is not stored.
bool normalise(PatchExample& e, int64_t energy) {
  if (energy <= 0) return false;
  const double root = std::sqrt(static_cast<double>(energy));
  for (float& v : e.values) v = static_cast<float>(v / root);
  return true;
}

// The energy accumulated value by value in an integer, as the first example
// of a list is normalised.
int64_t integerEnergy(const PatchExample& e) {
  int64_t energy = 0;
  for (float v : e.values) {
    const float sum = static_cast<float>(energy) + v * v;
    energy = sum >= 9.2e18f ? INT64_MAX : static_cast<int64_t>(sum);
  }
  return energy;
}

}  // namespace

void makePatch(const Matrix& matrix, PatchExample& out) {
  Matrix resized = matrix;
  resized.resizeArea(kPatchSide, kPatchSide);
  const float m = resized.mean();
  for (int i = 0; i < kPatchValues; ++i) out.values[i] = resized.data()[i] - m;
}

bool extractPatch(const Matrix& frame, int x, int y, int w, int h, PatchExample& out) {
  const int64_t W = frame.width(), H = frame.height();
  const int64_t x1 = std::max(x, 0), y1 = std::max(y, 0);
  const int64_t w0 = static_cast<int64_t>(w) + std::min(x, 0);
  const int64_t h0 = static_cast<int64_t>(h) + std::min(y, 0);
  // A rectangle crossing the right or bottom edge loses one column (row)
  // more than lies beyond it.
  const int64_t w1 = x1 + w0 > W ? W - x1 - 1 : w0;
  const int64_t h1 = y1 + h0 > H ? H - y1 - 1 : h0;
  if (w1 < 1 || h1 < 1) return false;
  Matrix crop;
  frame.cropByIntBox(crop, {static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(w1),
                            static_cast<int32_t>(h1)});
  if (crop.empty()) return false;
  makePatch(crop, out);
  return true;
}

bool windowPatch(const Matrix& frame, const ScanWindow& window, PatchExample& out) {
  return extractPatch(frame, window.x, window.y, window.width, window.height, out);
}

bool boxPatch(const Matrix& frame, const TrackBox& box, PatchExample& out) {
  return extractPatch(frame, dz::saturate_f32_to_i32(box.x), dz::saturate_f32_to_i32(box.y),
                      dz::saturate_f32_to_i32(box.width), dz::saturate_f32_to_i32(box.height), out);
}

float NNClassifier::similarity(const PatchExample& example, const PatchExample& patch) {
  double energy = 0.0;
  const float s = similarityOf(example, patch, &energy);
  lastEnergy = static_cast<float>(energy);
  return s;
}

float NNClassifier::relativeSimilarity(const PatchExample& patch, float* energyOut) const {
  double energy = energyOf(patch);
  if (energyOut) *energyOut = static_cast<float>(energy);
  // A flat patch correlates with nothing.
  if (energy == 0.0 || positiveExamples.empty()) return 0.0f;
  if (negativeExamples.empty()) return 1.0f;
  float p = 0.0f, n = 0.0f;
  for (const PatchExample& e : positiveExamples) p = std::max(p, similarityOf(e, patch, &energy));
  for (const PatchExample& e : negativeExamples) n = std::max(n, similarityOf(e, patch, &energy));
  const float denominator = (1.0f - p) + (1.0f - n);
  if (denominator == 0.0f) return 0.5f;
  return (1.0f - n) / denominator;
}

float NNClassifier::classifyBox(const Matrix& frame, const TrackBox& box) {
  PatchExample patch;
  if (!boxPatch(frame, box, patch)) return 0.0f;
  return relativeSimilarity(patch, &lastEnergy);
}

float NNClassifier::classifyWindow(const Matrix& frame, int window) const {
  PatchExample patch;
  if (!windowPatch(frame, windows_[window], patch)) return 0.0f;
  return relativeSimilarity(patch);
}

bool NNClassifier::accept(const Matrix& frame, int window) const {
  if (!enabled) return true;
  return classifyWindow(frame, window) >= thresholdPositive;
}

void NNClassifier::learn(const std::vector<PatchExample>& examples) {
  for (const PatchExample& example : examples) {
    const float c = relativeSimilarity(example, &lastEnergy);
    const bool store = example.positive ? c <= thresholdPositive : c >= thresholdNegative;
    if (!store) continue;
    std::vector<PatchExample>& list = example.positive ? positiveExamples : negativeExamples;
    // A list with examples reuses the energy of the rating just made; the
    // first example of a list sums its energy in an integer.
    const int64_t energy = list.empty()
                               ? integerEnergy(example)
                               : static_cast<int64_t>(std::min(lastEnergy, 9.2e18f));
    PatchExample stored = example;
    if (!normalise(stored, energy)) continue;
    list.push_back(stored);
    // The first positive (the target itself) stays; otherwise the oldest goes.
    if (example.positive && list.size() == 6) list.erase(list.begin() + 1);
    if (!example.positive && list.size() == 16) list.erase(list.begin());
  }
}

void NNClassifier::release() {
  negativeExamples.clear();
  positiveExamples.clear();
}

}  // namespace tld
}  // namespace dovoradad
