/*
 * Sizes the per-window tables and clears the scan results; reset leaves variances, confidences and
 * codes standing, so they hold earlier values until overwritten.
 */
#include "object_tracker/detection_result.h"

namespace dovoradad {
namespace tld {

void DetectionResult::allocate(int windowCount, int treeCount) {
  const size_t windows = windowCount > 0 ? static_cast<size_t>(windowCount) : 0;
  treeCount_ = treeCount > 0 ? treeCount : 0;
  windowVariances.assign(windows, 0.0f);
  fernConfidences.assign(windows, 0.0f);
  // One code per tree, a window's codes side by side as codesOf indexes them; a negative count was
  // taken as 0 above.
  fernCodes.assign(windows * static_cast<size_t>(treeCount_), 0);
  confidentWindows.clear();
}

void DetectionResult::reset() {
  confidentWindows.clear();
  clusterLabels.clear();
  clusterCount = 0;
  detectorBox.reset();
  nearMissWindow = -1;
  nearMissRating = 0.0f;
  variedWindows = 0;
}

void DetectionResult::release() {
  windowVariances = {};
  fernConfidences = {};
  fernCodes = {};
  confidentWindows = {};
  clusterLabels = {};
  clusterCount = 0;
  detectorBox.reset();
  nearMissWindow = -1;
  nearMissRating = 0.0f;
  variedWindows = 0;
}

}  // namespace tld
}  // namespace dovoradad
