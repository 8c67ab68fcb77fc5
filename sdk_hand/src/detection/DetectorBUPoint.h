// Bottom-up multi-person key-point detector: one network pass over the whole
// frame predicts heat and tag maps of four key points; people are the groups
// of peaks with close tags. Every person yields up to two records, one per
// key-point pair (0-1 label 0, 2-3 label 1), whose rect holds the pair's
// two points (left, top = first; right, bottom = second) in frame pixels.
//
// Made from a model package with the custom entry "parameters" (JSON) and
// the network entry "model".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "detection/bupoint_decode.h"
#include "detector_base.h"

class ModelPackage;

namespace vizov {
namespace detection {

// Sizes of the network input for one scale factor of a W x H frame.
struct BUPointInputGeometry {
  int width = 0, height = 0;  // w_r, h_r
  BUPointGeometry region;     // scale (units of 200 px) and center
};

template <typename T>
class DetectorBUPoint;

template <>
class DetectorBUPoint<cv_detection_result_t> : public DetectorBase<cv_detection_result_t> {
 public:
  DetectorBUPoint();
  ~DetectorBUPoint() override;

  // False (nothing changed) when already initialised, or when the settings
  // or the network are unusable (the reason is logged).
  bool Init(ModelPackage* package) override;
  bool InitFromModel(ModelPackage* package) override { return Init(package); }
  // 0 with the records of the last scale factor (*count 0 and *out
  // untouched when there are none); -1 null arguments or not initialised,
  // -6 a frame format other than GRAY8, BGR, RGB, ARGB, RGBA, ABGR, BGRA,
  // -4 a frame whose network input would pass 2^31 bytes or an image or
  // network step that failed.
  int Detect(const cv_image_t* image, cv_detection_result_t** out, int* count) override;

  // Drops the network's prepared working instance (the next detection
  // prepares it again).
  void ReleaseNetwork();

  // Input geometry of a W x H frame for scale factor s (s_min the smallest).
  BUPointInputGeometry InputGeometry(int width, int height, float s, float s_min) const;

  // Settings, as read by Init.
  int input_format = 5;
  int input_height = 0, input_width = 0;
  double image_mean[4] = {0, 0, 0, 0};
  double image_std[4] = {0, 0, 0, 0};
  std::vector<float> image_scale_factor;
  bool use_udp = false;
  BUPointDecodeParams decode;
  int size_divisor = 64;
  bool project2image = false;
  std::vector<std::string> outputs;
  // Written by every Detect.
  BUPointGeometry region;

 private:
  // Records of one scale factor; false when a step failed.
  bool DetectScale(const cv_image_t* image, float s, float s_min,
                   std::vector<cv_detection_result_t>* records);

  bool initialised_ = false;
  std::unique_ptr<protector::CaffeModel> network_;
};

using DetectorBUPointResult = DetectorBUPoint<cv_detection_result_t>;

}  // namespace detection
}  // namespace vizov
