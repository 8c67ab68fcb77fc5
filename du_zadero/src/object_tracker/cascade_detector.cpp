#include "object_tracker/cascade_detector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dz/saturate.h"
#include "utils/log.h"

namespace dovoradad {
namespace tld {

namespace {

constexpr int kBorder = 15;  // no window starts closer to the left or top edge

}  // namespace

CascadeDetector::CascadeDetector() : pool_(3) { pool_.setCallback(&CascadeDetector::scanChunk); }

CascadeDetector::~CascadeDetector() {
  release();
  pool_.stop();
}

bool CascadeDetector::buildWindows() {
  struct Size {
    int32_t width, height, stepX, stepY;
    int64_t columns, rows;
  };
  std::vector<Size> sizes;
  int64_t total = 0;
  for (int k = minScaleStep; k <= maxScaleStep; ++k) {
    const float s = static_cast<float>(std::pow(1.205, k));
    const int32_t w = dz::saturate_f32_to_i32(s * static_cast<float>(targetWidth));
    const int32_t h = dz::saturate_f32_to_i32(s * static_cast<float>(targetHeight));
    if (w > static_cast<int64_t>(frameWidth) - kBorder || h > static_cast<int64_t>(frameHeight) - kBorder ||
        w < minWindowSide || h < minWindowSide)
      continue;
    Size size{w, h, 1, 1, 0, 0};
    if (proportionalStep) {
      size.stepX = std::max(1, dz::saturate_f32_to_i32(static_cast<float>(w) * stepFraction));
      size.stepY = std::max(1, dz::saturate_f32_to_i32(static_cast<float>(h) * stepFraction));
    }
    size.columns = (static_cast<int64_t>(frameWidth) - kBorder - w) / size.stepX + 1;
    size.rows = (static_cast<int64_t>(frameHeight) - kBorder - h) / size.stepY + 1;
    total += size.columns * size.rows;
    if (total > kMaxWindows) {
      DZ_LOGE("Error: too many scan windows (over %lld) for target %dx%d in frame %dx%d",
              static_cast<long long>(kMaxWindows), targetWidth, targetHeight, frameWidth, frameHeight);
      return false;
    }
    sizes.push_back(size);
  }
  scales_.clear();
  windows_.clear();
  windows_.reserve(static_cast<size_t>(total));
  for (size_t i = 0; i < sizes.size(); ++i) {
    const Size& size = sizes[i];
    scales_.push_back({static_cast<float>(size.width), static_cast<float>(size.height)});
    for (int64_t y = kBorder; y + size.height <= frameHeight; y += size.stepY)
      for (int64_t x = kBorder; x + size.width <= frameWidth; x += size.stepX)
        windows_.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y), size.width, size.height,
                            static_cast<int32_t>(i)});
  }
  scaleCount_ = static_cast<int32_t>(scales_.size());
  windowCount_ = static_cast<int32_t>(windows_.size());
  return true;
}

void CascadeDetector::buildWindowCorners() {
  windowCorners_.resize(windows_.size());
  const int64_t stride = rowStride;
  for (size_t i = 0; i < windows_.size(); ++i) {
    const ScanWindow& w = windows_[i];
    // The fern codes read a window's pixels unchecked in the instrumented
    // build, and the sums read the corners above and left of it.
    assert(w.x >= 1 && w.y >= 1 && static_cast<int64_t>(w.x) + w.width <= frameWidth &&
           static_cast<int64_t>(w.y) + w.height <= frameHeight);
    const int64_t left = w.x - 1, top = w.y - 1, right = w.x + w.width - 1, bottom = w.y + w.height - 1;
    WindowCorners& c = windowCorners_[i];
    c.topLeft = static_cast<int32_t>(left + top * stride);
    c.bottomLeft = static_cast<int32_t>(left + bottom * stride);
    c.topRight = static_cast<int32_t>(right + top * stride);
    c.bottomRight = static_cast<int32_t>(right + bottom * stride);
    c.fernBase = w.scaleIndex * featuresPerTree * treeCount * 2;
    c.area = w.width * w.height;
  }
}

void CascadeDetector::relinkMembers() {
  result.allocate(windowCount_, treeCount);
  varianceFilter.link(windowCorners_.data(), &result);
  ensemble.link(windowCorners_.data(), rowStride, scaleCount_, scales_.data(), featuresPerTree, treeCount,
                &result);
  nn.link(windows_.data());
  clustering.link(windows_.data(), windowCount_, &result);
}

bool CascadeDetector::initialise() {
  if (frameWidth == -1 || frameHeight == -1 || rowStride == -1 || targetWidth == -1 ||
      targetHeight == -1) {
    DZ_LOGE("Error: imgDims or ObjDims not set\n");
    return false;
  }
  // Corner offsets are 32-bit and fern codes index 2^featuresPerTree entries.
  if (frameWidth < 1 || frameHeight < 1 || rowStride != frameWidth ||
      static_cast<int64_t>(frameWidth) * frameHeight > INT32_MAX || featuresPerTree < 1 ||
      featuresPerTree > 20 || treeCount < 1) {
    DZ_LOGE("Error: unusable detector geometry %dx%d (stride %d), %d trees of %d features", frameWidth,
            frameHeight, rowStride, treeCount, featuresPerTree);
    return false;
  }
  if (!buildWindows()) return false;
  buildWindowCorners();
  relinkMembers();
  ensemble.initialise();
  if (!pool_.running()) {
    tasks_.assign(static_cast<size_t>(pool_.threadCount()), ScanTask{this, nullptr});
    std::vector<void*> parameters;
    for (ScanTask& task : tasks_) parameters.push_back(&task);
    if (!pool_.start(parameters)) return false;
  }
  ready_ = true;
  return true;
}

