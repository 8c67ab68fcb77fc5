#include "object_tracker/nn_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dz/saturate.h"

namespace dovoradad {
namespace tld {

namespace {

// corr = sum(s * q), energy = sum(q * q): float products, double sums.
double energyOf(const PatchExample& q) {
  double energy = 0.0;
  for (int i = 0; i < kPatchValues; ++i) energy += q.values[i] * q.values[i];
  return energy;
}

double correlationOf(const PatchExample& s, const PatchExample& q) {
  double corr = 0.0;
  for (int i = 0; i < kPatchValues; ++i) corr += s.values[i] * q.values[i];
  return corr;
}

float similarityFrom(double corr, double energy) {
  if (energy == 0.0) return 0.0f;
  return static_cast<float>((corr / std::sqrt(energy) + 1.0) * 0.5);
}

float similarityOf(const PatchExample& s, const PatchExample& q, double* energyOut) {
  const double energy = energyOf(q);
  *energyOut = energy;
  return similarityFrom(correlationOf(s, q), energy);
}

// Unit energy. False for a patch whose energy is under 1 (a flat patch, or
// one whose values hardly vary): it is not stored. The division is by the
// exact energy: dividing by its integer part left stored examples slightly
// longer than unit, so a patch could correlate above 1 with them and rate
// above 1.
bool normalise(PatchExample& e, double energy) {
  if (!(energy >= 1.0)) return false;
  const double root = std::sqrt(energy);
  for (float& v : e.values) v = static_cast<float>(v / root);
  return true;
}

float clampUnit(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// The largest similarity of the patch to the first `count` examples, from 0.
// The patch's energy is the same against every example: summed once.
float nearest(const std::vector<PatchExample>& list, size_t count, const PatchExample& patch) {
  const double energy = energyOf(patch);
  float best = 0.0f;
  for (size_t i = 0; i < std::min(count, list.size()); ++i)
    best = std::max(best, similarityFrom(correlationOf(list[i], patch), energy));
  return clampUnit(best);
}

// The same over interleaved views: each view's correlation is still one
// chain of double sums in value order, so it rounds as correlationOf does;
// the lanes only let the chains of several views run side by side.
float nearestInterleaved(const NNClassifier::InterleavedViews& views, const PatchExample& patch,
                         double energy) {
  constexpr int L = NNClassifier::kViewLanes;
  float best = 0.0f;
  const float* block = views.values.data();
  for (size_t first = 0; first < views.count; first += L, block += static_cast<size_t>(L) * kPatchValues) {
    double corr[L] = {};
    for (int i = 0; i < kPatchValues; ++i) {
      const float q = patch.values[i];
      const float* v = block + static_cast<size_t>(i) * L;
      for (int l = 0; l < L; ++l) corr[l] += v[l] * q;
    }
    const size_t lanes = std::min<size_t>(L, views.count - first);
    for (size_t l = 0; l < lanes; ++l) best = std::max(best, similarityFrom(corr[l], energy));
  }
  return clampUnit(best);
}

// (1 - n) / ((1 - p) + (1 - n)) of the nearest positive p and negative n.
float relativeOf(float p, float n) {
  const float denominator = (1.0f - p) + (1.0f - n);
  if (denominator == 0.0f) return 0.5f;
  return (1.0f - n) / denominator;
}

// The centred part `extent` of an integer rectangle.
bool extentPatch(const Matrix& frame, int x, int y, int w, int h, const ObjectExtent& extent,
                 PatchExample& out) {
  if (extent.width < 1.0f || extent.height < 1.0f) {
    const int ow = std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * extent.width)));
    const int oh = std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * extent.height)));
    if (ow < w) {
      x = static_cast<int>(std::min<int64_t>(int64_t{x} + (int64_t{w} - ow) / 2, INT32_MAX));
      w = ow;
    }
    if (oh < h) {
      y = static_cast<int>(std::min<int64_t>(int64_t{y} + (int64_t{h} - oh) / 2, INT32_MAX));
      h = oh;
    }
  }
  return extractPatch(frame, x, y, w, h, out);
}

}  // namespace

namespace {

void subtractMean(const Matrix& resized, PatchExample& out) {
  const float m = resized.mean();
  for (int i = 0; i < kPatchValues; ++i) out.values[i] = resized.data()[i] - m;
}

// makePatch of a matrix the caller no longer needs: resized in place.
void makePatchFrom(Matrix& resized, PatchExample& out) {
  resized.resizeArea(kPatchSide, kPatchSide);
  subtractMean(resized, out);
}

}  // namespace

void makePatch(const Matrix& matrix, PatchExample& out) {
  Matrix resized = matrix;
  makePatchFrom(resized, out);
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
  if (w1 >= kPatchSide && h1 >= kPatchSide && x1 + w1 <= W && y1 + h1 <= H) {
    // Shrunk straight from the frame, as a copy of the block would be.
    Matrix resized;
    resized.shrinkAreaOf(frame.data() + y1 * W + x1, static_cast<size_t>(W), static_cast<int>(w1),
                         static_cast<int>(h1), kPatchSide, kPatchSide);
    subtractMean(resized, out);
    return true;
  }
  Matrix crop;
  frame.cropByIntBox(crop, {static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(w1),
                            static_cast<int32_t>(h1)});
  if (crop.empty()) return false;
  makePatchFrom(crop, out);
  return true;
}

