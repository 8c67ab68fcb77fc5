// A tracker that follows one object without a separate detector: each frame
// it cuts a square patch around its box, runs one small network and lets a
// four-state machine decide from the answer whether it holds a target.
// While it holds none it moves its box through 21 fixed search windows. The
// fingertip tracker keeps the patch, the search and the state machine and
// decodes a fingertip point and presence from a class output.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "cv_common_image_ops.h"

class ModelPackage;

namespace vizov {

struct direct_track_result {
  cv_rect_t box{0, 0, 0, 0};
  int point[2] = {0, 0};
  int label = 0;
  double score = 0.0;
  double label_score = 0.0;
};

class DirectTracker {
 public:
  // Loads the network entry; throws CV_Common_Exception ("tracking model
  // initalize failed", -2) when the package has no such network.
  DirectTracker(ModelPackage* package, const std::string& entry, float small_scale_ratio,
                float detect_scale_ratio);
  DirectTracker(const DirectTracker&) = delete;
  DirectTracker& operator=(const DirectTracker&) = delete;
  virtual ~DirectTracker();

  // One frame of a BGR888 image (rows at its stride). True when a target is
  // reported in *out. A frame whose network outputs are short changes
  // nothing and reports none.
  bool Track(const cv_image_t* image, direct_track_result* out, bool from_detection);

  // The 21 search windows of a width x height image, as boxes of floats.
  static std::vector<std::array<float, 4>> SearchWindows(int width, int height);

  int state() const { return state_; }
  int window_index() const { return window_index_; }
  const cv_rect_t& box() const { return box_; }

 protected:
  // False when the outputs are short; else *present tells the answer.
  virtual bool Decode(const std::vector<protector::ShadowBlob>& outputs, int width, int height,
                      direct_track_result* out, bool* present);
  // Throws CV_Common_Exception ("Wrong tracking state!", -4) for a state
  // outside 0..3.
  virtual bool UpdateState(const direct_track_result& result, bool present);

  float scale_ = 0.f;
  int origin_[2] = {0, 0};

 private:
  void NextWindow();
  void TakeWindow(size_t index);

  int state_ = 0;
  int miss_count_ = 0;
  int last_height_ = -1;
  int last_width_ = -1;
  std::unique_ptr<protector::CaffeModel> network_;
  cv_rect_t box_{0, 0, 0, 0};
  float small_scale_ratio_;
  float detect_scale_ratio_;
  int hit_count_ = 0;
  std::vector<std::array<float, 4>> windows_;
  int window_index_ = 0;
};

}  // namespace vizov

namespace handsdk {

class FingertipTracker : public vizov::DirectTracker {
 public:
  using vizov::DirectTracker::DirectTracker;

 protected:
  bool Decode(const std::vector<protector::ShadowBlob>& outputs, int width, int height,
              vizov::direct_track_result* out, bool* present) override;
};

}  // namespace handsdk
