// Second stage of the detection cascade: ten random ferns of thirteen pixel
// comparisons; per-code counts of positive and negative training windows
// give each fern a posterior, and a window passes at a mean of 0.5.
#pragma once

#include <cstdint>
#include <vector>

#include "object_tracker/detection_result.h"
#include "object_tracker/matrix.h"
#include "object_tracker/track_box.h"

namespace dovoradad {
namespace tld {

class EnsembleClassifier {
 public:
  virtual ~EnsembleClassifier() = default;

  // The detector's geometry, set before initialise().
  void link(const WindowCorners* corners, int rowStride, int scaleCount, const ScanScale* scales,
            int featuresPerTree, int treeCount, DetectionResult* result);
  // Draws the comparison positions from the classifier's own generator
  // (seeded with `seed` on every call, so each set-up draws the same ones),
  // builds the per-scale offsets and zeroes the code tables.
  void initialise();
  void setFrame(const Matrix& frame);
  // setFrame for the detector's scan: codes a frame of whole grey levels
  // from a byte copy of it (the same codes).
  void setScanFrame(const Matrix& frame);
  // Codes and confidence of one window into the result.
  void classifyWindow(int window) const;
  bool accept(int window) const;
  // Counts the labelled window's stored codes when it is misclassified.
  void learn(int window, bool positive, const int32_t* codes);
  void updateTrees(const int32_t* codes, bool positive, int amount);
  void release();

  void drawFeatures();
  void allocateCounts();
  int fernCode(int window, int tree) const;
  void computeFernCodes(int window, int32_t* codes) const;
  // Appends the frame index of every pixel the window's codes compare.
  void appendComparedPixels(int window, std::vector<int32_t>& out) const;
  float fernConfidence(const int32_t* codes) const;
  void updateTree(int tree, int code, bool positive, int amount);

  bool enabled = true;
  // The confidence accept asks of a window (lower while the tracker searches
  // for a lost target).
  float acceptThreshold = 0.5f;
  // The object's part of every window: the comparisons are drawn there
  // (set before initialise).
  ObjectExtent extent;
  int32_t treeCount = 10;
  int32_t featuresPerTree = 13;
  int32_t codeCount = 0;
  // The C library generator's seed for the comparison positions.
  uint32_t seed = 1;

  const std::vector<float>& posteriors() const { return posteriors_; }
  const std::vector<int32_t>& featureOffsets() const { return featureOffsets_; }
  const std::vector<float>& featurePositions() const { return featurePositions_; }

 private:
  void buildFeatureOffsets();
  size_t entry(int tree, int code) const {
    return static_cast<size_t>(code) + static_cast<size_t>(codeCount) * static_cast<size_t>(tree);
  }

  const float* pixels_ = nullptr;
  const uint8_t* bytePixels_ = nullptr;  // set when the frame's bytes stand for it
  std::vector<uint8_t> bytes_;
  int32_t rowStride_ = 0;
  int32_t scaleCount_ = 0;
  const ScanScale* scales_ = nullptr;
  const WindowCorners* corners_ = nullptr;
  std::vector<int32_t> featureOffsets_;
  std::vector<float> featurePositions_;
  std::vector<float> posteriors_;
  std::vector<int32_t> positives_;
  std::vector<int32_t> negatives_;
  DetectionResult* result_ = nullptr;
};

}  // namespace tld
}  // namespace dovoradad
