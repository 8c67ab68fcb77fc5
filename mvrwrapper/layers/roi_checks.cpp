// Refusals shared by the region operators: the forward passes index the
// feature map and the region records without further checks.
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {

// Has to run before a caller touches bottoms[1] or tops[0]. Further bottoms or tops are accepted.
void requireRegionBottoms(const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops,
                          const char* unit) {
  if (bottoms.size() < 2 || tops.empty()) {
    MVR_LOG(unit, "A region layer needs a feature map, regions and a top, but has %zu bottoms and %zu tops.\n",
            bottoms.size(), tops.size());
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  // Records are read by count and channels: a height or width of 0 leaves
  // them no values to read.
  const Tensor& regions = *bottoms[1];
  // Zero regions are valid and pass, since dim(3) is 0. Dims of (0, 1, 5, 10) claim 10 records of
  // 5 values with nothing behind them and are refused.
  if (regions.elementCount() == 0 && regions.dim(3) != 0 && regions.dim(2) != 0) {
    MVR_LOG(unit, "The regions hold no values, but count %zu records of %zu.\n", regions.dim(3), regions.dim(2));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

// The minimum is a lower bound: records with more values than needed pass.
void requireRegionValues(size_t values, size_t minimum, const char* unit) {
  if (values < minimum) {
    MVR_LOG(unit, "A region needs %zu values, but has %zu.\n", minimum, values);
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

// The 64-bit signed arguments let callers with unsigned sizes use it too: one above the int64_t
// range arrives negative and is refused. The position-sensitive layers pass group_size and
// output_dim here.
void requirePositiveSizes(int64_t w, int64_t h, const char* unit) {
  if (w < 1 || h < 1) {
    MVR_LOG(unit, "Pooled sizes must be at least 1, but are %lld x %lld.\n", static_cast<long long>(w),
            static_cast<long long>(h));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

// The bottoms are checked first because the next line dereferences bottoms[1]. The pooled sizes
// are not tested here; the readers have done that. Sizes 7 x 7, a 256-channel map and 300 regions
// give (7, 7, 256, 300).
void pooledRegionShape(const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops, size_t pooledW,
                       size_t pooledH, bool wholeRecord, size_t minValues, const char* unit) {
  requireRegionBottoms(bottoms, tops, unit);
  requireRegionValues(regionValues(*bottoms[1], wholeRecord), minValues, unit);
  tops[0]->reshape(pooledW, pooledH, bottoms[0]->dim(2), bottoms[1]->dim(3));
}

// Needs outputDim * group * group channels, so 21 and 7 ask for 1029. Each multiplication is
// checked, as a wrapped product could look small enough to pass. Both numbers must already be
// known to be positive: a 0 would make the need 0.
void requirePositionChannels(size_t channels, int64_t outputDim, int64_t group, const char* unit) {
  size_t need = 0;
  const bool overflow = __builtin_mul_overflow(static_cast<size_t>(outputDim), static_cast<size_t>(group), &need) ||
                        __builtin_mul_overflow(need, static_cast<size_t>(group), &need);
  if (overflow || channels < need) {
    MVR_LOG(unit, "The map has %zu channels, fewer than output_dim %lld x group_size %lld squared.\n", channels,
            static_cast<long long>(outputDim), static_cast<long long>(group));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

}  // namespace mvrwrapper
}  // namespace hpc
