/*
 * Keeps a tree of scene objects with cached matrices and runs the per-instance work of a frame
 * over it. Transform changes set stale flags across a subtree, and the matrix getters rebuild from
 * the topmost ancestor down when a flag is set. Update places particles, advances skinned meshes
 * and simulates spring bones; ApplyDynamicBones then writes the bone results, and the draw walks
 * use the matrices. Update also records the skinned matrices that the socket code looks up by
 * instance and object id. A parent owns its children and deletes them with itself.
 */
#include "gxrender/game_object.h"

#include <algorithm>
#include <deque>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/dynamic_bone.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/report.h"
#include "gxrender/shader_program.h"

namespace gxrender {

namespace {

// Gives null both for a missing renderer and for an entity of another type, so callers need a
// single test.
CAnimatedMeshEntity* EntityOf(MeshRenderer* renderer) {
  return renderer ? dynamic_cast<CAnimatedMeshEntity*>(renderer->GetMeshEntity()) : nullptr;
}

// Pre-order over the subtree without recursion.
template <typename Visit>
void PreOrder(GameObject* top, Visit visit) {
  std::vector<GameObject*> pending{top};
  while (!pending.empty()) {
    GameObject* o = pending.back();
    pending.pop_back();
    visit(o);
    // The child list is read after the visit, so a visitor may change it. Pushing in reverse makes
    // the first child come off the stack first: for children A and B, B is pushed, then A, and A
    // is visited next.
    const auto& children = o->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

}  // namespace

GameObject::GameObject(MetaScene* scene) : scene_(scene) { ResetTransform(); }

// Does not remove the object from its parent's list, which holds a raw pointer. Detach the object
// first if the parent lives on.
GameObject::~GameObject() {
  light_.reset();
  meshRenderer_.reset();
  skinnedRenderer_.reset();
  particleRenderer_.reset();
  // Children without recursion: each is emptied of its own children first.
  std::vector<GameObject*> pending;
  pending.swap(children_);
  while (!pending.empty()) {
    GameObject* o = pending.back();
    pending.pop_back();
    // The grandchildren move to the stack and the list is cleared before the delete, so the nested
    // destructor finds no children. This keeps the call depth flat for deep trees and prevents a
    // second delete.
    pending.insert(pending.end(), o->children_.begin(), o->children_.end());
    o->children_.clear();
    delete o;
  }
}

// ---- components --------------------------------------------------------------

Light* GameObject::GetOrCreateLight() {
  if (!light_) light_ = std::make_unique<Light>(this);
  return light_.get();
}

MeshRenderer* GameObject::GetOrCreateMeshRenderer() {
  if (!meshRenderer_) meshRenderer_ = std::make_unique<MeshRenderer>(this);
  return meshRenderer_.get();
}

// The slot is typed as the base renderer and may hold an adopted one. If that is not a
// SkinnedMeshRenderer, the cast returns null although the slot is filled.
SkinnedMeshRenderer* GameObject::GetOrCreateSkinnedMeshRenderer() {
  if (!skinnedRenderer_) skinnedRenderer_ = std::make_unique<SkinnedMeshRenderer>(this);
  return dynamic_cast<SkinnedMeshRenderer*>(skinnedRenderer_.get());
}

ParticleSystemRenderer* GameObject::GetOrCreateParticleSystemRenderer() {
  if (!particleRenderer_) particleRenderer_ = std::make_unique<ParticleSystemRenderer>(this);
  return particleRenderer_.get();
}

// The Adopt methods take ownership of the pointer and release the renderer held before, so the
// caller must not delete it.
void GameObject::AdoptMeshRenderer(MeshRenderer* renderer) { meshRenderer_.reset(renderer); }
void GameObject::AdoptSkinnedMeshRenderer(MeshRenderer* renderer) { skinnedRenderer_.reset(renderer); }
void GameObject::AdoptParticleSystemRenderer(ParticleSystemRenderer* renderer) { particleRenderer_.reset(renderer); }

// ---- copies --------------------------------------------------------------------

void GameObject::CopyFrom(const GameObject& s) {
  objectId = s.objectId;
  name = s.name;
  excluded = s.excluded;
  active = s.active;
  bounds = s.bounds;
  localStale_ = s.localStale_;
  scale = s.scale;
  rotation = s.rotation;
  translation = s.translation;
  local_ = s.local_;
  world_ = s.world_;
  worldScale_ = s.worldScale_;
  if (s.meshRenderer_) AdoptMeshRenderer(s.meshRenderer_->Clone(this));
  if (s.skinnedRenderer_) AdoptSkinnedMeshRenderer(s.skinnedRenderer_->Clone(this));
}

// The copy has no children and is appended to the same parent. Without a parent, the caller is the
// only holder of the pointer.
GameObject* GameObject::Clone() {
  auto* copy = new GameObject(scene_);
  copy->CopyFrom(*this);
  if (parent_) copy->SetParent(parent_);
  return copy;
}

GameObject* GameObject::DeepClone() {
  // (source, parent of its copy) pairs; the top copy joins this one's parent.
  GameObject* top = Clone();
  std::vector<std::pair<GameObject*, GameObject*>> pending;
  // Copies are attached only to this object's parent or to other copies, so the source child lists
  // do not grow while they are walked.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) pending.emplace_back(*it, top);
  while (!pending.empty()) {
    auto [source, parent] = pending.back();
    pending.pop_back();
    auto* copy = new GameObject(source->scene_);
    copy->CopyFrom(*source);
    copy->SetParent(parent);
    for (auto it = source->children_.rbegin(); it != source->children_.rend(); ++it) pending.emplace_back(*it, copy);
  }
  return top;
}

// ---- hierarchy -------------------------------------------------------------------

bool GameObject::SetParent(GameObject* parent) {
  if (!parent) return false;
  // The climb starts at the new parent itself, which also catches an object set as its own parent.
  // In a chain A, B, C, calling A.SetParent(C) climbs C, B, A and is refused. The check comes
  // before the detach, so a refused call leaves the tree unchanged.
  for (GameObject* up = parent; up; up = up->parent_) {
    if (up == this) {
      GX3D_REPORT("==== de3rido error ==== game object %s cannot become a child of itself or its descendant %s",
                  name.c_str(), parent->name.c_str());
      return false;
    }
  }
  DetachFromParent();
  parent_ = parent;
  parent->children_.push_back(this);
  // World matrices now depend on another chain of parents.
  MarkSubtreeStale();
  return true;
}

// The local transform is kept, so afterwards the world matrix equals the local one and the object
// may jump to another place. Ownership passes to the caller.
void GameObject::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it != siblings.end()) siblings.erase(it);
  parent_ = nullptr;
  MarkSubtreeStale();
}

// Unlinks the child without deleting it. The caller must already hold its pointer, or the object
// is lost.
void GameObject::RemoveChildAt(size_t index) {
  if (index >= children_.size()) return;
  children_[index]->parent_ = nullptr;
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
}

// The list is swapped out first, so children_ is already empty while the destructors run.
void GameObject::DeleteChildren() {
  std::vector<GameObject*> children;
  children.swap(children_);
  for (GameObject* c : children) {
    c->parent_ = nullptr;
    delete c;
  }
}

// The first segment must be this object's own name: on "root", the path "root/arm/hand" first
// matches "root" and hands "arm/hand" to each child. If two children are called "arm" and the
// first has no "hand", the second is tried as well. A trailing slash is ignored.
GameObject* GameObject::FindByPath(const std::string& path) {
  GameObject* at = this;
  std::string rest = path;
  while (true) {
    const size_t slash = rest.find('/');
    const std::string head = rest.substr(0, slash);
    if (head != at->name) return nullptr;
    if (slash == std::string::npos || slash + 1 == rest.size()) return at;
    rest = rest.substr(slash + 1);
    // The first child whose subtree answers; children share the same rest.
    GameObject* found = nullptr;
    for (GameObject* c : at->children_) {
      if ((found = c->FindByPath(rest)) != nullptr) break;
    }
    return found;
  }
}

// With duplicate ids, which Clone produces, the first object in pre-order wins.
GameObject* GameObject::FindById(int32_t id) {
  GameObject* found = nullptr;
  PreOrder(this, [&](GameObject* o) {
    if (!found && o->objectId == id) found = o;
  });
  return found;
}

// Without recursive the list is empty and does not even hold this object.
std::vector<GameObject*> GameObject::CollectSubtree(bool recursive) {
  std::vector<GameObject*> out;
  if (!recursive) return out;
  out.push_back(this);
  // The output doubles as the queue, which gives breadth-first order. The loop goes by index
  // because the insert can move the storage.
  for (size_t i = 0; i < out.size(); ++i) out.insert(out.end(), out[i]->children_.begin(), out[i]->children_.end());
  return out;
}

MeshRenderer* GameObject::FindMeshRenderer() {
  MeshRenderer* found = nullptr;
  PreOrder(this, [&](GameObject* o) {
    if (!found) found = o->meshRenderer_.get();
  });
  return found;
}

// Searches this object first, then its descendants in pre-order, and gives null if none has a
// skinned renderer. The renderer stays owned by its object.
MeshRenderer* GameObject::FindSkinnedMeshRenderer() {
  MeshRenderer* found = nullptr;
  PreOrder(this, [&](GameObject* o) {
    if (!found) found = o->skinnedRenderer_.get();
  });
  return found;
}

void GameObject::CollectMeshRenderers(std::vector<MeshRenderer*>& out) {
  PreOrder(this, [&](GameObject* o) {
    if (o->meshRenderer_) out.push_back(o->meshRenderer_.get());
  });
}

void GameObject::CollectSkinnedMeshRenderers(std::vector<MeshRenderer*>& out) {
  PreOrder(this, [&](GameObject* o) {
    if (o->skinnedRenderer_) out.push_back(o->skinnedRenderer_.get());
  });
}

// Asks mesh and skinned renderers only. An object that has neither counts as ready, and particle
// renderers have no say.
bool GameObject::IsReady(bool recursive) {
  bool ready = true;
  auto check = [&ready](GameObject* o) {
    if (o->meshRenderer_ && !o->meshRenderer_->IsReady()) ready = false;
    if (o->skinnedRenderer_ && !o->skinnedRenderer_->IsReady()) ready = false;
  };
  if (!recursive) {
    check(this);
  } else {
    PreOrder(this, check);
  }
  return ready;
}

bool GameObject::NeedsShadowMap() {
  bool needed = false;
  PreOrder(this, [&](GameObject* o) { needed = needed || o->shadow; });
  return needed;
}

// Looks at this object and its direct children, not deeper. The result 0 stands for no match, so
// an object whose id is 0 cannot be told from a miss.
int32_t GameObject::FindChildIdByName(const std::string& childName) const {
  if (name == childName) return objectId;
  for (const GameObject* c : children_)
    if (c->name == childName) return c->objectId;
  return 0;
}

// ---- transforms -------------------------------------------------------------------

void GameObject::ResetTransform() {
  scale = Vec3(1, 1, 1);
  rotation = Quat();
  translation = Vec3();
  MarkTransformChanged();
}

void GameObject::ResetTransformRecursive() {
  PreOrder(this, [](GameObject* o) { o->ResetTransform(); });
}

// Code that writes scale, rotation or translation directly must call this afterwards, because the
// getters look only at the stale flags and would return the old matrices.
void GameObject::MarkTransformChanged() {
  localStale_ = true;
  MarkSubtreeStale();
}

// Descendants keep their local matrices, which do not depend on the parent; only their world
// matrices have to be rebuilt.
void GameObject::MarkSubtreeStale() {
  PreOrder(this, [](GameObject* o) { o->worldStale_ = true; });
}

// The flags are set for the whole subtree, but only this object and its stale ancestors are
// rebuilt here. Descendants stay stale until a getter asks for them.
void GameObject::SetLocalTransform(const Vec3& t, const Quat& r, const Vec3& s) {
  MarkTransformChanged();
  translation = t;
  rotation = r;
  scale = s;
  UpdateMatrices();
}

// The matrix is split into scale, rotation and translation and then rebuilt from them, so shear in
// m is not kept.
void GameObject::SetLocalMatrix(const Mat4& m) {
  Vec3 s, t;
  Quat r;
  Mat4::Decompose(m, s, r, t);
  SetLocalTransform(t, r, s);
}

// The inverse of the parent's world matrix cancels the parent, so that parent times local gives m
// again. With a parent at x 10 and a wanted x of 12, the local x becomes 2.
void GameObject::SetWorldMatrix(const Mat4& m) {
  SetLocalMatrix(parent_ ? Mat4::Multiply(parent_->GetInverseWorldMatrix(), m) : m);
}

// Scale acts first, then rotation, then translation. The formulas need a unit quaternion: for w
// and z of about 0.7071, a quarter turn about z, r(0,0) is 0 and r(1,0) is 1, so the x axis turns
// into the y axis.
Mat4 GameObject::ComputeLocalMatrix() const {
  const float w = rotation.w, x = rotation.x, y = rotation.y, z = rotation.z;
  Mat4 r;
  r(0, 0) = 1 - 2 * (y * y + z * z);
  r(1, 0) = 2 * (x * y + w * z);
  r(2, 0) = 2 * (x * z - w * y);
  r(0, 1) = 2 * (x * y - w * z);
  r(1, 1) = 1 - 2 * (x * x + z * z);
  r(2, 1) = 2 * (y * z + w * x);
  r(0, 2) = 2 * (x * z + w * y);
  r(1, 2) = 2 * (y * z - w * x);
  r(2, 2) = 1 - 2 * (x * x + y * y);
  r[12] = translation.x;
  r[13] = translation.y;
  r[14] = translation.z;
  Mat4 s;
  s[0] = scale.x;
  s[5] = scale.y;
  s[10] = scale.z;
  return Mat4::Multiply(r, s);
}

void GameObject::UpdateMatrices() {
  // Stale ancestors first, from the top down, without recursion.
  std::vector<GameObject*> chain;
  for (GameObject* o = this; o; o = o->parent_) chain.push_back(o);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    GameObject* o = *it;
    // Ancestors without a flag keep their cached matrices, while this object is rebuilt even when
    // it is not stale. Going from the top down ensures that the parent's world_ is current when it
    // is multiplied below.
    if (o != this && !o->localStale_ && !o->worldStale_) continue;
    if (o->localStale_) {
      o->local_ = o->ComputeLocalMatrix();
      o->localStale_ = false;
    }
    o->StoreWorldMatrix(o->parent_ ? Mat4::Multiply(o->parent_->world_, o->local_) : o->local_);
  }
}

