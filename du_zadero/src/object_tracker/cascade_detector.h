// Sliding-window detector of the object tracker: a fixed grid of windows of
// several sizes, each passed through the variance filter, the fern ensemble
// and the nearest-neighbour classifier on three worker threads; the confident
// windows are clustered into at most one detector box.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "object_tracker/clustering.h"
#include "object_tracker/detection_result.h"
#include "object_tracker/ensemble_classifier.h"
#include "object_tracker/nn_classifier.h"
#include "object_tracker/variance_filter.h"
#include "object_tracker/worker_pool.h"

namespace dovoradad {
namespace tld {

class CascadeDetector;

struct ScanTask {
  CascadeDetector* detector = nullptr;
  const Matrix* frame = nullptr;
};

class CascadeDetector {
 public:
  // Grids above this many windows are refused.
  static constexpr int64_t kMaxWindows = int64_t{1} << 20;
  static constexpr int kWindowsPerRange = 1000;
  static constexpr int kMaxConfidentWindows = 100;

  CascadeDetector();
  ~CascadeDetector();
  CascadeDetector(const CascadeDetector&) = delete;
  CascadeDetector& operator=(const CascadeDetector&) = delete;

  // The padded frame size (row stride = width).
  void setFrameSize(int width, int height) {
    frameWidth = width;
    frameHeight = height;
    rowStride = width;
  }
  // Builds the grid and the tables for the current target size and starts
  // the workers; false (logged) when a size is unset or the grid is refused.
  bool initialise();
  // The ferns compare pixels of the frame blurred with this kernel (length,
  // sigma) and rounded to whole grey levels.
  static constexpr int kFernBlurSize = 9;
  static constexpr float kFernBlurSigma = 2.0f;

  // Scans a frame of the initialised size; false when not ready, for a frame
  // of another size, or when too many windows are confident.
  bool detect(const Matrix& frame);
  // The blurred copy of the last frame scanned that the ferns read.
  const Matrix& fernFrame() const { return fernFrame_; }
  // Drops the target data; frame sizes and workers stay.
  void release();
  void relinkMembers();

  int windowCount() const { return windowCount_; }
  int scaleCount() const { return scaleCount_; }
  bool ready() const { return ready_; }
  const std::vector<ScanWindow>& windows() const { return windows_; }
  const std::vector<ScanScale>& scales() const { return scales_; }
  const std::vector<WindowCorners>& windowCorners() const { return windowCorners_; }

  // Windows the nearest-neighbour stage rates at this or more but under its
  // accept threshold are near misses: the best of them is kept in the
  // result. Above 1, none is.
  float nearMissFloor = 2.0f;
  int32_t minScaleStep = -4;
  int32_t maxScaleStep = 10;
  bool proportionalStep = true;
  float stepFraction = 0.1f;
  int32_t minWindowSide = 25;
  int32_t featuresPerTree = 13;
  int32_t treeCount = 10;
  int32_t frameWidth = -1;
  int32_t frameHeight = -1;
  int32_t rowStride = -1;
  int32_t targetWidth = -1;
  int32_t targetHeight = -1;

  VarianceFilter varianceFilter;
  EnsembleClassifier ensemble;
  NNClassifier nn;
  Clustering clustering;
  DetectionResult result;

 private:
  bool buildWindows();
  void buildWindowCorners();
  bool scanWindows(const Matrix& frame);
  static bool scanChunk(void* task);
  bool scanNext(const Matrix& frame);

  int32_t scaleCount_ = 0;
  std::vector<ScanScale> scales_;
  WorkerPool pool_;
  std::vector<ScanTask> tasks_;
  std::mutex resultLock_;
  std::mutex queueLock_;
  std::deque<IndexRange> queue_;
  int32_t windowCount_ = 0;
  std::vector<ScanWindow> windows_;
  std::vector<WindowCorners> windowCorners_;
  bool ready_ = false;
  Matrix fernFrame_;
};

}  // namespace tld
}  // namespace dovoradad
