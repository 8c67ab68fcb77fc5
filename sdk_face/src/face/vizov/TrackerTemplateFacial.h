// Face tracking with the template network and landmarks: the network moves
// each face's box, the aligner places landmarks on it, and the landmarks
// decide the face's box, roll, whether it stays and when its template is
// taken again.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "TemplateCore.h"
#include "TrackerTemplateBase.h"
#include "vizov/Common/AlignerBase.h"

namespace vizov {

struct template_facial_result {
  landmarks_result landmarks;
  track_state state;
};

class TrackerTemplateFacial : public TrackerTemplateBase<template_facial_result> {
 public:
  // Null aligner or core: CV_Common_Exception (-1).
  TrackerTemplateFacial(std::shared_ptr<AlignerBase> aligner, std::shared_ptr<TemplateCore> core);

  int AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results, int count,
                 int max_targets, const cv_image_t* frame, cv_orientation orientation, float scale,
                 const cv_rect_t* roi) override;
  // The previous-box lists follow the targets through every change.
  void RemoveTargets(const std::set<int64_t>& ids) override;
  void MergeTargets(const target_list& incoming, const cv_image_t* frame) override;
  void SetTargets(target_list& incoming, const cv_image_t* frame) override;
  void Track(const cv_image_t* frame) override;
  int GetPointsNum() override { return aligner->GetAlignmentPointCount(); }
  void Reset() override;

  AlignerBase* GetAligner() const { return aligner.get(); }
  TemplateCore* GetCore() const { return core.get(); }
  const std::vector<cv_rect_t>& previous_rects() const { return prev_rects; }
  const std::vector<cv_rect_t>& previous_bboxes() const { return prev_bboxes; }

 private:
  // The face's box and roll from its landmarks; false when they are too few.
  bool FaceBoxOf(const landmarks_result& landmarks, rotated_face_box* out);
  // Lists entries for targets [from, end) from their own state and box.
  void ExtendPreviousLists(size_t from);

  std::shared_ptr<AlignerBase> aligner;
  std::shared_ptr<TemplateCore> core;
  float align_threshold = 0.f;
  float iou_smooth_threshold = 0.f;
  float quality_threshold = 0.f;
  float roll_smooth_threshold = 0.f;
  bool use_bilateral_smooth = false;
  std::vector<cv_rect_t> prev_rects;   // one per target: its previous tracked box
  std::vector<cv_rect_t> prev_bboxes;  // one per target: its previous upright box
};

// Maps the first count detections into the frame and splits off those that
// duplicate a target held now. Shared by the template trackers.
struct mapped_detections {
  std::vector<cv_rect_t> boxes;                // mapped into the frame
  std::vector<cv_detection_result_t> records;  // as the detector gave them
};
mapped_detections MapNewDetections(const cv_image_t* detect_image,
                                      const cv_detection_result_t* results, int count,
                                      cv_orientation orientation, float scale,
                                      const cv_rect_t* roi,
                                      const std::function<bool(const cv_rect_t&)>& duplicate);

}  // namespace vizov
