// The JSON-configured region-proposal detector: a proposal network decoded
// into boxes, an optional detection network that classifies and refines them,
// an optional 48 x 48 refinement network and an optional filter network, tried
// over a list of scales until one yields boxes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "caffe_model.h"
#include "detector_base.h"
#include "hunter_param.h"

namespace vizov {
namespace detection {

template <typename T>
class DetectorHunter : public DetectorBase<T> {
 public:
  DetectorHunter();
  ~DetectorHunter() override;

  bool Init(ModelPackage* package) override;
  bool InitFromModel(ModelPackage* package) override { return Init(package); }
  int Detect(const cv_image_t* image, T** out, int* count) override;

  void SetResizeNearest(bool on) { param_.is_resize_nearest = on; }
  // On, a scale cut into strips runs one strip a call, the next strip on the
  // next call, for callers that detect on successive frames of one video;
  // off (the default), every scale runs whole on every call.
  void SetSpreadScales(bool on) { spread_scales_ = on; }
  // The next call starts the strips and the mirror's turns from the first.
  void Restart() override { restart_.store(true); }
  // Frees the run-time instances of the proposal, detection and filter
  // networks; they are rebuilt on their next run.
  void ReleaseNets();
  const DetectorHunterParam& param() const { return param_; }

 protected:
  bool initialized_ = false;
  int frame_width_ = 0;
  int frame_height_ = 0;
  DetectorHunterParam param_;
  std::unique_ptr<protector::CaffeModel> rpn_net_;
  std::unique_ptr<protector::CaffeModel> det_net_;
  std::unique_ptr<protector::CaffeModel> filter_net_;
  std::unique_ptr<RefineStage> refine_stage_;

 private:
  int DetectBoxes(const cv_image_t* image, std::vector<DetectionBox>* boxes);
  // own_model: the model image when it is the detector's own copy, else null.
  // strip: the strip of the scaled frame to run, or -1 for all of it;
  // mirrored: run on the scaled frame's mirror image.
  int DetectScale(const cv_image_t* model, cv_image_t* own_model, const std::vector<int>& scale,
                  int strip, bool mirrored, std::vector<DetectionBox>* boxes);
  // Runs the proposal network on one scale's input blob (of the sw x sh
  // scaled frame, or of its part from (shift_x, shift_y), `margin` pixels
  // from its top and left, r the frame-to-input ratio) and decodes its
  // boxes (mirrored back when the input was the mirror image).
  int DecodeScale(const cv_image_t* model, const protector::ShadowBlob& blob, float r, int sw,
                  int sh, std::vector<DetectionBox>* boxes, int margin = 0, cv_rect_t part = {},
                  bool mirrored = false);

  bool spread_scales_ = false;
  std::vector<int> next_strip_;  // per scale: the strip its next run takes
  uint64_t spread_calls_ = 0;     // spread calls made, for the mirror's turns
  std::atomic<bool> restart_{false};
};

}  // namespace detection
}  // namespace vizov
