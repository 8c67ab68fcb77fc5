// The vocabulary every detector shares: the C detection record, the float box
// the stages of the region-proposal detector pass to each other, and the
// abstract detector the trackers call.
#pragma once

#include <stdint.h>

#include "cv_common_image_ops.h"
#include "cv_detection_result.h"

class ModelPackage;

// Box of the detector's stages: float edges, inclusive unless a stage says
// otherwise.
struct DetectionBox {
  float x1 = 0.f;
  float y1 = 0.f;
  float x2 = 0.f;
  float y2 = 0.f;
  float score = 0.f;
  int32_t label = 0;
  int32_t rotation = -1;
};

// Edges truncated toward zero (saturating), score, label and rotation copied.
cv_detection_result_t ToDetectionResult(const DetectionBox& box);

namespace vizov {

template <typename T>
class DetectorBase {
 public:
  DetectorBase() = default;
  DetectorBase(const DetectorBase&) = delete;
  DetectorBase& operator=(const DetectorBase&) = delete;
  virtual ~DetectorBase() = default;

  // Reads everything the detector needs from the package; the package may be
  // closed afterwards.
  virtual bool Init(ModelPackage* package) = 0;
  virtual bool InitFromModel(ModelPackage* package) = 0;
  // 0 with *count records in a new[] array at *out (null for none), released
  // with cv_common_detection_release_result. A failure part-way returns its
  // negative code and leaves *out and *count as the caller set them.
  virtual int Detect(const cv_image_t* image, T** out, int* count) = 0;
  virtual float GetThreshold() { return threshold; }
  // Forgets what earlier calls left to later ones, so that the next call
  // runs as a new detector's first would (a detector that spreads its work
  // over the frames of a video starts its round again). May be called while
  // Detect runs on another thread; the next call takes it.
  virtual void Restart() {}

  // The lowest score the detector reports.
  float threshold = 0.f;
};

}  // namespace vizov
