// Groups the confident windows of a detection: windows joined by chains of
// pairs with overlap above 1 - cutoff form one cluster; exactly one cluster
// becomes the detector's box (the rounded mean of its windows).
#pragma once

#include <cstdint>
#include <vector>

#include "object_tracker/detection_result.h"

namespace dovoradad {
namespace tld {

class Clustering {
 public:
  virtual ~Clustering() = default;

  void link(const ScanWindow* windows, int windowCount, DetectionResult* result) {
    windows_ = windows;
    windowCount_ = windowCount;
    result_ = result;
  }
  void clusterConfident();
  // The rounded mean box of each cluster of the last clusterConfident.
  std::vector<TrackBox> clusterBoxes() const;
  // Labels n points from their n(n - 1)/2 pair distances (pairs (0,1),
  // (0,2), ..., (1,2), ...) and sets the result's cluster count.
  void cluster(const std::vector<float>& distances, std::vector<int32_t>& labels);
  void release() {
    windows_ = nullptr;
    windowCount_ = 0;
  }

  float cutoff = 0.5f;

 private:
  void meanBox();
  // The rounded mean of the confident windows whose label is `label`, or of
  // all of them for -1.
  TrackBox meanOf(int32_t label) const;

  const ScanWindow* windows_ = nullptr;
  int32_t windowCount_ = 0;
  DetectionResult* result_ = nullptr;
};

}  // namespace tld
}  // namespace dovoradad
