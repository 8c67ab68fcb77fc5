// Similarity fit of a dense face mesh onto a fixed reference head: nine
// anchor vertices against nine reference points, least squares, then the
// nearest rotation times the mean singular value.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

// Highest anchor vertex: a mesh must hold more vertices than this.
constexpr int kMeshFitHighestAnchor = 2085;

// Writes reference (row-major sR | t), its inverse by cofactors, and the
// identities matrix_2 and matrix_3; returns the scale s. A mesh with too few
// vertices (or null arguments) gives 0 and leaves the matrices alone. s is 0
// for anchors without spread; the caller refuses such a fit.
float fit_mesh_reference(const gx_point3f_t* vertices, int count, float reference[16],
                         float inverse[16], float matrix_2[16], float matrix_3[16]);

// The fit over a result's mesh after its vertices were scaled. Returns false
// (matrices kept) for a mesh the fit cannot use.
bool fit_mesh_reference_pose(du_zadero_face_mesh_t* mesh);

}  // namespace dovoradad