// Also refreshes the world matrix and any stale ancestors, because one update covers both
// matrices.
const Mat4& GameObject::GetLocalMatrix() {
  if (localStale_ || worldStale_) UpdateMatrices();
  return local_;
}
const Mat4& GameObject::GetWorldMatrix() {
  if (localStale_ || worldStale_) UpdateMatrices();
  return world_;
}
void GameObject::StoreWorldMatrix(const Mat4& m) {
  if (localStale_) {
    local_ = ComputeLocalMatrix();
    localStale_ = false;
  }
  world_ = m;
  inverseWorld_ = Mat4::Inverse(m);
  worldStale_ = false;
  // The first world matrix ever stored is kept as the initial one, whatever parent the object had
  // at that moment. Later moves do not change it.
  if (!initialCaptured_) {
    initialWorld_ = world_;
    initialInverseWorld_ = inverseWorld_;
    initialCaptured_ = true;
  }
}

const Mat4& GameObject::GetInverseWorldMatrix() {
  if (localStale_ || worldStale_) UpdateMatrices();
  return inverseWorld_;
}
const Mat4& GameObject::GetInitialWorldMatrix() {
  if (!initialCaptured_) UpdateMatrices();
  return initialWorld_;
}
const Mat4& GameObject::GetInitialInverseWorldMatrix() {
  if (!initialCaptured_) UpdateMatrices();
  return initialInverseWorld_;
}

