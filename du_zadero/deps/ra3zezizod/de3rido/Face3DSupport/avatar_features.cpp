// Features worn by avatar instances through the engine interface: adding
// from a feature document, cloning onto further avatar instances, removal,
// visibility, and the placement of every visible feature.
#include <cstring>
#include <deque>

#include "de3rido/de3rido_avatar.h"
#include "face3d_support.h"
#include "feature_document.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/game_object.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "handle_internal.h"
#include "skinned_lookup.h"

using namespace gxrender;

namespace {

// Serves avatars as well as features. The result can be null, for example for an object without a
// skinned entity, so callers test it before touching bones.
AssimpSceneAnimator* FeatureAnimator(gx_render_object_t* object) {
  return de3rido::ReadyAnimator(de3rido::SkinnedEntity(object));
}

// The rotation arrives as x, y, z, w while Quat takes w first, hence the reordering. The (0, 0, 0,
// 1) that BindBones uses for a missing rotation therefore means no rotation.
Mat4 BindingMatrix(const Vec3& position, const Vec4& rotation, const Vec3& scale) {
  return Mat4::Compose(scale, Quat(rotation.w, rotation.x, rotation.y, rotation.z), position);
}

// Copies the parent link along with the matrices, so the feature node then points into the
// avatar's skeleton. Its list of children is left alone, which is what lets DetachFeatureSkeleton
// walk the feature's tree later and restore the parents.
void TakeAvatarNode(SceneAnimNode* node, const SceneAnimNode* avatar_node) {
  node->parent = avatar_node->parent;
  node->local = avatar_node->local;
  node->world = avatar_node->world;
  node->user = avatar_node->user;
}

// Feature bone i follows avatar bone i with the binding's transform.
void BindBones(const FeatureDescription& d, AssimpSceneAnimator* feature, int feature_slot,
               AssimpSceneAnimator* avatar, int avatar_slot) {
  const size_t n = d.parent_bones.size();
  // The two name lists are paired by index and the longer one's tail is ignored: with 5 parent
  // bones and 3 feature bones, only pairs 0 to 2 are bound.
  for (size_t i = 0; i < n && i < d.feature_bones.size(); ++i) {
    SceneAnimNode* nf = feature->FindBoneNode(d.feature_bones[i], uint32_t(feature_slot));
    SceneAnimNode* na = avatar->FindBoneNode(d.parent_bones[i], uint32_t(avatar_slot));
    // A name unknown to either skeleton skips just that pair; the remaining ones are still bound.
    if (nf == nullptr || na == nullptr) continue;
    // Only the feature bone's parent link changes. The avatar bone does not gain a child, so a
    // walk down the avatar's tree does not reach the feature.
    nf->parent = na;
    // The transform lists may be shorter than the name lists. A missing entry falls back to no
    // offset, no rotation and scale 1, so with 3 bones and 1 position, bones 1 and 2 sit right on
    // their avatar bones.
    const Vec3 p = i < d.bone_positions.size() ? d.bone_positions[i] : Vec3();
    const Vec4 r = i < d.bone_rotations.size() ? d.bone_rotations[i] : Vec4(0, 0, 0, 1);
    const Vec3 s = i < d.bone_scales.size() ? d.bone_scales[i] : Vec3(1, 1, 1);
    nf->local = BindingMatrix(p, r, s);
  }
}

// Every feature node with a namesake in the avatar's skeleton takes its
// links and matrices.
void MirrorSkeleton(AssimpSceneAnimator* feature, int feature_slot, AssimpSceneAnimator* avatar, int avatar_slot) {
  // The order of the index does not matter here, since each match copies a finished world matrix
  // instead of computing one. Nodes without a namesake keep what they had.
  const AssimpSceneAnimator::NodeIndex* nodes = feature->GetNodeIndex(uint32_t(feature_slot));
  if (nodes == nullptr) return;
  for (const auto& entry : *nodes) {
    const SceneAnimNode* twin = avatar->FindBoneNode(entry.first, uint32_t(avatar_slot));
    if (twin != nullptr && entry.second != nullptr) TakeAvatarNode(entry.second, twin);
  }
}

// Breadth-first from the feature's root: namesakes copy the avatar's node,
// the others recompute from their parent.
void MirrorSkeletonFromRoot(AssimpSceneAnimator* feature, AssimpSceneAnimator* avatar, int avatar_slot) {
  // The queue guarantees that a node is handled after its parent. That matters for nodes without a
  // twin, whose UpdateTransform needs a parent that is already up to date.
  std::deque<SceneAnimNode*> queue;
  if (SceneAnimNode* root = feature->GetInstanceRootNode(0)) queue.push_back(root);
  while (!queue.empty()) {
    SceneAnimNode* node = queue.front();
    queue.pop_front();
    const SceneAnimNode* twin = avatar->FindBoneNode(node->name, uint32_t(avatar_slot));
    if (twin != nullptr) {
      TakeAvatarNode(node, twin);
    } else {
      node->UpdateTransform();
    }
    for (SceneAnimNode* child : node->children) queue.push_back(child);
  }
}

// Reports the missing skeleton and supplies the -4 that adding and cloning both return for it.
int AnimatorsMissing() {
  GX3D_REPORT(
      "==== de3rido error ==== could not get animator from feature render object or avatar render object");
  return -4;
}

// An object without a game object has no placement of its own and counts as the identity, as in
// InverseWorldOf below.
const Mat4& WorldOf(gx_render_object_t* object) {
  return object->game_object ? object->game_object->GetWorldMatrix() : Mat4::Identity();
}

Mat4 InverseWorldOf(gx_render_object_t* object) {
  return object->game_object ? object->game_object->GetInverseWorldMatrix() : Mat4::Identity();
}

}  // namespace

