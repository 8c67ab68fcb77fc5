/*
 * Collects forehead, lip and ring points of each face in pixels. For each face a dense array is
 * built in normalised coordinates, extended group by group, scaled to pixels and cut into four
 * lists by fixed index ranges, so the order of the append calls decides what each range holds.
 */
#include "head_pose/extra_face_points.h"

#include "face_geometry/face_rings.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// Both ends are inclusive. An array that ends inside the range gives a shorter list: with 300
// points the forehead gets 288-299 and the rings stay empty.
void CopyRange(const DensePoints& dense, size_t first, size_t last, std::vector<gx_pointf_t>& out) {
  out.clear();
  const size_t n = DensePointCount(dense);
  for (size_t i = first; i <= last && i < n; ++i) out.push_back(DensePoint(dense, i));
}

}  // namespace

void ExtraFacePoints::assignFromDensePoints(const DensePoints& dense, int id) {
  faceId = id;
  CopyRange(dense, 288, 304, forehead);
  CopyRange(dense, 248, 287, lips);
  CopyRange(dense, 305, 359, ring);
  CopyRange(dense, 360, 459, outerRing);
}

void buildExtraFacePoints(std::vector<ExtraFacePoints>& list, const du_zadero_human_action_t* result,
                          int width, int height) {
  if (!result || width <= 0 || height <= 0 || (result->face_count > 0 && !result->p_face)) {
    DZ_LOGE("extra face points refused, result: %p, size: %d x %d",
            static_cast<const void*>(result), width, height);
    return;
  }
  const int count = result->face_count > 0 ? result->face_count : 0;
  list.resize(static_cast<size_t>(count));
  const float halfW = static_cast<float>(width * 0.5), halfH = static_cast<float>(height * 0.5);
  DensePoints dense;
  for (int i = 0; i < count; ++i) {
    const du_zadero_face_t& face = result->p_face[i];
    face_points_to_ndc(face, width, height, dense);
    // These hold the places before index 248, where the lip points must start.
    dense.insert(dense.end(), 16, 0.0f);  // eight caller points
    append_lip_contour_points(dense);
    append_forehead_points(dense, width, height, 1);
    append_face_outer_rings(dense, nullptr, 0, width, height, 1, 0.3f);
    for (size_t k = 0; k < dense.size(); k += 2) {
      // Maps -1..1 to 0..size: at width 720, -1 gives 0, 0 gives 360 and 1 gives 720.
      dense[k] = halfW + halfW * dense[k];
      dense[k + 1] = halfH + halfH * dense[k + 1];
    }
    list[static_cast<size_t>(i)].assignFromDensePoints(dense, face.face106.ID);
  }
}

}  // namespace dovoradad