// Multiplies the scales up the chain and ignores rotation, so scale 2 under a parent of scale 3
// gives 6. It reads the fields directly and therefore does not depend on the stale flags.
Vec3 GameObject::GetWorldScale() {
  Vec3 s = scale;
  for (GameObject* up = parent_; up; up = up->parent_) s = s * up->scale;
  worldScale_ = s;
  return s;
}

Mat4 GameObject::GetParentWorldMatrix() { return parent_ ? parent_->GetWorldMatrix() : Mat4(); }

// ---- frame ------------------------------------------------------------------------

void GameObject::Update(const Mat4& instanceMatrix, int32_t particleSwitch, uint32_t instance, int frameIndex,
                        double t) {
  // The entities of the whole subtree get their matrix for this frame before the walk starts to
  // update them.
  UpdateDynamicBoneWorldMatrix(instanceMatrix, instance);
  UpdateNode(instanceMatrix, Mat4::Multiply(instanceMatrix, GetParentWorldMatrix()), particleSwitch, instance,
             frameIndex, t);
}

// parentMatrix must already contain instanceMatrix, as Update passes it. A parent is handled
// before its children, which receive the matrix it hands down.
void GameObject::UpdateNode(const Mat4& instanceMatrix, const Mat4& parentMatrix, int32_t particleSwitch,
                            uint32_t instance, int frameIndex, double t) {
  std::vector<std::pair<GameObject*, Mat4>> pending{{this, parentMatrix}};
  while (!pending.empty()) {
    auto [o, p] = pending.back();
    pending.pop_back();
    Mat4 handed = Mat4::Multiply(p, o->GetLocalMatrix());
    const uint64_t key = o->MakeInstanceKey(instance);
    if (o->particleRenderer_) {
      GameObject* up = o->parent_;
      // Under a socket the tree position is not used. The emitter is placed by instance, skinned
      // object, socket offset and its own local matrix, in that order. If the socket name or the
      // skinned matrix is unknown, the emitter is not updated in this pass.
      if (up && up->socket) {
        GameObject* tables = o->Tables();
        auto socketName = tables->socketNames.find(o->skinnedObjectId);
        // The instance fills the upper 32 bits and the object id the lower: instance 2 and id 7
        // give 0x0000000200000007. The cast to uint32_t stops a negative id from spreading its
        // sign into the instance half.
        auto skinned = tables->skinnedMatrices.find((uint64_t(instance) << 32) | uint32_t(o->skinnedObjectId));
        if (socketName != tables->socketNames.end() && skinned != tables->skinnedMatrices.end()) {
          const Mat4 offset = tables->GetSocketOffset({socketName->second, up->name});
          const Mat4 e = Mat4::Multiply(Mat4::Multiply(Mat4::Multiply(instanceMatrix, skinned->second), offset),
                                        o->GetLocalMatrix());
          o->particleRenderer_->UpdateInstance(e, particleSwitch, key, t);
        }
      } else {
        o->particleRenderer_->UpdateInstance(handed, particleSwitch, key, t);
      }
    }
    if (o->skinnedRenderer_) {
      const Mat4 w = o->GetWorldMatrix();
      o->Tables()->RecordSkinnedMatrix(key, w);
      if (CAnimatedMeshEntity* entity = EntityOf(o->skinnedRenderer_.get())) {
        entity->AdvanceInstanceClock(key, frameIndex, float(t));
        entity->UpdateInstance(key, frameIndex, float(t));
      }
      handed = w;
    }
    if (!o->dynamicBones_.empty()) {
      o->PrepareDynamicBoneInstances(instance, instanceMatrix);
      for (auto& definition : o->dynamicBones_) {
        auto copy = definition.find(int32_t(instance));
        // A copy is missing when PrepareDynamicBoneInstances could not find the renderer, the
        // animator or the root bone; that spring bone is then skipped.
        if (copy == definition.end()) continue;
        // The copy returns to its animated pose before it simulates, and the force is cleared so
        // that one set earlier does not carry into this step. The result is written to the bones
        // later, by ApplyDynamicBones.
        copy->second->RestoreAnimatedPose();
        copy->second->SetWorldMatrix(instanceMatrix);
        copy->second->force = Vec3();
        copy->second->Update(float(t));
      }
    }
    // A collider has a single instanceMatrix rather than one per instance, so it holds the value
    // of the instance updated last. ComputeColliderMatrix starts from it.
    for (auto& collider : o->colliders_) collider->instanceMatrix = instanceMatrix;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) pending.emplace_back(*it, handed);
  }
}

