// Conversions between landmarks_result and the C landmark records, shared by
// the alignment and compact tracking entries.
#pragma once

#include "cv_common_alignment.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

// Frees every array the record owns and nulls its pointers.
void release_landmarks_record(cv_landmarks_t& record);

}  // namespace vizov
