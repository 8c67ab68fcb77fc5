// A region-proposal detector that reduces its result to one box of a
// configured class and, when it found both the best label-1 and the best
// label-2 box, derives the scene's quarter-turn orientation from how the two
// sit relative to each other.
#pragma once

#include "DetectionHunter.h"

namespace vizov {
namespace detection {

template <typename T>
class DetectorHunterLicenseAdapter : public DetectorHunter<T> {
 public:
  bool Init(ModelPackage* package) override;
  bool InitFromModel(ModelPackage* package) override { return Init(package); }
  int Detect(const cv_image_t* image, T** out, int* count) override;

 private:
  std::vector<std::string> classtypes_;
  int detect_label_index_ = -1;
  bool orientation_enabled_ = false;
  bool extend_enabled_ = false;
};

// The reduction over a result array of n records; frees the array and sets
// out to null and count to 0 when nothing of the class is left.
void ReduceToLabelPair(int detect_label_index, cv_detection_result_t** out, int* count);

}  // namespace detection
}  // namespace vizov