void GameObject::UpdateDynamicBoneWorldMatrix(const Mat4& matrix, uint32_t instance) {
  std::vector<MeshRenderer*> renderers;
  CollectSkinnedMeshRenderers(renderers);
  for (MeshRenderer* r : renderers) {
    if (CAnimatedMeshEntity* entity = EntityOf(r))
      entity->SetDynamicBoneWorldMatrix(Mat4::Multiply(matrix, r->owner()->GetWorldMatrix()), instance);
  }
}

// The matrix is not used here, since the emitters got their placement from UpdateInstance.
void GameObject::SimulateParticles(const Mat4&, double t) {
  PreOrder(this, [t](GameObject* o) {
    if (o->particleRenderer_) o->particleRenderer_->Simulate(t);
  });
}

// Call it after Update for the same instance, which creates and simulates the copies; an instance
// without copies is passed over.
void GameObject::ApplyDynamicBones(uint32_t instance) {
  PreOrder(this, [instance](GameObject* o) {
    for (auto& definition : o->dynamicBones_) {
      auto copy = definition.find(int32_t(instance));
      if (copy != definition.end()) copy->second->WriteBonePoses();
    }
  });
}

void GameObject::Draw(const RenderContext* context, const Mat4& instanceMatrix, int pass, uint32_t instance) {
  DrawFrom(context, instanceMatrix, Mat4::Multiply(instanceMatrix, GetParentWorldMatrix()), pass, instance);
}

