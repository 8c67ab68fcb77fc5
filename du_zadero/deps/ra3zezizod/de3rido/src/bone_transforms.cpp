// Bone reads and writes of animated render objects. Caller records hold
// row-major matrices unless an operation says otherwise; the engine's own
// matrices are column-major, so every crossing transposes.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "de3rido/bones_clips.h"
#include "gxrender/game_object.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "skinned_lookup.h"

using namespace gxrender;

namespace {

// Reads and writes the bones of a skinned render object, one instance slot at a time. Calls
// resolve the object to its entity and then to that entity's animator, which indexes the nodes by
// name for each slot. Writers hand new matrices to the animator, and UpdateInstanceTransforms then
// brings the instance up to date, in some calls always and in others only when the caller asks.
// The matrix layout depends on the call: some transpose row-major records, while the single-bone
// read and the world write copy column-major floats as they are.
constexpr size_t kBoneNameBytes = sizeof(gx_bone_matrix_t::name);
const char kRootBone[] = "Bip001";

// The record's name, never read past its 60 bytes.
std::string BoneRecordName(const gx_bone_matrix_t& record) {
  return std::string(record.name, strnlen(record.name, kBoneNameBytes));
}

Mat4 FromRowMajor(const float* rows) {
  // Only the storage order changes, not the matrix: the fourth value of the first row, rows[3],
  // becomes element (0, 3), which the engine keeps in m[12].
  Mat4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = rows[4 * r + c];
  return m;
}

void ToRowMajor(const Mat4& m, float* rows) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rows[4 * r + c] = m(r, c);
}

// C·M·C with C = diag(-1, 1, 1, 1): the caller's handedness to the engine's.
Mat4 MirrorX(const Mat4& m) {
  Mat4 out = m;
  // Row 0 and column 0 change sign; (0, 0) lies in both, so it flips twice and keeps its value. An
  // x translation of 2 at (0, 3) becomes -2, while the y and z translations stay. Applying the
  // function twice gives the input back.
  for (int i = 0; i < 4; ++i) {
    out(0, i) = -out(0, i);
    out(i, 0) = -out(i, 0);
  }
  return out;
}

// Null is accepted with a count of zero or less, as the loops over the names then do not run.
bool NamesArgumentValid(const char* const* names, int count) { return count <= 0 || names != nullptr; }

}  // namespace

namespace de3rido {

// An entity held by the object itself wins over the node tree. In the tree, the renderer that is
// found must hold a CAnimatedMeshEntity; another entity type gives null through dynamic_cast, so
// callers need one null check for all these cases.
CAnimatedMeshEntity* SkinnedEntity(gx_render_object_t* object) {
  if (object == nullptr) return nullptr;
  if (object->animated_entity) return object->animated_entity.get();
  if (object->game_object == nullptr) return nullptr;
  MeshRenderer* renderer = object->game_object->FindSkinnedMeshRenderer();
  return renderer ? dynamic_cast<CAnimatedMeshEntity*>(renderer->GetAnimatedMeshEntity()) : nullptr;
}

// Stricter than FindSceneAnimator, which does not look at the mesh: here the animator is withheld
// until the mesh exists and is ready.
AssimpSceneAnimator* ReadyAnimator(CAnimatedMeshEntity* entity) {
  if (entity == nullptr || !entity->mesh() || !entity->mesh()->IsReady()) return nullptr;
  return entity->animator();
}

// operation names the calling function in the reports; null silences them, as
// gx_get_render_object_bone_count does. The result can be null either way.
AssimpSceneAnimator* FindSceneAnimator(gx_render_object_t* object, const char* operation) {
  if (object == nullptr) {
    if (operation) GX3D_REPORT("==== de3rido error ==== input render_object is null");
    return nullptr;
  }
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    if (operation) GX3D_REPORT("==== de3rido error ==== %s - no AnimatedMeshEnity in passed render_object", operation);
    return nullptr;
  }
  AssimpSceneAnimator* animator = entity->animator();
  if (animator == nullptr && operation) {
    GX3D_REPORT("==== de3rido error ==== %s - no SceneAnimator in AnimatedEntity", operation);
  }
  return animator;
}

}  // namespace de3rido

using de3rido::FindSceneAnimator;
using de3rido::SkinnedEntity;

int gx_get_render_object_root_bone_position(int slot, gx_render_object_t* object, float* x, float* y, float* z) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_get_render_object_root_bone_position");
  if (animator == nullptr) return -1;
  SceneAnimNode* node = animator->FindBoneNode(kRootBone, uint32_t(slot));
  if (node == nullptr) {
    GX3D_REPORT("==== de3rido error ==== bone node not found, name: %s", kRootBone);
    return -1;
  }
  // Elements 12 to 14 of a column-major matrix are its translation. It is read from the local
  // matrix, so it is relative to the parent node. Each output pointer may be null.
  if (x) *x = node->local.m[12];
  if (y) *y = node->local.m[13];
  if (z) *z = node->local.m[14];
  return 0;
}