bool windowPatch(const Matrix& frame, const ScanWindow& window, PatchExample& out,
                 const ObjectExtent& extent) {
  return extentPatch(frame, window.x, window.y, window.width, window.height, extent, out);
}

bool boxPatch(const Matrix& frame, const TrackBox& box, PatchExample& out, const ObjectExtent& extent) {
  return extentPatch(frame, dz::saturate_f32_to_i32(box.x), dz::saturate_f32_to_i32(box.y),
                     dz::saturate_f32_to_i32(box.width), dz::saturate_f32_to_i32(box.height), extent, out);
}

float NNClassifier::similarity(const PatchExample& example, const PatchExample& patch) {
  double energy = 0.0;
  const float s = similarityOf(example, patch, &energy);
  lastEnergy = static_cast<float>(energy);
  return s;
}

float NNClassifier::relativeSimilarity(const PatchExample& patch, float* energyOut) const {
  const double energy = energyOf(patch);
  if (energyOut) *energyOut = static_cast<float>(energy);
  // A flat patch correlates with nothing.
  if (energy == 0.0 || positiveExamples.empty()) return 0.0f;
  if (negativeExamples.empty()) return 1.0f;
  return relativeOf(nearest(positiveExamples, positiveExamples.size(), patch),
                    nearest(negativeExamples, negativeExamples.size(), patch));
}

void NNClassifier::InterleavedViews::assign(const std::vector<PatchExample>& views) {
  count = views.size();
  const size_t blocks = (count + kViewLanes - 1) / kViewLanes;
  values.assign(blocks * kViewLanes * kPatchValues, 0.0f);
  for (size_t k = 0; k < count; ++k) {
    float* block = values.data() + (k / kViewLanes) * kViewLanes * kPatchValues;
    for (int i = 0; i < kPatchValues; ++i)
      block[static_cast<size_t>(i) * kViewLanes + k % kViewLanes] = views[k].values[i];
  }
}

void NNClassifier::beginScan() {
  scanPositives_.assign(positiveExamples);
  scanNegatives_.assign(negativeExamples);
  scanning_ = true;
}

float NNClassifier::scanSimilarity(const PatchExample& patch) const {
  const double energy = energyOf(patch);
  if (energy == 0.0 || scanPositives_.count == 0) return 0.0f;
  if (scanNegatives_.count == 0) return 1.0f;
  return relativeOf(nearestInterleaved(scanPositives_, patch, energy),
                    nearestInterleaved(scanNegatives_, patch, energy));
}

float NNClassifier::conservativeSimilarity(const PatchExample& patch) const {
  if (energyOf(patch) == 0.0 || positiveExamples.empty()) return 0.0f;
  if (negativeExamples.empty()) return 1.0f;
  return relativeOf(nearest(positiveExamples, (positiveExamples.size() + 1) / 2, patch),
                    nearest(negativeExamples, negativeExamples.size(), patch));
}

float NNClassifier::markedSimilarity(const PatchExample& patch) const {
  return nearest(positiveExamples, 1, patch);
}

float NNClassifier::classifyBox(const Matrix& frame, const TrackBox& box) {
  PatchExample patch;
  if (!boxPatch(frame, box, patch, extent)) return 0.0f;
  return relativeSimilarity(patch, &lastEnergy);
}

float NNClassifier::classifyWindow(const Matrix& frame, int window) const {
  PatchExample patch;
  if (!windowPatch(frame, windows_[window], patch, extent)) return 0.0f;
  return scanning_ ? scanSimilarity(patch) : relativeSimilarity(patch);
}

bool NNClassifier::accept(const Matrix& frame, int window, float* rating) const {
  if (!enabled) return true;
  const float r = classifyWindow(frame, window);
  if (rating) *rating = r;
  return r >= acceptThreshold;
}

void NNClassifier::learn(const std::vector<PatchExample>& examples) {
  for (const PatchExample& example : examples) {
    const float c = relativeSimilarity(example, &lastEnergy);
    // A view of the target is stored until the earlier views alone rate it
    // confidently: rated against all positives, a view a little unlike them
    // passes on the latest one and confirmation could never be regained
    // from the earlier half.
    const bool store = example.positive ? conservativeSimilarity(example) <= thresholdPositive
                                        : c >= thresholdNegative;
    if (!store) continue;
    std::vector<PatchExample>& list = example.positive ? positiveExamples : negativeExamples;
    PatchExample stored = example;
    if (!normalise(stored, energyOf(example))) continue;
    list.push_back(stored);
    // The first positive (the target itself) stays; otherwise the oldest goes.
    if (example.positive && list.size() > maxPositives) list.erase(list.begin() + 1);
    if (!example.positive && list.size() > maxNegatives) list.erase(list.begin());
  }
}

void NNClassifier::release() {
  negativeExamples.clear();
  positiveExamples.clear();
}

}  // namespace tld
}  // namespace dovoradad
