// The first blocks of a face's live mesh list (frame NDC), shared by the
// makeup and try-on meshes: key and extra points, the zero block, the lips
// (or 40 zero points for the dense mesh), the forehead and the outer ring,
// with the points beautify reshaped this frame in place of computed ones.
#pragma once

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"
#include "head_pose/extra_face_points.h"

namespace dovoradad {

// Points 0-304: key and extra points, 8 zero points, the lip contour (normal)
// or 40 zero points (dense), the forehead. `reshaped` may be null; its lists
// of the wrong length are ignored.
void appendLiveFacePoints(DensePoints& live, const du_zadero_face_t& face, int W, int H,
                          bool dense, const ExtraFacePoints* reshaped);

// The outer ring (its triangles into `ring` when not null); a reshaped ring
// of exactly the appended length replaces it.
void appendLiveOuterRing(DensePoints& live, MeshIndices* ring, bool dense, int W, int H,
                         const ExtraFacePoints* reshaped);

}  // namespace dovoradad