bool CascadeDetector::detect(const Matrix& frame) {
  result.reset();
  if (!ready_) return false;
  if (frame.width() != frameWidth || frame.height() != frameHeight) {
    DZ_LOGE("detector built for %dx%d frames got %dx%d", frameWidth, frameHeight, frame.width(),
            frame.height());
    return false;
  }
  varianceFilter.prepareFrame(frame);
  // A comparison of two pixels of the frame itself flips with the sensor's
  // noise and a pixel's shift, so which views passed the ferns came down to
  // where the random comparisons fell. On the blurred frame they compare the
  // shapes around the pixels: over the benchmark's targets at ten fern and
  // shuffle seeds, 6.1 targets a seed fell short of the worse peer or of
  // half of TLD's frames after a return, against 8.0 on the frame itself.
  // Whole grey levels keep the scan's byte tables.
  fernFrame_ = frame;
  fernFrame_.gaussianBlur(kFernBlurSize, kFernBlurSigma);
  float* values = fernFrame_.data();
  for (size_t i = 0; i < fernFrame_.count(); ++i) values[i] = std::nearbyint(values[i]);
  ensemble.setScanFrame(fernFrame_);
  if (!scanWindows(frame)) {
    // A failed detection offers no near miss either.
    result.nearMissWindow = -1;
    result.nearMissRating = 0.0f;
    return false;
  }
  clustering.clusterConfident();
  return true;
}

bool CascadeDetector::scanWindows(const Matrix& frame) {
  for (ScanTask& task : tasks_) task.frame = &frame;
  queue_.clear();
  for (int32_t begin = 0; begin < windowCount_; begin += kWindowsPerRange)
    queue_.push_back({begin, std::min(begin + kWindowsPerRange, windowCount_)});
  // The views do not change while the workers rate windows against them.
  if (nn.enabled) nn.beginScan();
  // Ended also when a worker's exception comes back through run().
  struct EndScan {
    NNClassifier& nn;
    ~EndScan() { nn.endScan(); }
  } endScan{nn};
  if (!pool_.run(queue_)) return false;
  // Workers append their ranges in finishing order; the mean box and the
  // clusters must not depend on it.
  std::sort(result.confidentWindows.begin(), result.confidentWindows.end());
  if (result.confidentWindows.size() > static_cast<size_t>(kMaxConfidentWindows)) {
    DZ_LOGE("image is not suitable for tracking\n");
    return false;
  }
  return true;
}

bool CascadeDetector::scanChunk(void* task) {
  ScanTask* scan = static_cast<ScanTask*>(task);
  return scan->detector->scanNext(*scan->frame);
}

bool CascadeDetector::scanNext(const Matrix& frame) {
  IndexRange range;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    if (queue_.empty()) return false;
    range = queue_.front();
    queue_.pop_front();
  }
  std::vector<int32_t> confident;
  int32_t nearMiss = -1;
  float nearMissRating = 0.0f;
  int32_t varied = 0;
  for (int32_t i = range.begin; i < range.end; ++i) {
    if (!varianceFilter.accept(i)) {
      result.fernConfidences[i] = 0.0f;
      continue;
    }
    ++varied;
    if (ensemble.accept(i)) {
      float rating = 0.0f;
      if (nn.accept(frame, i, &rating)) {
        confident.push_back(i);
      } else if (rating >= nearMissFloor && (nearMiss < 0 || rating > nearMissRating)) {
        nearMiss = i;
        nearMissRating = rating;
      }
    }
  }
  std::lock_guard<std::mutex> hold(resultLock_);
  result.confidentWindows.insert(result.confidentWindows.end(), confident.begin(), confident.end());
  result.variedWindows += varied;
  // Ranges finish in any order: the higher rating wins, and of two alike
  // the first window, as in one pass over the grid.
  if (nearMiss >= 0 && (result.nearMissWindow < 0 || nearMissRating > result.nearMissRating ||
                        (nearMissRating == result.nearMissRating && nearMiss < result.nearMissWindow))) {
    result.nearMissWindow = nearMiss;
    result.nearMissRating = nearMissRating;
  }
  return true;
}

void CascadeDetector::release() {
  if (!ready_) return;
  ready_ = false;
  targetWidth = -1;
  targetHeight = -1;
  scales_ = {};
  windows_ = {};
  windowCorners_ = {};
  scaleCount_ = 0;
  windowCount_ = 0;
  ensemble.release();
  nn.release();
  result.release();
  clustering.release();
}

}  // namespace tld
}  // namespace dovoradad
