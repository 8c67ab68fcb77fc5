// The framework's templates built once for landmark results; other result
// types are built with their trackers.
#include "vizov/compact_track/TrackerSimple.h"

namespace vizov {

template class TrackerBase<cv_detection_result_t, landmarks_result>;
template class TrackerAbstract<cv_detection_result_t, landmarks_result>;
template class TrackerSimple<cv_detection_result_t, landmarks_result>;

}  // namespace vizov
