// Per-face extra points (forehead, lips and outer rings) that the effects
// drawn after beautify follow, built from each face's dense point array.
#pragma once

#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"

namespace dovoradad {

struct ExtraFacePoints {
  int faceId = -1;
  std::vector<gx_pointf_t> forehead;   // dense points 288-304
  std::vector<gx_pointf_t> lips;       // 248-287
  std::vector<gx_pointf_t> ring;       // 305-359
  std::vector<gx_pointf_t> outerRing;  // 360-459

  // Replaces the four lists from a dense face point array in pixels; ranges
  // the array does not reach stay empty.
  void assignFromDensePoints(const DensePoints& dense, int id);
};

// Resizes the list to the result's faces and fills one record per face from
// its dense point array. A null result, a size <= 0 or null faces with a
// positive count are refused (logged, list unchanged).
void buildExtraFacePoints(std::vector<ExtraFacePoints>& list, const du_zadero_human_action_t* result,
                          int width, int height);

}  // namespace dovoradad
