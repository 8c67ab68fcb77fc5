// Interpolate factors of a skeleton's bones, set by name every frame by the
// avatar renderer: one breadth-first walk with a name lookup per node.
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "FacePinchSupport/face_pinch_support.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/report.h"
#include "skinned_lookup.h"

using gxrender::AssimpSceneAnimator;
using gxrender::CAnimatedMeshEntity;
using gxrender::SceneAnimNode;

namespace {

// The animator of a ready model, null otherwise.
AssimpSceneAnimator* PinchAnimator(CAnimatedMeshEntity* entity) {
  // The animator is handed out only for a mesh that exists and reports itself ready, so callers
  // need a single null test before touching the skeleton.
  if (entity == nullptr || !entity->mesh() || !entity->mesh()->IsReady()) return nullptr;
  return entity->animator();
}

// The root must not be null, because it is queued and read at once. A node is visited before its
// children are queued, so parents come before their descendants. No visited set is kept: the nodes
// must form a tree, since a cycle would never drain the queue.
template <typename Visit>
void PinchWalkBreadthFirst(SceneAnimNode* root, Visit visit) {
  std::deque<SceneAnimNode*> queue{root};
  while (!queue.empty()) {
    SceneAnimNode* node = queue.front();
    queue.pop_front();
    visit(node);
    queue.insert(queue.end(), node->children.begin(), node->children.end());
  }
}

CAnimatedMeshEntity* PinchEntity(gx_render_object_t* object) {
  CAnimatedMeshEntity* entity = de3rido::SkinnedEntity(object);
  if (entity == nullptr) GX3D_REPORT("==== de3rido error ==== no CAnimatedMeshEntity found in pinch render object.");
  return entity;
}

}  // namespace

// The records go into a map first, so the tree is walked once whatever the count. Bones without a
// record keep the weight they already had, which means factors from earlier calls persist until
// they are overwritten or reset. An empty record list still succeeds and changes nothing, provided
// the skeleton is there.
bool SetBoneInterpolateFactors(FacePinchSupport*, CAnimatedMeshEntity* entity,
                               const gx_bone_interpolate_factor_t* records, int32_t count, uint32_t instance) {
  std::unordered_map<std::string, float> factors;
  for (int32_t i = 0; records != nullptr && i < count; ++i) {
    const gx_bone_interpolate_factor_t& r = records[i];
    // A 60-byte name carries no terminator, so the length is capped by the array size. When a name
    // occurs twice the later record wins.
    factors[std::string(r.name, strnlen(r.name, sizeof(r.name)))] = r.factor;
  }
  AssimpSceneAnimator* animator = PinchAnimator(entity);
  if (animator == nullptr) {
    GX3D_REPORT("==== de3rido error ==== AssimpSceneAnimator is null in CAnimatedMeshEntity: %p",
                static_cast<void*>(entity));
    return false;
  }
  SceneAnimNode* root = animator->GetInstanceRootNode(instance);
  if (root == nullptr) {
    GX3D_REPORT("==== de3rido error ==== RootSceneAnimNode is null in AssimpSceneAnimator: %p",
                static_cast<void*>(animator));
    return false;
  }
  PinchWalkBreadthFirst(root, [&](SceneAnimNode* node) {
    auto it = factors.find(node->name);
    if (it != factors.end()) node->weight = it->second;
  });
  return true;
}

// Writes 1.0 to every node of the instance's tree, not only to those set earlier, so no record of
// past calls is needed.
bool ResetBoneInterpolateFactors(FacePinchSupport*, CAnimatedMeshEntity* entity, uint32_t instance) {
  AssimpSceneAnimator* animator = PinchAnimator(entity);
  SceneAnimNode* root = animator ? animator->GetInstanceRootNode(instance) : nullptr;
  if (root == nullptr) return false;
  PinchWalkBreadthFirst(root, [](SceneAnimNode* node) { node->weight = 1.0f; });
  return true;
}

int gx_set_bone_interpolate_factors(FacePinchSupport* support, const gx_bone_interpolate_factor_t* records,
                                    int32_t count, uint32_t instance, gx_render_object_t* object) {
  if (support == nullptr) return -2;
  if (records == nullptr || count < 1 || object == nullptr) return -1;
  // A render object without a skinned entity counts as a bad argument and gives -1, while -4 is
  // kept for an entity whose animator or root node is not available.
  CAnimatedMeshEntity* entity = PinchEntity(object);
  if (entity == nullptr) return -1;
  if (!SetBoneInterpolateFactors(support, entity, records, count, instance)) {
    GX3D_REPORT("==== de3rido error ==== set bone interpolate factor failed");
    return -4;
  }
  return 0;
}

int gx_reset_bone_interpolate_factors(FacePinchSupport* support, uint32_t instance, gx_render_object_t* object) {
  if (support == nullptr) return -2;
  if (object == nullptr) return -1;
  CAnimatedMeshEntity* entity = PinchEntity(object);
  if (entity == nullptr) return -1;
  return ResetBoneInterpolateFactors(support, entity, instance) ? 0 : -4;
}
