// The two eyeball centres of a face: one grey patch centred between the eyes
// of the face's alignment record, one network run, two points in image
// coordinates. Per face id the last eye positions and crop are kept, and the
// crop is reused while the eyes have hardly moved.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "ImagePoints.h"
#include "caffe_model.h"
#include "cv_common_image_ops.h"

struct cv_landmarks_extra_t;
class ModelPackage;

namespace vizov {

class EyeballAligner {
 public:
  EyeballAligner();
  ~EyeballAligner();
  EyeballAligner(const EyeballAligner&) = delete;
  EyeballAligner& operator=(const EyeballAligner&) = delete;

  // The network entry "align"; false without it or for an input under 2
  // pixels.
  bool Init(ModelPackage* package);
  // a and b: crop width and height where 112 is the network input size. An
  // empty list for a record with neither 21 nor at least 106 points, a or b
  // under 1, a singular matrix, a reference patch over 2^31 - 1 bytes, a
  // failed run or an output other than one blob of at least 4 values. A
  // negative id keeps nothing.
  std::vector<imgbase::Point2f> Align(const cv_image_t* grey, const cv_landmarks_extra_t* face,
                                      int target_id, int a, int b);

  int input_height() const { return input_h_; }
  int input_width() const { return input_w_; }

 private:
  // Replaces the crop's top two rows by the kept ones while the eyes moved
  // by at most 0.1 of their distance.
  void StabiliseCrop(int id, const imgbase::Point2f& e0, const imgbase::Point2f& e1, float* crop);

  std::unique_ptr<protector::CaffeModel> net_;
  int input_h_ = 0, input_w_ = 0;
  std::map<int, std::array<imgbase::Point2f, 2>> eyes_;
  std::map<int, std::array<float, 6>> crops_;
};

}  // namespace vizov
