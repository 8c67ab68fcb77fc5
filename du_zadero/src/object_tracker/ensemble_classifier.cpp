#include "object_tracker/ensemble_classifier.h"

#include <stdlib.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "object_tracker/fern_codes.h"

namespace dovoradad {
namespace tld {

void EnsembleClassifier::link(const WindowCorners* corners, int rowStride, int scaleCount,
                              const ScanScale* scales, int features, int trees,
                              DetectionResult* result) {
  corners_ = corners;
  rowStride_ = rowStride;
  scaleCount_ = scaleCount;
  scales_ = scales;
  featuresPerTree = features;
  treeCount = trees;
  result_ = result;
}

void EnsembleClassifier::drawFeatures() {
  featurePositions_.resize(static_cast<size_t>(4) * treeCount * featuresPerTree);
  // The C library's generator, but a state of our own: trackers set up on
  // two threads at once would otherwise interleave one process-wide sequence
  // (and race on it). The same algorithm keeps the positions the process's
  // generator gave from the same seed.
  alignas(int32_t) char state[128] = {};
  random_data generator{};
  initstate_r(seed, state, sizeof(state), &generator);
  for (float& p : featurePositions_) {
    int32_t value = 0;
    random_r(&generator, &value);
    p = static_cast<float>(value * (1.0 / 2147483648.0));
  }
}

void EnsembleClassifier::allocateCounts() {
  const size_t n = static_cast<size_t>(treeCount) * static_cast<size_t>(codeCount);
  posteriors_.assign(n, 0.0f);
  positives_.assign(n, 0);
  negatives_.assign(n, 0);
}

void EnsembleClassifier::initialise() {
  codeCount = 1 << featuresPerTree;
  drawFeatures();
  buildFeatureOffsets();
  allocateCounts();
}

// Added to a window's top-left table offset ((x - 1) + (y - 1) * stride), an
// offset addresses the pixel at round(margin + (side - 1) * position) inside
// it, where side and margin are those of the object's centred part (the
// whole window and 0 for an extent of 1). The fern codes read these pixels
// unchecked in the instrumented build, so each is asserted inside its
// window here: column and row 1 to the window's side from that offset.
void EnsembleClassifier::buildFeatureOffsets() {
  featureOffsets_.resize(static_cast<size_t>(scaleCount_) * treeCount * featuresPerTree * 2);
  int32_t* out = featureOffsets_.data();
  for (int i = 0; i < scaleCount_; ++i) {
    const float ow = scales_[i].width * std::min(extent.width, 1.0f);
    const float oh = scales_[i].height * std::min(extent.height, 1.0f);
    const float mx = (scales_[i].width - ow) / 2, my = (scales_[i].height - oh) / 2;
    const auto offset = [&](float px, float py) {
      const double column = std::floor(mx + (ow - 1) * px + 1 + 0.5);
      const double row = std::floor(my + (oh - 1) * py + 1 + 0.5);
      assert(column >= 1 && column <= scales_[i].width && row >= 1 && row <= scales_[i].height);
      return static_cast<int32_t>(column + row * rowStride_);
    };
    for (int t = 0; t < treeCount; ++t)
      for (int f = 0; f < featuresPerTree; ++f) {
        const float* p = featurePositions_.data() + 4 * (t * featuresPerTree + f);
        *out++ = offset(p[0], p[1]);
        *out++ = offset(p[2], p[3]);
      }
  }
}

void EnsembleClassifier::setFrame(const Matrix& frame) {
  if (!enabled) return;
  assert(frame.width() == rowStride_);
  pixels_ = frame.data();
  bytePixels_ = nullptr;
}

// A frame of grey levels compares the same as its bytes, and the bytes of a
// frame stay in the nearest cache while a row of windows is coded: the
// detector codes every window of every frame.
void EnsembleClassifier::setScanFrame(const Matrix& frame) {
  setFrame(frame);
  if (!enabled) return;
  const float* values = frame.data();
  bytes_.resize(frame.count());
  bool exact = true;
  for (size_t i = 0; i < bytes_.size(); ++i) {
    const float v = values[i];
    const uint8_t b = v >= 0.0f && v <= 255.0f ? static_cast<uint8_t>(v) : 0;
    exact = exact && static_cast<float>(b) == v;
    bytes_[i] = b;
  }
  if (exact) bytePixels_ = bytes_.data();
}

int EnsembleClassifier::fernCode(int window, int tree) const {
  const WindowCorners& c = corners_[window];
  const int32_t* offsets = featureOffsets_.data() + c.fernBase + 2 * tree * featuresPerTree;
  if (bytePixels_ != nullptr) return tld::fernCode(bytePixels_ + c.topLeft, offsets, featuresPerTree);
  return tld::fernCode(pixels_ + c.topLeft, offsets, featuresPerTree);
}

void EnsembleClassifier::computeFernCodes(int window, int32_t* codes) const {
  const WindowCorners& c = corners_[window];
  const int32_t* offsets = featureOffsets_.data() + c.fernBase;
  if (bytePixels_ != nullptr)
    fernCodes(bytePixels_ + c.topLeft, offsets, featuresPerTree, treeCount, codes);
  else
    fernCodes(pixels_ + c.topLeft, offsets, featuresPerTree, treeCount, codes);
}

void EnsembleClassifier::appendComparedPixels(int window, std::vector<int32_t>& out) const {
  const WindowCorners& c = corners_[window];
  const int32_t* offsets = featureOffsets_.data() + c.fernBase;
  for (int k = 0; k < 2 * treeCount * featuresPerTree; ++k) out.push_back(c.topLeft + offsets[k]);
}

float EnsembleClassifier::fernConfidence(const int32_t* codes) const {
  float confidence = 0.0f;
  for (int t = 0; t < treeCount; ++t) confidence += posteriors_[entry(t, codes[t])];
  return confidence;
}

void EnsembleClassifier::classifyWindow(int window) const {
  int32_t* codes = result_->codesOf(window);
  computeFernCodes(window, codes);
  result_->fernConfidences[window] = fernConfidence(codes);
}

bool EnsembleClassifier::accept(int window) const {
  if (!enabled) return true;
  classifyWindow(window);
  return result_->fernConfidences[window] >= acceptThreshold;
}

void EnsembleClassifier::updateTree(int tree, int code, bool positive, int amount) {
  const size_t e = entry(tree, code);
  (positive ? positives_ : negatives_)[e] += amount;
  posteriors_[e] = positives_[e] / static_cast<float>(positives_[e] + negatives_[e]) /
                   static_cast<float>(treeCount);
}

void EnsembleClassifier::updateTrees(const int32_t* codes, bool positive, int amount) {
  for (int t = 0; t < treeCount; ++t) updateTree(t, codes[t], positive, amount);
}

void EnsembleClassifier::learn(int /*window*/, bool positive, const int32_t* codes) {
  if (!enabled) return;
  const float confidence = fernConfidence(codes);
  if ((positive && confidence < 0.5f) || (!positive && confidence > 0.5f))
    updateTrees(codes, positive, 1);
}

void EnsembleClassifier::release() {
  featureOffsets_ = {};
  featurePositions_ = {};
  posteriors_ = {};
  positives_ = {};
  negatives_ = {};
  bytes_ = {};
  bytePixels_ = nullptr;
}

}  // namespace tld
}  // namespace dovoradad