// Only the parent matrix handed to a sub-emitter on the top object differs from Draw. The objects
// themselves are still placed by their full world matrices, parents included.
void GameObject::DrawWithoutParent(const RenderContext* context, const Mat4& matrix, int pass, uint32_t instance) {
  DrawFrom(context, matrix, matrix, pass, instance);
}

void GameObject::DrawFrom(const RenderContext* context, const Mat4& m, const Mat4& parentDraw, int pass,
                          uint32_t instance) {
  struct Entry {
    GameObject* o;
    Mat4 parentDraw;
    int depth;
  };
  std::vector<Entry> pending{{this, parentDraw, 1}};
  while (!pending.empty()) {
    Entry e = pending.back();
    pending.pop_back();
    GameObject* o = e.o;
    // The children are not pushed, so an inactive object hides its whole subtree.
    if (!o->active) continue;
    Mat4 d = Mat4::Multiply(m, o->GetWorldMatrix());
    // This skips only the object's own renderers; its children are still visited. The start object
    // has depth 1, so a rootOnly object is drawn only when the draw starts at it.
    if (!o->occluder && !(o->rootOnly && e.depth > 1)) {
      CheckGLError("beforeDrawGameobject");
      if (o->meshRenderer_) o->meshRenderer_->Draw(context, d, pass, int(instance));
      if (o->skinnedRenderer_) o->skinnedRenderer_->Draw(context, d, pass, int(instance));
      if (o->particleRenderer_ && pass != 0) {
        if (o->parent_ && o->parent_->socket) d = Mat4::Multiply(m, o->ComputeSocketMatrix(instance, o->GetLocalMatrix()));
        // The particle renderer's Draw receives no matrix, so emitterMatrix_ has to be set before
        // the call. A sub-emitter takes the matrix of its parent instead of its own.
        o->emitterMatrix_ = o->particleRenderer_->subEmitterType != 0 ? e.parentDraw : d;
        o->particleRenderer_->Draw(context, (uint64_t(instance) << 32) | uint32_t(o->objectId));
      }
      CheckGLError("afterDrawGameobject");
    }
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) pending.push_back({*it, d, e.depth + 1});
  }
}

