// The tracker's appearance model and last cascade stage: a few normalised
// 15 x 15 patches of the target and of confusable background, against which
// any patch is rated by relative similarity; plus the patch cutting shared by
// the tracker core.
#pragma once

#include <cstddef>
#include <vector>

#include "object_tracker/matrix.h"
#include "object_tracker/track_box.h"

namespace dovoradad {
namespace tld {

constexpr int kPatchSide = 15;
constexpr int kPatchValues = kPatchSide * kPatchSide;

struct PatchExample {
  float values[kPatchValues] = {};  // row-major, zero mean
  bool positive = false;
};

// The matrix resized to 15 x 15 by area, minus its mean.
void makePatch(const Matrix& matrix, PatchExample& out);
// Cuts the rectangle clipped to the frame; false (no patch) when less than
// one pixel remains.
bool extractPatch(const Matrix& frame, int x, int y, int w, int h, PatchExample& out);
// The object's part of a window or box (the whole of it by default).
bool windowPatch(const Matrix& frame, const ScanWindow& window, PatchExample& out,
                 const ObjectExtent& extent = {});
bool boxPatch(const Matrix& frame, const TrackBox& box, PatchExample& out,
              const ObjectExtent& extent = {});

class NNClassifier {
 public:
  virtual ~NNClassifier() = default;

  void link(const ScanWindow* windows) { windows_ = windows; }
  // In [0, 1]: 0 without positive examples or for a flat patch, 1 without
  // negative examples. `energy` (if given) receives the patch's energy.
  float relativeSimilarity(const PatchExample& patch, float* energy = nullptr) const;
  // The same against the earlier half of the positives (the object as it
  // was marked and the oldest views kept since), so that the latest
  // positives cannot vouch for themselves.
  float conservativeSimilarity(const PatchExample& patch) const;
  // The similarity of the patch to the first positive, in [0, 1]: 0.5 is no
  // correlation; 0 without a positive or for a flat patch.
  float markedSimilarity(const PatchExample& patch) const;
  // Ratings of a box (calling thread; 0 when it yields no patch) and of a
  // grid window (any thread).
  float classifyBox(const Matrix& frame, const TrackBox& box);
  float classifyWindow(const Matrix& frame, int window) const;
  // `rating` (if given) receives the window's rating where it was rated.
  bool accept(const Matrix& frame, int window, float* rating = nullptr) const;
  // The detector's scan rates thousands of windows against the same views:
  // between these two calls classifyWindow and accept read an interleaved
  // copy of the views taken by the first (the views must not change in
  // between), with the same ratings as relativeSimilarity.
  void beginScan();
  void endScan() { scanning_ = false; }
  // relativeSimilarity from the copy beginScan took.
  float scanSimilarity(const PatchExample& patch) const;
  // Stores the examples the classifier rates wrongly.
  void learn(const std::vector<PatchExample>& examples);
  void release();
  // Similarity of an example and a patch mapped to [0, 1]; records the
  // patch's energy in lastEnergy.
  float similarity(const PatchExample& example, const PatchExample& patch);

  bool enabled = true;
  // The object's part of every window and box this classifier cuts.
  ObjectExtent extent;
  float thresholdNegative = 0.5f;
  float thresholdPositive = 0.65f;
  // What accept takes: the positive threshold, lower while the tracker
  // searches for a lost target.
  float acceptThreshold = 0.65f;
  // Stored examples at most (the first positive, the target as marked, is
  // never dropped).
  size_t maxPositives = 100;
  size_t maxNegatives = 100;
  std::vector<PatchExample> negativeExamples;
  std::vector<PatchExample> positiveExamples;
  float lastEnergy = 1.0f;

  // Views interleaved kViewLanes at a time: value i of view l of a block at
  // [i * kViewLanes + l], the last block padded with zero views.
  static constexpr int kViewLanes = 8;
  struct InterleavedViews {
    std::vector<float> values;
    size_t count = 0;
    void assign(const std::vector<PatchExample>& views);
  };

 private:
  const ScanWindow* windows_ = nullptr;
  bool scanning_ = false;
  InterleavedViews scanPositives_;
  InterleavedViews scanNegatives_;
};

}  // namespace tld
}  // namespace dovoradad
