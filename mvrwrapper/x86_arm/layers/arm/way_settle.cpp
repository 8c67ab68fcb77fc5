#include "mvrwrapper/x86_arm/layers/way_settle.h"

#include <algorithm>

namespace hpc {
namespace mvrwrapper {

namespace {

double median(const double* values, int n) {
  double sorted[WaySettle::kRuns];
  std::copy(values, values + n, sorted);
  std::sort(sorted, sorted + n);
  return sorted[n / 2];
}

}  // namespace

WaySettle::WaySettle(const mvr_kernel_context* first, const mvr_kernel_context* second,
                     const mvr_tensor_desc& out)
    : ways_{first, second} {
  for (int i = 0; i < 4; ++i) dims_[i] = out.dims[i];
}

// Run 0 is the warm-up on the first way; then the second way on odd runs,
// the first on even ones.
const mvr_kernel_context* WaySettle::way() const {
  if (chosen_ >= 0) return ways_[chosen_];
  return ways_[runs_ % 2];
}

bool WaySettle::fits(const mvr_tensor_desc& out) const {
  for (int i = 0; i < 4; ++i)
    if (dims_[i] != out.dims[i]) return false;
  return true;
}

void WaySettle::record(double seconds) {
  if (chosen_ >= 0) return;
  if (runs_ > 0) seconds_[runs_ % 2][(runs_ - 1) / 2] = seconds;
  if (++runs_ <= 2 * kRuns) return;
  // Ties keep the way the race chose.
  chosen_ = median(seconds_[1], kRuns) < median(seconds_[0], kRuns) ? 1 : 0;
}

}  // namespace mvrwrapper
}  // namespace hpc