// Multiplies local matrices on the way down instead of using the cached world matrices. The active
// and occluder flags are not tested in this walk.
void GameObject::DrawShadowCasters(const RenderContext* context, const Mat4& instanceMatrix, uint32_t instance) {
  std::vector<std::pair<GameObject*, Mat4>> pending{{this, Mat4::Multiply(instanceMatrix, GetParentWorldMatrix())}};
  while (!pending.empty()) {
    auto [o, q] = pending.back();
    pending.pop_back();
    const Mat4 here = Mat4::Multiply(q, o->GetLocalMatrix());
    if (o->meshRenderer_) o->meshRenderer_->DrawShadow(context, here, int(instance));
    if (o->skinnedRenderer_) o->skinnedRenderer_->DrawShadow(context, here, int(instance));
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) pending.emplace_back(*it, here);
  }
}

namespace {

// Pre-order from `top` with matrix x local per object: each occluder's mesh
// renderer (else its skinned one) that has an entity is handed to draw.
template <typename DrawOne>
void WalkOccluderRenderers(GameObject* top, const Mat4& matrix, DrawOne draw) {
  std::vector<std::pair<GameObject*, Mat4>> pending{{top, matrix}};
  while (!pending.empty()) {
    auto [o, m] = pending.back();
    pending.pop_back();
    const Mat4 q = Mat4::Multiply(m, o->GetLocalMatrix());
    MeshRenderer* r = o->meshRenderer() ? o->meshRenderer() : o->skinnedRenderer();
    // An object that is not an occluder draws nothing, but its children are still searched and
    // inherit its transform.
    if (r && r->GetMeshEntity() && o->occluder) draw(*r, q);
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) pending.emplace_back(*it, q);
  }
}

}  // namespace

// The walk multiplies by local matrices only, so matrix must already include the parents of this
// object if it has any.
void GameObject::DrawOccluders(const RenderContext* context, const void* a, const void* b, const Mat4& matrix) {
  WalkOccluderRenderers(this, matrix, [&](MeshRenderer& r, const Mat4& q) { r.DrawOcclusion(context, a, b, q); });
}

void GameObject::DrawOccluders(CShader* program, const Mat4& view, const Mat4& projection, const Mat4& matrix) {
  WalkOccluderRenderers(this, matrix,
                        [&](MeshRenderer& r, const Mat4& q) { r.DrawOcclusion(program, view, projection, q); });
}

// Only bit 0 of flags is tested. Draws this object's emitter alone, not those of its children, and
// replaces the emitter matrix with the given one.
void GameObject::DrawParticlesWithMatrix(const RenderContext* context, const Mat4& matrix, uint32_t flags,
                                         uint32_t instance) {
  if (!(flags & 1u) || !particleRenderer_) return;
  emitterMatrix_ = matrix;
  particleRenderer_->Draw(context, (uint64_t(instance) << 32) | uint32_t(objectId));
}

// The result is a world-space box around the renderers of the whole subtree, stored on this object
// only; the bounds of the children are not touched.
void GameObject::ComputeBounds() {
  bounds.Reset();
  std::vector<std::pair<GameObject*, Mat4>> pending{{this, GetParentWorldMatrix()}};
  while (!pending.empty()) {
    auto [o, parentQ] = pending.back();
    pending.pop_back();
    const Mat4 q = Mat4::Multiply(parentQ, o->GetLocalMatrix());
    for (MeshRenderer* r : {o->meshRenderer_.get(), o->skinnedRenderer_.get()}) {
      if (!r) continue;
      r->UpdateBounds();
      // A copy is transformed, so the renderer's own box stays in its local space. Boxes that are
      // not valid are left out and cannot distort the merged one.
      BoundingBox box = r->bounds;
      BoundingBox::Transform(box, q);
      if (box.IsValid()) BoundingBox::Merge(bounds, box);
    }
    for (GameObject* c : o->children_) pending.emplace_back(c, q);
  }
}

// ---- animation forwarding ------------------------------------------------------------

void GameObject::SetAnimationIndex(int clip, uint32_t instance, double fadeSeconds) {
  std::vector<MeshRenderer*> renderers;
  CollectSkinnedMeshRenderers(renderers);
  for (MeshRenderer* r : renderers)
    if (CAnimatedMeshEntity* e = EntityOf(r)) e->AnimateWithRendererWeights(clip, instance, fadeSeconds);
}

