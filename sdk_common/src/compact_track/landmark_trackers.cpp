// The framework's templates built once for landmark results; other result
// types are built with their trackers.
#include "vizov/compact_track/tracker_builder.h"

namespace vizov {

using LandmarkDetection = cv_detection_result_t;

template class TrackerBase<LandmarkDetection, landmarks_result>;
template class TrackerAbstract<LandmarkDetection, landmarks_result>;
template class TrackerSimple<LandmarkDetection, landmarks_result>;
template class request_queue<LandmarkDetection, landmarks_result>;
template class TrackerTwoThread<LandmarkDetection, landmarks_result>;
template class FixedSampleRateStrategy<LandmarkDetection, landmarks_result>;
template class DetectionSlotDeadlineStrategy<LandmarkDetection, landmarks_result>;
template std::unique_ptr<TrackerAbstract<LandmarkDetection, landmarks_result>>
create_tracker_from_factory(TrackerBaseFactory<LandmarkDetection, landmarks_result>&,
                            DetectorBase<LandmarkDetection>*, unsigned);

}  // namespace vizov
