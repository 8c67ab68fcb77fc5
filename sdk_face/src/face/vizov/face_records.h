// How the face models read the C face record and fill the C landmark record:
// the one place that names their fields.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ImagePoints.h"
#include "cv_common_alignment.h"

namespace vizov {

// The face record's image-to-point-frame matrix (9 floats, row by row).
inline const float* FaceMatrix(const cv_landmarks_extra_t& f) { return f.transform; }
inline const float* FacePoints(const cv_landmarks_extra_t& f) { return f.extra_points; }
inline int FacePointCount(const cv_landmarks_extra_t& f) { return f.extra_point_count; }
// The face crop size (the aligner's network input width); 0 reads as 112.
inline int FaceCropSize(const cv_landmarks_extra_t& f) { return f.extra_value; }

// Second and third float fields of a landmark record (the first two scores).
inline float RecordScore(const cv_landmarks_t& r) { return r.score; }
inline float RecordSecondScore(const cv_landmarks_t& r) { return r.label_score; }

// What a model hands back in a landmark record; arrays become new[] copies
// (null when empty), every other field zero.
struct RecordContents {
  std::vector<float> xyz;         // three floats per point
  std::vector<uint8_t> flags;     // copied to exactly the point count (zero padded)
  std::vector<float> per_point;   // the per-point float array
  float score = 0.f;
  float second_score = 0.f;
};
// Allocates every array before it writes: an allocation failure throws
// std::bad_alloc with `out` untouched.
void FillRecord(const RecordContents& contents, cv_landmarks_t* out);

}  // namespace vizov