// Playback is keyed per object and instance, so the key is made anew for each object instead of
// passing the instance number on.
void GameObject::PlayAnimation(uint32_t instance, bool restart, bool loop, float now) {
  for (GameObject* o : CollectSubtree(true))
    if (CAnimatedMeshEntity* e = EntityOf(o->skinnedRenderer_.get())) e->Play(o->MakeInstanceKey(instance), restart, loop, now);
}

void GameObject::SetAnimationProgress(uint32_t instance, float percent) {
  for (GameObject* o : CollectSubtree(true))
    if (CAnimatedMeshEntity* e = EntityOf(o->skinnedRenderer_.get())) e->SetPlayPercent(o->MakeInstanceKey(instance), percent);
}

void GameObject::StopAnimation(uint32_t instance, int) {
  for (GameObject* o : CollectSubtree(true))
    if (CAnimatedMeshEntity* e = EntityOf(o->skinnedRenderer_.get())) e->Stop(o->MakeInstanceKey(instance));
}

void GameObject::SetAnimationIndexAndPlay(int clip, uint32_t instance, bool restart, bool loop, float now) {
  for (GameObject* o : CollectSubtree(true)) {
    CAnimatedMeshEntity* e = EntityOf(o->skinnedRenderer_.get());
    if (!e) continue;
    // The list stays empty if the renderer is not a SkinnedMeshRenderer. The clip is set before
    // Play starts it, with a fade time of zero.
    std::vector<float> weights;
    if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(o->skinnedRenderer_.get()))
      skinned->GetBlendShapeWeights(instance, weights);
    e->Animate(clip, instance, weights, 0.0);
    e->Play(o->MakeInstanceKey(instance), restart, loop, now);
  }
}

void GameObject::RetainAnimationInstances(const std::vector<uint32_t>& ids) {
  std::vector<MeshRenderer*> renderers;
  CollectSkinnedMeshRenderers(renderers);
  for (MeshRenderer* r : renderers)
    if (CAnimatedMeshEntity* e = EntityOf(r)) e->RetainInstances(ids);
}

// ---- sockets ------------------------------------------------------------------------------

void GameObject::AppendSocketList(const std::vector<std::pair<int32_t, std::string>>& pairs) {
  socketList.insert(socketList.end(), pairs.begin(), pairs.end());
}

// insert keeps names that are already there: merging 7 "b" and 8 "c" into 7 "a" leaves 7 "a" and
// adds 8 "c".
void GameObject::MergeSocketNames(const std::map<int32_t, std::string>& names) {
  socketNames.insert(names.begin(), names.end());
}

void GameObject::SetSocketOffset(const std::pair<std::string, std::string>& key, const Mat4& m) {
  socketOffsets[key] = m;
}

// A socket without a stored offset gets the identity, so the particle sits directly on the skinned
// matrix.
Mat4 GameObject::GetSocketOffset(const std::pair<std::string, std::string>& key) const {
  auto it = socketOffsets.find(key);
  return it == socketOffsets.end() ? Mat4() : it->second;
}

// emplace keeps the first matrix stored under a key. Later calls from UpdateNode with the same key
// change nothing while that entry exists.
void GameObject::RecordSkinnedMatrix(uint64_t key, const Mat4& m) { skinnedMatrices.emplace(key, m); }

// Stores a plain pointer without taking ownership, so the child must outlive its entry. A second
// child with the same id is ignored.
void GameObject::RegisterSocketParticle(GameObject* child) {
  if (child) socketParticles.emplace(child->objectId, child);
}

// Called on the particle object, so the socket's name is that of its parent. Without a socket name
// the result is the identity and m is dropped; without a skinned matrix the offset and m still
// apply.
Mat4 GameObject::ComputeSocketMatrix(uint32_t instance, const Mat4& m) {
  GameObject* tables = Tables();
  auto socketName = tables->socketNames.find(skinnedObjectId);
  if (socketName == tables->socketNames.end()) return Mat4();
  const Mat4 s = tables->GetSocketOffset({socketName->second, parent_ ? parent_->name : std::string()});
  auto skinned = tables->skinnedMatrices.find((uint64_t(instance) << 32) | uint32_t(skinnedObjectId));
  const Mat4 sm = Mat4::Multiply(s, m);
  return skinned == tables->skinnedMatrices.end() ? sm : Mat4::Multiply(skinned->second, sm);
}

