// Fingertips inside a hand box the caller gives. In multi mode one network
// tells, for each of the five fingers, whether it is visible and where its
// tip is (the result's aux3: fingers found, aux4: the finger bit set). In
// single mode the network gives heat maps on a 256 x 256 patch and up to
// five peaks of each of the first two maps become points (aux3 and aux4:
// the points from each map).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "cv_common_image_ops.h"
#include "vizov/compact_track/tracking_records.h"

class ModelPackage;

namespace handsdk {

struct fingertip_multipoint_config {
  float scale_ratio = 0.f;
  int input_size = 0;
  int input_channels = 0;  // channels of the network's first input
  int multi = 0;
  int inputimage_format = 0;
  std::array<std::string, 5> layer_names;  // thumb first
};

// One peak search over a 100 x 100 byte map: cells above `threshold` are
// candidates scored by the sum of the (2 * radius + 1)^2 window around them,
// taken best first (equal scores in scan order), skipping candidates within
// squared distance 50 of a chosen one, up to five. The search stops after
// the first candidate when the candidate at `gate_index` scores at most
// `gate` (a missing one does not stop it). Points as (column, row).
std::vector<std::array<int, 2>> FindHeatPeaks(const uint8_t* map, int threshold, int radius,
                                              size_t gate_index, int gate);

class FingertipMultipointTracker {
 public:
  FingertipMultipointTracker();
  ~FingertipMultipointTracker();
  FingertipMultipointTracker(const FingertipMultipointTracker&) = delete;
  FingertipMultipointTracker& operator=(const FingertipMultipointTracker&) = delete;

  // Throws CV_Common_Exception (-8): "faster rcnn parse parameter fail",
  // "load multi point track model fail", or an unusable multi-mode setting
  // (an empty "multi", input_size outside 1..4096, scale_ratio <= 0).
  void Init(ModelPackage* package);

  // One run on an image of the configured format: 0 with the result, -6
  // when the image's channel count is not the network's, -4 (empty result)
  // when the network's outputs are short. The first-call flag is cleared by
  // every run.
  int Run(const cv_image_t* image, const cv_rect_t& box, vizov::landmarks_result* result);

  const fingertip_multipoint_config& config() const { return config_; }
  cv_rect_t kept_box{0, 0, 0, 0};
  bool first_call = true;

 private:
  // False when the network's outputs are short.
  bool RunMulti(const cv_image_t* image, const cv_rect_t& box, vizov::landmarks_result* result);
  bool RunSingle(const cv_image_t* image, const cv_rect_t& box, vizov::landmarks_result* result);

  std::unique_ptr<protector::CaffeModel> network_;
  std::vector<float> patch_;
  fingertip_multipoint_config config_;
};

}  // namespace handsdk