// Undoes what binding and mirroring did to the links: afterwards the nodes of this feature
// instance point at parents in their own tree again. A null feature, or one without an animator or
// root node, is left untouched.
void DetachFeatureSkeleton(gx_render_object_t* feature, int slot) {
  AssimpSceneAnimator* animator = feature ? FeatureAnimator(feature) : nullptr;
  SceneAnimNode* root = animator ? animator->GetInstanceRootNode(uint32_t(slot)) : nullptr;
  if (root == nullptr) return;
  // The root is cut loose before anything is recomputed; otherwise its world matrix would still be
  // made from the avatar node it was hung on.
  root->parent = nullptr;
  root->ResetSubtree();
  // Parents first, so that every world matrix is made from its own parent's.
  std::deque<SceneAnimNode*> queue{root};
  while (!queue.empty()) {
    SceneAnimNode* node = queue.front();
    queue.pop_front();
    node->UpdateTransform();
    for (SceneAnimNode* child : node->children) {
      if (child == nullptr) continue;
      // Mirroring may have pointed this child at an avatar node. The link is repaired before the
      // child is queued, so its own UpdateTransform already uses the right parent.
      child->parent = node;
      queue.push_back(child);
    }
  }
}

// Places the visible features of one avatar instance from the avatar's current pose, so it has to
// run again after the avatar moves. Returns -6 for a null handle and -1 when the avatar, its slot,
// its skinned entity or its animator is unusable.
int UpdateAvatarFeatures(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar) {
  if (handle == nullptr) return -6;
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (avatar == nullptr || !avatar->face3d_avatar || support == nullptr || !de3rido::IsSlot(avatar_slot)) {
    GX3D_REPORT("==== de3rido error ==== render handle is not face3d obj, %d", __LINE__);
    return -1;
  }
  CAnimatedMeshEntity* entity = de3rido::SkinnedEntity(avatar);
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== avatar object has not Animated Mesh Enity: %s", avatar->name.c_str());
    return -1;
  }
  AssimpSceneAnimator* avatar_animator = FeatureAnimator(avatar);
  if (avatar_animator == nullptr) {
    GX3D_REPORT("==== de3rido error ==== null animator for featureObjectAnimator or _objectAnimator");
    return -1;
  }
  // Held as a local copy, so the loop does not walk the support object's own map.
  const FeatureMap features = support->GetAvatarFeatures(avatar_slot, avatar);
  for (const auto& entry : features) {
    const gx_feature_data& e = entry.second;
    gx_render_object_t* feature = e.object;
    // Hidden features are skipped and keep their last matrix until they are visible in a later
    // pass.
    if (!de3rido::IsSlot(e.feature_slot) || !feature->visible[e.feature_slot]) continue;
    Mat4 bone;
    // The bone is looked up for bound and same-skeleton features too, although their matrix does
    // not use it. A result of 0 ends the pass, and features later in the map are not placed.
    if (CFace3DSupport::GetAvatarBoneWorldMatrix(entity, e.bone_name, &bone, avatar_slot) == 0) return -1;
    const Mat4 avatar_world = WorldOf(avatar);
    const Mat4 feature_inverse = InverseWorldOf(feature);
    if (AssimpSceneAnimator* feature_animator = FeatureAnimator(feature)) {
      // A feature with the avatar's skeleton copies the pose afresh on each pass, since the
      // earlier copy is out of date once the avatar has moved.
      if (e.sameSkeleton) {
        MirrorSkeletonFromRoot(feature_animator, avatar_animator, avatar_slot);
      } else if (!feature_animator->HasSpringBones(uint32_t(avatar_slot))) {
        feature_animator->UpdateInstanceTransforms(uint32_t(avatar_slot));
      }
    }
    // Multiply(a, b) applies b first, so the product reads from the avatar instance down to the
    // feature. With the instance at (10, 0, 0), the bone at (0, 2, 0), `local` at (0, 0, 1) and
    // the rest identity, the feature lands at (10, 2, 1).
    Mat4 m = Mat4::Multiply(avatar->matrices[avatar_slot], avatar_world);
    // Bound and same-skeleton features already follow the avatar through their nodes; multiplying
    // by the bone here as well would apply its motion twice.
    if (!e.boundBones && !e.sameSkeleton) m = Mat4::Multiply(Mat4::Multiply(m, bone), e.local);
    // Comes last so that it acts first on the feature: it takes out the placement of the feature's
    // own game object before the avatar's is applied.
    m = Mat4::Multiply(m, feature_inverse);
    gx_set_render_object_transform(handle, feature, m.m, e.feature_slot);
    for (gx_render_object_t* object : handle->render_objects) {
      if (object->animated_entity) object->animated_entity->SetDynamicBoneWorldMatrix(object->matrices[0], 0);
      if (object->game_object) object->game_object->UpdateDynamicBoneWorldMatrix(object->matrices[0], 0);
    }
  }
  return 0;
}