void GameObject::UpdateSocketParticles(const Mat4& m, int32_t particleSwitch, uint32_t instance, bool simulate,
                                       double t) {
  GameObject* tables = Tables();
  auto socketName = tables->socketNames.find(skinnedObjectId);
  if (socketName == tables->socketNames.end()) return;
  // Without the skinned object's matrix (instance half 0) there is nothing to place.
  auto skinned = tables->skinnedMatrices.find(uint64_t(uint32_t(skinnedObjectId)));
  if (skinned == tables->skinnedMatrices.end()) return;
  // Here the object is the socket itself, so its own name completes the key, whereas
  // ComputeSocketMatrix uses the parent's name. The product is the same for all its particles and
  // is computed once.
  const Mat4 ts = Mat4::Multiply(Mat4::Multiply(m, skinned->second), tables->GetSocketOffset({socketName->second, name}));
  for (auto& entry : socketParticles) {
    GameObject* c = entry.second;
    if (!c || !c->particleRenderer_) continue;
    const Mat4 e = Mat4::Multiply(ts, c->GetLocalMatrix());
    c->particleRenderer_->UpdateInstance(e, particleSwitch, (uint64_t(instance) << 32) | uint32_t(c->objectId), t);
    if (simulate) c->particleRenderer_->Simulate(t);
  }
}

// ---- spring bones ----------------------------------------------------------------------------

void GameObject::AddDynamicBone(const std::shared_ptr<DynamicBone>& bone) { dynamicBones_.push_back({{-1, bone}}); }

// The object's own skinned renderer comes first; otherwise the first one found from the top of the
// tree serves, even if it belongs to another branch.
MeshRenderer* GameObject::SkinnedRendererForBones() {
  if (skinnedRenderer_) return skinnedRenderer_.get();
  GameObject* top = this;
  while (top->parent_) top = top->parent_;
  return top->FindSkinnedMeshRenderer();
}

void GameObject::PrepareDynamicBoneInstances(uint32_t instance, const Mat4& instanceMatrix) {
  MeshRenderer* renderer = SkinnedRendererForBones();
  if (!renderer) {
    GX3D_REPORT("==== de3rido error ==== no skinnedMeshRenderer found when PrepareDynamicBoneInstances");
    return;
  }
  for (auto& definition : dynamicBones_) {
    // An instance's copy is made once and then reused. Key -1 holds the definition that copies are
    // made from, so an instance number must not turn into -1 when cast.
    if (definition.count(int32_t(instance))) continue;
    auto source = definition.find(-1);
    if (source == definition.end() || !source->second) continue;
    auto copy = std::make_shared<DynamicBone>(*source->second);
    CAnimatedMeshEntity* entity = EntityOf(renderer);
    AssimpSceneAnimator* animator = entity ? entity->animator() : nullptr;
    if (!animator || !animator->CreateInstance(instance)) {
      GX3D_REPORT("==== de3rido error ==== create Animation instance #%d failed", int(instance));
      // Every definition uses the same renderer and animator, so the others could not succeed
      // either. A missing bone below skips just one definition, and since nothing is stored for
      // it, the next Update tries again.
      return;
    }
    SceneAnimNode* node = animator->FindBoneNode(copy->rootBoneName, instance);
    if (!node) {
      GX3D_REPORT("==== de3rido error ==== bone node: %s with instance id: %u NOT FOUND.", copy->rootBoneName.c_str(),
                  instance);
      continue;
    }
    // The matrix and the root node are set before the particles are snapped to the bones. The copy
    // enters the map only after these steps, so lookups do not meet one that is half prepared.
    copy->SetWorldMatrix(instanceMatrix);
    copy->AttachRootNode(node);
    copy->SnapParticlesToBones();
    definition[int32_t(instance)] = copy;
    if (!copy->root_node()) GX3D_REPORT("==== de3rido error ==== dynamicbone root node is null!!!!");
  }
}

// Returns the copies made for this instance, not the definitions under key -1, so the list is
// empty until Update has prepared them.
std::vector<std::shared_ptr<DynamicBone>> GameObject::GetDynamicBones(uint32_t instance) const {
  std::vector<std::shared_ptr<DynamicBone>> out;
  for (const auto& definition : dynamicBones_) {
    auto copy = definition.find(int32_t(instance));
    if (copy != definition.end()) out.push_back(copy->second);
  }
  return out;
}

void GameObject::BuildFromNodeTree(const std::shared_ptr<GXMeshNode>& top) {
  // The tree is built once; further calls do nothing. A null top does not count as a build, so a
  // later call can still succeed.
  if (built_ || !top) return;
  built_ = true;
  std::vector<std::pair<const GXMeshNode*, GameObject*>> pending{{top.get(), this}};
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    auto* made = new GameObject(scene_);
    made->name = node->name;
    made->SetLocalMatrix(node->local);
    // Linking marks the new object stale, so the world matrix computed while it had no parent is
    // rebuilt on the next request. From here on the parent owns it, and builtObjects only lists
    // the pointers in pre-order.
    made->SetParent(parent);
    if (!builtFirstChild) builtFirstChild = made;
    builtObjects.push_back(made);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.emplace_back(it->get(), made);
  }
}

}  // namespace gxrender
