// Per-window tables of one detection and the detector's geometry records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "object_tracker/track_box.h"

namespace dovoradad {
namespace tld {

// One accepted window size.
struct ScanScale {
  float width = 0.0f;
  float height = 0.0f;
};

// Offsets of a window's corners into the frame's summed-area tables (row
// stride values per row), its base in the fern offset table and its area.
struct WindowCorners {
  int32_t topLeft = 0;
  int32_t bottomLeft = 0;
  int32_t topRight = 0;
  int32_t bottomRight = 0;
  int32_t fernBase = 0;
  int32_t area = 0;
};

class DetectionResult {
 public:
  virtual ~DetectionResult() = default;

  // Fresh per-window tables, zero-filled: a window the cascade never
  // classified must still hold codes inside the fern tables.
  void allocate(int windowCount, int treeCount);
  // Empties the confident list, clears the clusters, the box and the near
  // miss.
  void reset();
  void release();

  const int32_t* codesOf(int window) const {
    return fernCodes.data() + static_cast<size_t>(window) * static_cast<size_t>(treeCount_);
  }
  int32_t* codesOf(int window) {
    return fernCodes.data() + static_cast<size_t>(window) * static_cast<size_t>(treeCount_);
  }

  std::vector<float> fernConfidences;
  std::vector<int32_t> confidentWindows;
  std::vector<int32_t> fernCodes;
  std::vector<float> windowVariances;
  int32_t clusterCount = 0;
  // The cluster of each confident window, in the same order.
  std::vector<int32_t> clusterLabels;
  std::unique_ptr<TrackBox> detectorBox;
  // The window rated best of those just short of confident (see
  // CascadeDetector::nearMissFloor), -1 without one.
  int32_t nearMissWindow = -1;
  float nearMissRating = 0.0f;
  // Windows of the last scan that passed the variance filter.
  int32_t variedWindows = 0;

 private:
  int32_t treeCount_ = 0;
};

}  // namespace tld
}  // namespace dovoradad
