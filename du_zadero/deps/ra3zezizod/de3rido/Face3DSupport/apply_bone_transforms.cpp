// An instance's stored bone transforms onto an avatar skeleton.
#include "Face3DSupport/face3d_support.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"

// Does nothing unless the entity is a skinned one with a ready mesh and an animator. `store[slot]`
// inserts an empty map for a slot that has no stored transforms yet, so the animator then gets an
// empty set.
void CFace3DSupport::ApplyBoneTransforms(std::map<uint32_t, std::map<std::string, gxrender::Mat4>>& store,
                                         gxrender::CMeshEntity* entity, uint32_t slot, bool relative) {
  auto* animated = dynamic_cast<gxrender::CAnimatedMeshEntity*>(entity);
  if (animated == nullptr || !animated->mesh() || !animated->mesh()->IsReady()) return;
  gxrender::AssimpSceneAnimator* animator = animated->animator();
  if (animator == nullptr) return;
  animator->SetBoneOverrides(store[slot], slot, relative);
  animator->UpdateInstanceTransforms(slot);
}
