#include "object_tracker/variance_filter.h"

namespace dovoradad {
namespace tld {

void VarianceFilter::prepareFrame(const Matrix& frame) {
  if (!enabled) return;
  // The tables of the last frame are overwritten in place.
  if (!sums_) sums_ = std::make_unique<IntegralImage<int>>();
  if (!squareSums_) squareSums_ = std::make_unique<IntegralImage<long long>>();
  sums_->compute(frame, false);
  squareSums_->compute(frame, true);
}

float VarianceFilter::windowVariance(const WindowCorners& c) const {
  if (!sums_ || c.area <= 0) return 0.0f;
  const float mean = static_cast<float>(sums_->windowSum(c.topLeft, c.bottomLeft, c.topRight, c.bottomRight)) /
                     static_cast<float>(c.area);
  const float meanOfSquares =
      static_cast<float>(squareSums_->windowSum(c.topLeft, c.bottomLeft, c.topRight, c.bottomRight)) /
      static_cast<float>(c.area);
  return meanOfSquares - mean * mean;
}

bool VarianceFilter::accept(int window) const {
  if (!enabled) return true;
  const float variance = windowVariance(corners_[window]);
  result_->windowVariances[window] = variance;
  return variance >= minVariance;
}

void VarianceFilter::release() {
  sums_.reset();
  squareSums_.reset();
}

}  // namespace tld
}  // namespace dovoradad
