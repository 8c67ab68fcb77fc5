// Creation and destruction of a face-pinch support and its bone-transform
// entry point.
#include <algorithm>

#include "FacePinchSupport/face_pinch_support.h"
#include "FacePinchSupport/material_manipulator.h"
#include "Face3DSupport/face3d_support.h"
#include "gxrender/animated_mesh_entity.h"
#include "skinned_lookup.h"

// The caller owns the returned support and ends it with the destroy call. The handle keeps only a
// plain pointer in its list, which is why destruction has to remove it there.
FacePinchSupport* gx_create_face_pinch_support(gx_render_handle_t* handle) {
  if (handle == nullptr) return nullptr;
  auto* support = new FacePinchSupport();
  support->extensions = handle->extensions;
  support->handle = handle;
  handle->pinch_supports.push_back(support);
  return support;
}

int gx_destroy_face_pinch_support(FacePinchSupport* support) {
  if (support == nullptr) return 0;
  // Releasing a manipulator writes the saved textures back into its material, so the materials
  // must still be alive here.
  de3rido::ReleaseMaterialManipulators(support, "*", "release_all", -1);
  ClearInstanceBoneTransforms(support, 0);
  if (support->handle) {
    auto& list = support->handle->pinch_supports;
    list.erase(std::remove(list.begin(), list.end(), support), list.end());
  }
  delete support;
  return 0;
}

int gx_set_instance_bone_transforms(FacePinchSupport* support, const gx_bone_transform_t* records, int32_t count,
                                    uint32_t instance, gx_render_object_t* object, int apply_relative) {
  // Storing does not depend on the object: with a null or unskinned one the table is still kept
  // and the result is 0. Errors from storing are returned before any skeleton is touched.
  const int stored = SetInstanceBoneTransforms(support, records, count, instance);
  if (stored != 0) return stored;
  if (object == nullptr) return 0;
  if (gxrender::CAnimatedMeshEntity* entity = de3rido::SkinnedEntity(object)) {
    CFace3DSupport::ApplyBoneTransforms(support->bone_transforms, entity, instance, apply_relative != 0);
  }
  return 0;
}
