// The factories of the face tracking handles' per-target trackers. Each is a
// small value made on the stack by its C create entry; it holds the model
// packages it was given (not owned) and makes one complete, independent
// per-target tracker, with its own models, per Create.
#pragma once

#include <memory>

#include "TrackerTemplateFacial.h"
#include "TrackerTemplateUniversal.h"
#include "compact_track/TrackerAlignment.h"
#include "vizov/compact_track/tracker_base.h"

class ModelPackage;

namespace vizov {

using LandmarkTrackerFactory = TrackerBaseFactory<cv_detection_result_t, landmarks_result>;
using FacialTemplateTrackerFactory = TrackerBaseFactory<cv_detection_result_t, template_facial_result>;
using UniversalTemplateTrackerFactory = TrackerBaseFactory<cv_detection_result_t, track_state>;

// A TrackerBasedAligner over a new deep aligner from the package.
class TrackerDeepFactory final : public LandmarkTrackerFactory {
 public:
  explicit TrackerDeepFactory(ModelPackage* package) : package_(package) {}
  std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>> Create() override;

 private:
  ModelPackage* package_;
};

class TrackerOcclusionFactory final : public LandmarkTrackerFactory {
 public:
  TrackerOcclusionFactory(ModelPackage* package, int mode) : package_(package), mode_(mode) {}
  std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>> Create() override;

 private:
  ModelPackage* package_;
  int mode_;
};

// Two deep aligners (package 1 searches the orientation, package 2 refines)
// combined.
class TrackerCombinedFactory_Deep_Deep final : public LandmarkTrackerFactory {
 public:
  TrackerCombinedFactory_Deep_Deep(ModelPackage* first, ModelPackage* second)
      : first_(first), second_(second) {}
  std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>> Create() override;

 private:
  ModelPackage* first_;
  ModelPackage* second_;
};

class TrackerCombinedFactory_Occlusion_Occlusion final : public LandmarkTrackerFactory {
 public:
  TrackerCombinedFactory_Occlusion_Occlusion(ModelPackage* first, ModelPackage* second)
      : first_(first), second_(second) {}
  std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>> Create() override;

 private:
  ModelPackage* first_;
  ModelPackage* second_;
};

// The cascade tracker; a model that does not initialise: -8.
class TrackerAugustFactory final : public LandmarkTrackerFactory {
 public:
  explicit TrackerAugustFactory(ModelPackage* package) : package_(package) {}
  std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>> Create() override;

 private:
  ModelPackage* package_;
};

class TrackerTemplateFacialFactory final : public FacialTemplateTrackerFactory {
 public:
  TrackerTemplateFacialFactory(ModelPackage* align, ModelPackage* templ, int mode)
      : align_(align), template_(templ), mode_(mode) {}
  std::unique_ptr<TrackerBase<cv_detection_result_t, template_facial_result>> Create() override;

 private:
  ModelPackage* align_;
  ModelPackage* template_;
  int mode_;
};

// Roll estimator, refinement and template packages, in that order.
class TrackerTemplateUniversalFactory final : public UniversalTemplateTrackerFactory {
 public:
  TrackerTemplateUniversalFactory(ModelPackage* pose, ModelPackage* refine, ModelPackage* templ)
      : pose_(pose), refine_(refine), template_(templ) {}
  std::unique_ptr<TrackerBase<cv_detection_result_t, track_state>> Create() override;

 private:
  ModelPackage* pose_;
  ModelPackage* refine_;
  ModelPackage* template_;
};

}  // namespace vizov
