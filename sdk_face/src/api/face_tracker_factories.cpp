/*
 * Builds the per-target trackers: each Create turns the packages its factory stores into new model
 * objects, then hands those to a new tracker that the caller owns. The factory keeps none of these
 * objects, so two calls never give out the same one. The cascade factory has a separate Init step,
 * whose failure leaves as an exception and not as a null tracker.
 */
#include "face_tracker_factories.h"

#include "AlignerOcclusion.h"
#include "AlignmentDeep.h"
#include "August.h"
#include "TwoCombinedAlignment.h"
#include "compact_track/August/TrackerBasedAugust.h"
#include "imgproc/cv_common_exception.h"
#include "utils/log.h"

namespace vizov {

using LandmarkTracker = std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>>;

LandmarkTracker TrackerDeepFactory::Create() {
  return std::make_unique<TrackerBasedAligner>(std::make_shared<AlignerDeep>(package_));
}

LandmarkTracker TrackerOcclusionFactory::Create() {
  return std::make_unique<TrackerBasedAligner>(std::make_shared<AlignerOcclusion>(package_, mode_));
}

LandmarkTracker TrackerCombinedFactory_Deep_Deep::Create() {
  // The argument order sets the roles: swapped, the refining package would search the orientation.
  auto first = std::make_unique<AlignerDeep>(first_);
  auto second = std::make_unique<AlignerDeep>(second_);
  return std::make_unique<TrackerBasedAligner>(
      make_combined_alignment(std::move(first), std::move(second)));
}

LandmarkTracker TrackerCombinedFactory_Occlusion_Occlusion::Create() {
  // Mode 0 is fixed for both aligners, while the single occlusion factory passes on the mode it
  // was given.
  auto first = std::make_unique<AlignerOcclusion>(first_, 0);
  auto second = std::make_unique<AlignerOcclusion>(second_, 0);
  return std::make_unique<TrackerBasedAligner>(
      make_combined_alignment(std::move(first), std::move(second)));
}

LandmarkTracker TrackerAugustFactory::Create() {
  auto august = std::make_shared<august::August>();
  // Init has to succeed before a tracker takes the object; on the throw the shared_ptr frees it.
  if (!august->Init(package_)) {
    DZ_LOGE("cascade tracker: the model does not initialise");
    throw CV_Common_Exception("", -8);
  }
  return std::make_unique<TrackerBasedAugust>(std::move(august));
}

std::unique_ptr<TrackerBase<cv_detection_result_t, template_facial_result>>
TrackerTemplateFacialFactory::Create() {
  auto aligner = std::make_shared<AlignerOcclusion>(align_, mode_);
  auto core = std::make_shared<TemplateCore>(template_);
  return std::make_unique<TrackerTemplateFacial>(std::move(aligner), std::move(core));
}

std::unique_ptr<TrackerBase<cv_detection_result_t, track_state>>
TrackerTemplateUniversalFactory::Create() {
  auto pose = std::make_shared<Pose>(pose_);
  auto refine = std::make_shared<Refine>(refine_);
  auto core = std::make_shared<TemplateCore>(template_);
  return std::make_unique<TrackerTemplateUniversal>(std::move(pose), std::move(refine),
                                                    std::move(core));
}

}  // namespace vizov