int gx_get_render_object_bone_count(int slot, gx_render_object_t* object, int* count) {
  if (count == nullptr) return -1;
  AssimpSceneAnimator* animator = FindSceneAnimator(object, nullptr);
  if (animator == nullptr) return -1;
  const AssimpSceneAnimator::NodeIndex* index = animator->GetNodeIndex(uint32_t(slot));
  *count = index ? int(index->size()) : 0;
  return 0;
}

int gx_get_render_object_all_bone_transform(int slot, gx_render_object_t* object, int world,
                                            gx_bone_matrix_t* records, int capacity) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_get_render_object_all_bone_transform");
  if (animator == nullptr) return -1;
  const AssimpSceneAnimator::NodeIndex* index = animator->GetNodeIndex(uint32_t(slot));
  const size_t needed = index ? index->size() : 0;
  // The capacity must cover the whole index, including names that the loop will leave out, so
  // nothing is written unless all of it could fit. An empty index accepts a null array.
  if (capacity < 0 || size_t(capacity) < needed || (needed > 0 && records == nullptr)) {
    GX3D_REPORT("==== de3rido error ==== BoneSize exceeds limits, max %d, needed %zu", capacity, needed);
    return -1;
  }
  if (index == nullptr) return 0;
  size_t written = 0;
  for (const auto& entry : *index) {
    // One byte is kept for the terminator, so with 60 bytes the longest name copied has 59
    // characters.
    if (entry.first.size() >= kBoneNameBytes) {
      GX3D_REPORT("==== de3rido error ==== Bone name length (#%s) exceeds limitation %d, and was omitted",
                  entry.first.c_str(), int(kBoneNameBytes - 1));
      continue;
    }
    // written advances only for stored bones, so the records stay packed when a name is left out.
    gx_bone_matrix_t& out = records[written++];
    std::memset(out.name, 0, kBoneNameBytes);
    std::memcpy(out.name, entry.first.data(), entry.first.size());
    ToRowMajor(world ? entry.second->world : entry.second->local, out.matrix);
  }
  return 0;
}

int gx_get_render_object_bone_transform(int slot, gx_render_object_t* object, int flags, gx_bone_matrix_t* record) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_get_render_object_bone_transform");
  if (animator == nullptr || record == nullptr) return -1;
  const std::string name = BoneRecordName(*record);
  const uint32_t id = uint32_t(slot);
  const SceneAnimNode* node = animator->FindBoneNode(name, id);
  if (node == nullptr) {
    GX3D_REPORT("==== de3rido error ==== bone node not found, name: %s", name.c_str());
    return -1;
  }
  // The value 1 asks for the adjusted matrix, 2 for the bind pose and 4 for world space. Flags 6
  // thus read the bind world matrix, and flags 1 the current local matrix times its override. With
  // flags 5 the adjusted bit has no effect, because the current world matrix is returned as it is.
  const bool adjusted = (flags & 1) != 0, bind = (flags & 2) != 0, world = (flags & 4) != 0;
  Mat4 m;
  if (bind && world) {
    animator->GetBindWorldTransform(id, name, adjusted, m);
  } else if (bind) {
    animator->GetBindLocalTransform(id, name, adjusted, m);
  } else if (world) {
    m = node->world;
  } else {
    m = adjusted ? Mat4::Multiply(node->local, node->override_) : node->local;
  }
  // Copied without transposing, so this record receives column-major values, unlike those of
  // gx_get_render_object_all_bone_transform.
  std::memcpy(record->matrix, m.m, sizeof(m.m));
  return 0;
}

int gx_set_render_object_bone_transform(int slot, gx_render_object_t* object, const gx_bone_matrix_t* record) {
  if (object == nullptr || record == nullptr) return -1;
  CAnimatedMeshEntity* entity = SkinnedEntity(object);
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no AnimatedMeshEntity found in render_object: %s", object->name.c_str());
    return -1;
  }
  AssimpSceneAnimator* animator = entity->animator();
  if (animator == nullptr) return 0;
  animator->SetBoneOverrides({{BoneRecordName(*record), FromRowMajor(record->matrix)}}, uint32_t(slot), false);
  return 0;
}

int gx_set_render_object_all_bone_transform(int slot, gx_render_object_t* object, const gx_bone_matrix_t* records,
                                            int count, int update_world) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_set_render_object_all_bone_transform");
  if (animator == nullptr) return -1;
  if (count > 0 && records == nullptr) return -1;
  std::map<std::string, Mat4> locals;
  // A name that occurs twice keeps its last matrix.
  for (int i = 0; i < count; ++i) locals[BoneRecordName(records[i])] = FromRowMajor(records[i].matrix);
  animator->SetAllBoneLocalTransforms(locals, uint32_t(slot));
  if (update_world) animator->UpdateInstanceTransforms(uint32_t(slot), 0);
  return 0;
}

