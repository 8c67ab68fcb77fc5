// The hand detector: a region-proposal detector built from the hand
// detection package, whose class labels come out shifted down by one
// (label 1 becomes 0; a record of label 0 becomes -1 with score 0).
#pragma once

#include "cv_common_detection.h"

class ModelPackage;

namespace handsdk {

// Label l becomes l - 1; a record of label 0 also gets score 0.
void ShiftHandLabels(cv_detection_result_t* records, int count);

class HandDetector : public vizov::DetectorBase<cv_detection_result_t> {
 public:
  // Throws CV_Common_Exception with the creation code of the inner
  // detector (-1 null package, -8 no usable detector).
  explicit HandDetector(ModelPackage* package);
  ~HandDetector() override;

  // Construction already initialised the detector.
  bool Init(ModelPackage*) override { return true; }
  bool InitFromModel(ModelPackage*) override { return true; }
  int Detect(const cv_image_t* image, cv_detection_result_t** out, int* count) override;
  float GetThreshold() override;

 private:
  cv_detector_hunter_t* inner_ = nullptr;
};

}  // namespace handsdk
