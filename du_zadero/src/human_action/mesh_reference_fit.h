// Refit of a dense face mesh's reference pose after its vertices moved.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

// Recomputes the four matrices of a mesh of more than 2085 vertices from its
// vertices. Returns false (matrices kept) while no mesh model is loaded into
// this library.
bool fit_mesh_reference_pose(du_zadero_face_mesh_t* mesh);

}  // namespace dovoradad
