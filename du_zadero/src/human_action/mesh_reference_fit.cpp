#include "human_action/mesh_reference_fit.h"

namespace dovoradad {

// The fit needs the mesh target's anchors and reference shape; until that
// target is part of the library the matrices are kept as they are.
bool fit_mesh_reference_pose(du_zadero_face_mesh_t* /*mesh*/) { return false; }

}  // namespace dovoradad