// Hangs instance 0 of a feature on an avatar instance: read the document, link the skeletons if
// the type needs it, record the feature, then place it. The return value is that of the recording
// step; the result of the placement is not passed on.
int gx_add_feature_to_avatar_model(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                   gx_render_object_t* feature, const char* document) {
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (avatar == nullptr || feature == nullptr || support == nullptr || !de3rido::IsSlot(avatar_slot)) {
    GX3D_REPORT("==== de3rido error ==== [gx_add_feature_to_avatar_model] _featureObj or _avatarObj is nullptr");
    return -1;
  }
  AssimpSceneAnimator* feature_animator = FeatureAnimator(feature);
  AssimpSceneAnimator* avatar_animator = FeatureAnimator(avatar);
  FeatureDocument doc;
  // Reading comes before any bone is touched, so a document that fails to parse leaves both
  // skeletons as they were. A null document is passed with length 0.
  const int read = ReadFeatureDocument(document, document ? std::strlen(document) : 0, &doc);
  if (read != 0) return read;
  const FeatureDescription& d = doc.description;
  // Only bound hair and body wear need both animators. Other types, and hair that is not bound,
  // get by without one and follow a single avatar bone by matrix.
  if (doc.type == FeatureType::kHair && d.boundBones) {
    if (feature_animator == nullptr || avatar_animator == nullptr) return AnimatorsMissing();
    BindBones(d, feature_animator, 0, avatar_animator, avatar_slot);
  } else if (IsBodyWear(doc.type)) {
    if (feature_animator == nullptr || avatar_animator == nullptr) return AnimatorsMissing();
    MirrorSkeleton(feature_animator, 0, avatar_animator, avatar_slot);
  }
  const int result = support->AddFeatureRecord(avatar_slot, avatar, 0, feature, d, false);
  UpdateAvatarFeatures(handle, avatar_slot, avatar);
  return result;
}

// Creates a further instance of an already loaded feature and puts it on an avatar instance. No
// document is read: the description comes from the support object, looked up by the feature.
int gx_clone_feature_to_avatar_model(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                     gx_render_object_t* feature, int* out_slot) {
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (avatar == nullptr || feature == nullptr || support == nullptr || !de3rido::IsSlot(avatar_slot)) {
    GX3D_REPORT("==== de3rido error ==== [gx_clone_feature_to_avatar_model] _featureObj or _avatarObj is nullptr");
    return -1;
  }
  int slot = -1;
  if (gx_create_render_object_instance(handle, feature, &slot) == -1) return -1;
  // Written before the steps that can still fail, so the caller knows the new instance even when
  // the call goes on to return -4.
  if (out_slot != nullptr) *out_slot = slot;
  AssimpSceneAnimator* feature_animator = FeatureAnimator(feature);
  AssimpSceneAnimator* avatar_animator = FeatureAnimator(avatar);
  const FeatureDescription d = support->GetFeatureDescription(feature);
  if (d.attached) {
    if (feature_animator == nullptr || avatar_animator == nullptr) return AnimatorsMissing();
    BindBones(d, feature_animator, slot, avatar_animator, avatar_slot);
  }
  if (d.sameSkeleton) {
    if (feature_animator == nullptr || avatar_animator == nullptr) return AnimatorsMissing();
    MirrorSkeleton(feature_animator, slot, avatar_animator, avatar_slot);
  }
  // Recorded under the new slot, where adding uses 0, and flagged `true` where adding passes
  // `false`.
  const int result = support->AddFeatureRecord(avatar_slot, avatar, slot, feature, d, true);
  UpdateAvatarFeatures(handle, avatar_slot, avatar);
  return result;
}

// Checks only for the support object, returning -6 without it; the avatar, feature and slots are
// passed on as given.
int gx_remove_feature_from_avatar_model(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                        int feature_slot, gx_render_object_t* feature) {
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (support == nullptr) return -6;
  return support->RemoveFeature(handle, avatar_slot, avatar, feature_slot, feature);
}

int gx_set_avatar_feature_visibility(gx_render_handle_t* handle, int avatar_slot, gx_render_object_t* avatar,
                                     int feature_slot, gx_render_object_t* feature, uint8_t visible) {
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (support == nullptr) return -6;
  if (avatar == nullptr || !avatar->face3d_avatar) return -1;
  return support->SetFeatureVisibility(handle, avatar_slot, avatar, feature_slot, feature, visible);
}
