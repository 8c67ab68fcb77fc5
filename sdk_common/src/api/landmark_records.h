// Conversions between landmarks_result and the C landmark records, shared by
// the alignment and compact tracking entries. Arrays are made with new[];
// a failure part-way leaves nothing allocated.
#pragma once

#include <vector>

#include "cv_common_alignment.h"
#include "cv_common_tracking_compact_common.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

// What a record's transform holds when the result has none.
enum class EmptyTransform { kIdentity, kZeros };

// Fills a zeroed record (extra record always present). A non-empty
// occlusion list must hold one value per point (else CV_Common_Exception).
void fill_landmarks_record(const landmarks_result& result, EmptyTransform empty,
                           cv_landmarks_t* record);
// A new array of the results' records, null for none.
cv_landmarks_t* convert_landmarks_results(const std::vector<landmarks_result>& results);

// Frees every array the record owns and nulls its pointers.
void release_landmarks_record(cv_landmarks_t& record);

// True when every array a record's counts promise is there: points for a
// positive point count, extra points for a positive extra count; counts not
// negative.
bool landmarks_record_is_complete(const cv_landmarks_t& record);

// Seed of a re-alignment from a previous record: points (x, y, 0), occlusion
// and the extra record's transform (identity without one).
landmarks_result seed_from_landmarks_record(const cv_landmarks_t& record);
// Everything a complete record carries back into a result: label, scores,
// values, points with their occlusion and per-point values, and from the
// extra record (when present) its value, the first two floats, the extra
// points and the transform.
landmarks_result result_from_landmarks_record(const cv_landmarks_t& record);

}  // namespace vizov
