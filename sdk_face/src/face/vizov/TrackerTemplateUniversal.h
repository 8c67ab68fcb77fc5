// Object tracking with the template network: a refinement network checks
// every tracked box and decides whether the object stays, where its box goes
// and when its template is taken again; a roll estimator may give new
// objects their starting angle.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Pose.h"
#include "TemplateCore.h"
#include "TrackerTemplateBase.h"

namespace vizov {

// The last angles of one target, oldest first.
struct angle_history {
  size_t limit = 5;
  std::vector<float> angles;
  bool seen = false;
};

class TrackerTemplateUniversal : public TrackerTemplateBase<track_state> {
 public:
  // Null models: CV_Common_Exception (-1).
  TrackerTemplateUniversal(std::shared_ptr<Pose> pose, std::shared_ptr<Refine> refine,
                           std::shared_ptr<TemplateCore> core);

  int AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results, int count,
                 int max_targets, const cv_image_t* frame, cv_orientation orientation, float scale,
                 const cv_rect_t* roi) override;
  void Track(const cv_image_t* frame) override;
  int GetPointsNum() override { return 0; }

  // Holds a change of up to one angle step (or its complement) until it
  // repeats; updates the history.
  float DebounceAngle(angle_history& history, float a) const;

  const std::map<int32_t, angle_history>& angle_histories() const { return histories; }
  float GetAngleStep() const { return angle_step; }

 private:
  std::shared_ptr<Pose> pose;
  std::shared_ptr<Refine> refine;
  std::shared_ptr<TemplateCore> core;
  float low_threshold = 0.f;
  float high_threshold = 0.f;
  float iou_smooth_threshold = 0.f;
  float roll_smooth_threshold = 0.f;
  float angle_step = 0.f;
  std::map<int32_t, angle_history> histories;
};

}  // namespace vizov