int gx_set_render_object_bone_world_transform(int slot, gx_render_object_t* object, const gx_bone_matrix_t* record,
                                              int engine_space, int update_world) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_set_render_object_bone_world_transform");
  if (animator == nullptr || record == nullptr) return -1;
  Mat4 m;
  std::memcpy(m.m, record->matrix, sizeof(m.m));
  // Unless bit 0 of engine_space is set, the matrix counts as being in the caller's handedness and
  // is mirrored before it reaches the animator.
  if ((engine_space & 1) == 0) m = MirrorX(m);
  const std::string name = BoneRecordName(*record);
  const uint32_t id = uint32_t(slot);
  animator->SetBoneWorldTransform(name, m, id);  // reports a missing slot or bone
  if (update_world) animator->UpdateInstanceTransforms(id, 1);
  return 0;
}

int gx_reset_render_object_bone_transform(int slot, gx_render_object_t* object, const char* const* kept,
                                          int kept_count) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_reset_render_object_bone_transform");
  if (animator == nullptr || !NamesArgumentValid(kept, kept_count)) return -1;
  std::vector<std::string> keep;
  for (int i = 0; i < kept_count; ++i) {
    if (kept[i]) keep.emplace_back(kept[i]);
  }
  // The bones are reset first, then the instance is updated from them, and the spring bones are
  // reset last, once the new pose is in place.
  animator->ResetBoneTransforms(uint32_t(slot), keep);
  animator->UpdateInstanceTransforms(uint32_t(slot), 1);
  animator->ResetAllSpringBones();
  return 0;
}

int gx_update_render_object_bone_world_transform(int slot, gx_render_object_t* object) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_update_render_object_bone_world_transform");
  if (animator == nullptr) return -1;
  animator->UpdateInstanceTransforms(uint32_t(slot), 1);
  return 0;
}

int gx_set_bone_animation_enabled(gx_render_handle_t*, int slot, gx_render_object_t* object, int enable,
                                  const char* const* names, int count) {
  AssimpSceneAnimator* animator = FindSceneAnimator(object, "gx_set_bone_animation_enabled");
  if (animator == nullptr || !NamesArgumentValid(names, count)) return -1;
  for (int i = 0; i < count; ++i) {
    if (names[i] == nullptr) continue;
    if (enable) {
      animator->EnableBoneAnimation(names[i], uint32_t(slot));
    } else {
      animator->DisableBoneAnimation(names[i], uint32_t(slot));
    }
  }
  return 0;
}

namespace {

// Depth-first search for the first node with the name, the top included. Children go on the stack
// in reverse so that the first child is popped first, which makes the earliest match in tree order
// win. top must not be null, since it is dereferenced at once.
GameObject* FindNodeNamed(GameObject* top, const std::string& name) {
  std::vector<GameObject*> stack{top};
  while (!stack.empty()) {
    GameObject* node = stack.back();
    stack.pop_back();
    if (node->name == name) return node;
    const auto& children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

}  // namespace

int gx_set_skinned_bone_offsets(gx_render_handle_t* handle, gx_render_object_t* object, const char* target,
                                const gx_bone_matrix_t* records, int count) {
  if (handle == nullptr || object == nullptr) return -2;
  if (object->game_object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== only renderobject with GameObject supported");
    return -1;
  }
  if (target == nullptr || (count > 0 && records == nullptr)) return -1;
  GameObject* node = FindNodeNamed(object->game_object, target);
  if (node == nullptr) {
    GX3D_REPORT("==== de3rido error ==== targert gameobject not found: %s", target);
    return -1;
  }
  // Takes the renderer of the named node itself, where SkinnedEntity would accept one found
  // through the top node.
  MeshRenderer* renderer = node->skinnedRenderer();
  auto* entity = renderer ? dynamic_cast<CAnimatedMeshEntity*>(renderer->GetAnimatedMeshEntity()) : nullptr;
  if (entity == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no SkinnedMeshRenderer in target gameobject: %s", target);
    return -1;
  }
  std::map<std::string, Vec3> translations;
  for (int i = 0; i < count; ++i) {
    // Only the translation is used: in a row-major matrix it is the last entry of each of the
    // first three rows, at 3, 7 and 11. Rotation and scale in the record are ignored.
    const float* m = records[i].matrix;
    translations[BoneRecordName(records[i])] = Vec3(m[3], m[7], m[11]);
  }
  entity->SetBoneOffsetTranslations(renderer->GetSubMeshIndices(), translations);
  return 0;
}
