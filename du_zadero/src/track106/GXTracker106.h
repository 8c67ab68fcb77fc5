// The face tracker of the human-action handle: loads a face model package
// (detector, landmark tracker, head pose, optional post aligner and template
// tracker), tracks faces through the compact or the template back end of the
// face library on the tracker base's frame steps, and fills the public face
// records: smoothed 106 points, head pose with its hold, the extra points,
// eyeball data and scores of 282-point models, and face actions.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "du_zadero_human_action.h"
#include "filter/FaceActionState.h"
#include "filter/HeadPoseHold.h"
#include "human_action/GXTrackerBase.h"
#include "track106/GXFaceLibrary.h"
#include "track106/landmark_smoothing.h"

namespace dovoradad {

class GXTracker106 : public GXTrackerBase {
 public:
  static constexpr int kMaxPoints = 282;
  static constexpr int kExtraPoints = 134;

  // config: the handle's creation word (bit 18 image mode); advanced: the
  // model delivers 282 points.
  GXTracker106(uint32_t config, bool advanced);
  ~GXTracker106() override;

  // 0, -1 for a null package, -8 for a missing entry, else the failing
  // creator's code. Replaces what an earlier call loaded.
  int addModel(cv_common_model_t package) override;
  const void* results() override;
  void reset() override;
  // Releases every handle and the face-action states; 0.
  int destroyHandles() override;
  int trackImpl(const cv_image_t* frame, cv_target_t* targets, int count, uint64_t config) override;

  // The face mesh wants the template tracker's occlusion aligners run
  // through their layer list off: option 16 is 0 while on, 1 while off.
  int setMeshOption(bool on);
  // Face-action thresholds by score slot (FaceActionScore); false outside
  // 0-6. Lips upward and lips pouted are read by every face's action state.
  bool setActionThreshold(int slot, float value);
  float actionThreshold(int slot);
  // Targets a template back end starts its next video frame from (the
  // handle's 106/282 switch); the array stays the caller's.
  void setTemplateHandover(cv_template_target_t* targets, int count);
  // The template back end's list behind the last results (what a hand-over
  // to the other face tracker gives); false without a template back end or
  // results. The caller holds the mutex.
  bool templateResultsLocked(cv_template_target_t** out, int* count) const;

  // The per-slot copies of the targets' extra records of the last frame.
  const cv_landmarks_extra_t* extraRecord(int slot) const;
  bool templatePoseMode() const { return templatePose_; }
  bool roiModel() const { return roiModel_; }
  bool augustMode() const { return august_; }
  bool advanced() const { return advanced_; }
  // Whether the last tracked frame's faces got their extra points with
  // their landmarks (a 240-point model), asked for or not. The caller holds
  // the mutex.
  bool extraPointsWithLandmarksLocked() const { return extraWithLandmarks_; }
  cv_template_tracker_t* templateHandle() const { return template_; }

  // Set by the handle.
  bool arFlag = false;
  float inputToDetectionScale = 1.0f;

 protected:
  void beforeTrackLocked(uint64_t config) override;
  int backendTrack(const cv_image_t* image, cv_orientation orientation, cv_target_t** out,
                   int32_t* count) override;
  int backendTrackWithTargets(const cv_image_t* image, cv_orientation orientation,
                              cv_target_t* given, int32_t given_count, cv_target_t** out,
                              int32_t* count) override;
  void backendReset(int force_detect) override;
  int backendRemoveTargets(const int* ids, int count) override;
  void backendRelease(cv_target_t* targets, int count) override;
  int backendSetParam(int option, int value) override;
  // The landmark filters, pose holds and face-action windows.
  void forgetTargetHistoriesLocked() override;

 private:
  struct ExtraCopy {
    cv_landmarks_extra_t record{};
    std::vector<float> points;
  };

  int loadLocked(cv_common_model_t package);
  int createLandmarkTracker(cv_common_model_t detect, cv_common_model_t align,
                            cv_common_model_t package);
  int applyOptions();
  void destroyLocked();
  int templateTrackConverted(cv_template_target_t* results, int n, int rc, cv_target_t** out,
                             int32_t* count);
  void growSlots(int count);
  void fillFace(int slot, const cv_target_t& t, uint64_t config);
  void setExtraPoints(du_zadero_face_t& face, int slot, const cv_target_t& t,
                      const int (&ranges)[5][2]);
  int runPostAlignment(const cv_image_t* frame, std::vector<cv_target_t>& work,
                       cv_landmarks_t** refined);
  int runFaceActions(int count, uint64_t config);

  const GXFaceLibrary* face_;
  bool advanced_;
  doveded::PoseBase* pose_ = nullptr;
  vizov::AlignerBase* postAligner_ = nullptr;
  cv_template_tracker_t* template_ = nullptr;
  bool holdPose_;
  bool faceActions_ = true;
  bool roiModel_ = false;
  bool roiSwitch_ = true;
  bool fillExtra_ = false, fillContour_ = false, fillCentre_ = false;
  bool extraWithLandmarks_ = false;
  bool meshOption_ = false;
  bool august_ = false;
  bool reidentify_ = false;
  bool templatePose_ = false;

  std::vector<FaceFilterEntry> filterEntries_;
  std::map<int, HeadPoseHold> holds_;
  TemplateFilterList templateFilters_;
  // Converted template results: the cv_target_t array handed to the base
  // and the library's array it was made from.
  std::vector<std::pair<cv_target_t*, std::pair<cv_template_target_t*, int>>> templateArrays_;
  cv_template_target_t* templateHandover_ = nullptr;
  int templateHandoverCount_ = 0;

  std::vector<std::unique_ptr<FaceActionState>> actions_;
  std::array<float, kFaceActionScoreCount> thresholds_;

  std::vector<du_zadero_face_t> faces_;
  std::vector<std::array<gx_pointf_t, kExtraPoints>> extraPoints_;
  std::vector<std::array<gx_pointf_t, 2>> eyeballCentres_;
  std::vector<std::array<gx_pointf_t, 38>> eyeballContours_;
  std::vector<std::array<float, kFaceActionScoreCount>> scores_;
  std::vector<ExtraCopy> extraCopies_;
  std::vector<cv_target_t> work_;
};

}  // namespace dovoradad
