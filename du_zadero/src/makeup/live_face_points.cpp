/*
 * Builds a face's point list purely by appending, two floats to a point, so the order of the calls
 * fixes every point's index. appendLiveOuterRing must follow appendLiveFacePoints for the ring to
 * land behind the forehead.
 */
#include "makeup/live_face_points.h"

namespace dovoradad {

namespace {

// Frame pixels to NDC, appended.
void AppendPixelPoints(DensePoints& out, const std::vector<gx_pointf_t>& pixels, int W, int H) {
  const FrameForm centred(W, H, 1);
  for (const gx_pointf_t& p : pixels) AppendDensePoint(out, centred.FromPixels(p));
}

}  // namespace

void appendLiveFacePoints(DensePoints& live, const du_zadero_face_t& face, int W, int H,
                          bool dense, const ExtraFacePoints* entry) {
  face_points_to_ndc(face, W, H, live);
  live.insert(live.end(), 16, 0.0f);
  // The dense test comes first, so reshaped lips are ignored for a dense mesh.
  if (dense)
    live.insert(live.end(), 80, 0.0f);
  else if (entry && entry->lips.size() == 40)
    AppendPixelPoints(live, entry->lips, W, H);
  else
    append_lip_contour_points(live);
  if (entry && entry->forehead.size() == 17)
    AppendPixelPoints(live, entry->forehead, W, H);
  else
    append_forehead_points(live, W, H, 1);
}

void appendLiveOuterRing(DensePoints& live, MeshIndices* ring, bool dense, int W, int H,
                         const ExtraFacePoints* entry) {
  const size_t ringStart = DensePointCount(live);
  append_face_outer_ring(live, ring, dense ? 1 : 0, W, H, 1, 0.5f);
  const size_t appended = DensePointCount(live) - ringStart;
  if (entry && appended > 0 && entry->ring.size() == appended) {
    // Equal counts keep the triangle indices already written to `ring` valid; only the computed
    // ring is cut off, at two floats a point.
    live.resize(2 * ringStart);
    AppendPixelPoints(live, entry->ring, W, H);
  }
}

}  // namespace dovoradad
