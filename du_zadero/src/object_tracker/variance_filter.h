// First stage of the detection cascade: rejects windows whose grey values
// vary less than the target patch did, from two summed-area tables.
#pragma once

#include <memory>

#include "object_tracker/detection_result.h"
#include "object_tracker/integral_image.h"

namespace dovoradad {
namespace tld {

class VarianceFilter {
 public:
  virtual ~VarianceFilter() = default;

  void link(const WindowCorners* corners, DetectionResult* result) {
    corners_ = corners;
    result_ = result;
  }
  // New tables of the frame's values and squares.
  void prepareFrame(const Matrix& frame);
  // Stores the window's variance and accepts it when not below minVariance.
  bool accept(int window) const;
  float windowVariance(const WindowCorners& corners) const;
  void release();

  bool enabled = true;
  float minVariance = 0.0f;

 private:
  std::unique_ptr<IntegralImage<int>> sums_;
  std::unique_ptr<IntegralImage<long long>> squareSums_;
  const WindowCorners* corners_ = nullptr;
  DetectionResult* result_ = nullptr;
};

}  // namespace tld
}  // namespace dovoradad
