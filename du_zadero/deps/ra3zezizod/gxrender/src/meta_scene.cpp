/*
 * Keeps a scene as a list of root object trees plus two maps of mesh entities keyed by mesh name,
 * and steps and draws them. Update walks each tree from its root, composing and storing world
 * matrices and advancing particles and dynamic bones; Draw composes the matrices afresh in its own
 * walk. Particle sockets are recorded as instance and object name, resolved to a mesh through
 * instance_meshes, and their transforms are handed to the roots before Update walks the trees.
 * Roots and entities added successfully belong to the scene and are deleted with it.
 */
#include "gxrender/meta_scene.h"

#include <algorithm>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/dynamic_bone.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/particlesystem/particle_system_renderer.h"

namespace gxrender {

namespace {

// Documents use the all-ones instance half in particle keys.
uint64_t SceneParticleKey(const GameObject* o) { return (uint64_t(0xFFFFFFFFu) << 32) | uint32_t(o->objectId); }

// AddRoot samples this at the moment a tree is added, so particle renderers should be attached
// before that call for has_particle_systems to reflect them.
bool SubtreeHasParticles(GameObject* object) {
  for (GameObject* o : object->CollectSubtree(true)) {
    if (o->particleRenderer()) return true;
  }
  return false;
}

}  // namespace

MetaScene::MetaScene() = default;

// Roots go before the entities because the renderers in those trees hold plain pointers into the
// two maps.
MetaScene::~MetaScene() {
  for (GameObject* root : roots) delete root;
  roots.clear();
  for (auto& entry : mesh_entities) delete entry.second;
  for (auto& entry : animated_entities) delete entry.second;
}

// On true the scene owns the object. A second entry for the same object would be deleted twice by
// the destructor, and an object with a parent already belongs to that parent's tree, so both are
// refused.
bool MetaScene::AddRoot(GameObject* object) {
  if (!object || object->parent() || HasRoot(object)) return false;
  roots.push_back(object);
  if (!has_particle_systems && SubtreeHasParticles(object)) has_particle_systems = true;
  return true;
}

// The first entity for a mesh name wins. On false, for a null entity or a taken name, the map is
// unchanged and the caller still owns what it passed.
bool MetaScene::AddMeshEntity(const std::string& mesh, CMeshEntity* entity) {
  return entity && mesh_entities.emplace(mesh, entity).second;
}

bool MetaScene::AddAnimatedEntity(const std::string& mesh, CAnimatedMeshEntity* entity) {
  return entity && animated_entities.emplace(mesh, entity).second;
}

// emplace keeps the first sub-mesh recorded for a mesh. When several renderers share the mesh, its
// sockets are therefore placed relative to that first one.
void MetaScene::SetMeshSubMesh(const std::string& mesh, const std::string& subMesh) {
  mesh_submeshes.emplace(mesh, subMesh);
}

void MetaScene::SetInstanceMesh(int32_t instance, const std::string& mesh) { instance_meshes.emplace(instance, mesh); }

void MetaScene::AddParticleSocket(int32_t instance, const std::string& objectName) {
  particle_sockets.emplace_back(instance, objectName);
}

GameObject* MetaScene::GetRoot(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= roots.size()) return nullptr;
  return roots[static_cast<size_t>(index)];
}

bool MetaScene::HasRoot(const GameObject* object) const {
  return std::find(roots.begin(), roots.end(), object) != roots.end();
}

CMeshEntity* MetaScene::FindMeshEntity(const std::string& mesh) const {
  auto it = mesh_entities.find(mesh);
  return it == mesh_entities.end() ? nullptr : it->second;
}

CAnimatedMeshEntity* MetaScene::FindAnimatedEntity(const std::string& mesh) const {
  auto it = animated_entities.find(mesh);
  return it == animated_entities.end() ? nullptr : it->second;
}

// Static entities are asked first. If one exists under the name its asset is returned even when
// null, and the animated map is not consulted.
std::shared_ptr<CAssimpMesh> MetaScene::GetMeshAsset(const std::string& mesh) const {
  if (CMeshEntity* e = FindMeshEntity(mesh)) return e->mesh();
  if (CAnimatedMeshEntity* e = FindAnimatedEntity(mesh)) return e->mesh();
  return nullptr;
}

// An entity without a mesh does not hold the scene back, and a scene with no entities is ready at
// once.
bool MetaScene::IsReady() const {
  for (const auto& entry : mesh_entities) {
    if (entry.second->mesh() && !entry.second->mesh()->IsReady()) return false;
  }
  for (const auto& entry : animated_entities) {
    if (entry.second->mesh() && !entry.second->mesh()->IsReady()) return false;
  }
  return true;
}

// The search starts at the children of the roots, so a path is not matched against a root itself.
// Roots are tried in order and the first hit is returned.
GameObject* MetaScene::FindGameObject(const std::string& path) const {
  for (GameObject* root : roots) {
    for (GameObject* child : root->children()) {
      if (GameObject* found = child->FindByPath(path)) return found;
    }
  }
  return nullptr;
}

GameObject* MetaScene::FindGameObjectById(int32_t id) const {
  for (GameObject* root : roots) {
    for (GameObject* child : root->children()) {
      if (GameObject* found = child->FindById(id)) return found;
    }
  }
  return nullptr;
}

namespace {

// Depth-first over one tree in child order with an explicit stack (documents
// may hold deep chains). visit(object, parent matrix, world matrix) answers
// whether to go on into the object's children, which get its world matrix.
template <typename Visit>
void WalkSceneTree(GameObject* root, const Mat4& parent, Visit visit) {
  std::vector<std::pair<GameObject*, Mat4>> pending{{root, parent}};
  while (!pending.empty()) {
    // The pair is copied out because pop_back destroys the stack element it came from.
    auto [o, m] = pending.back();
    pending.pop_back();
    const Mat4 world = Mat4::Multiply(m, o->ComputeLocalMatrix());
    if (!visit(o, m, world)) continue;
    // Children go on in reverse so that the first is popped first: for A and B, B is pushed, then
    // A, and A's whole subtree is visited before B.
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) pending.push_back({*it, world});
  }
}

}  // namespace

void MetaScene::UpdateParticleSockets(const Mat4& /*matrix*/, uint32_t instance, int frameNumber, double time) {
  // Sockets with a known mesh start each step at identity, so a transform from the previous step
  // does not linger if no entity writes a new one.
  for (const auto& socket : particle_sockets) {
    auto mesh = instance_meshes.find(socket.first);
    if (mesh != instance_meshes.end()) socket_transforms[{mesh->second, socket.second}] = Mat4();
  }
  for (auto& entry : animated_entities) {
    CAnimatedMeshEntity* entity = entry.second;
    const SkinnedMeshRenderer* renderer = entity->skinnedRenderer;
    const int32_t owner = renderer && renderer->owner() ? renderer->owner()->objectId : 0;
    // The key holds the scene instance in the upper half and the owner's object id in the lower:
    // instance 2 with owner 7 gives 0x0000000200000007. An entity without an owning renderer uses
    // id 0.
    entity->UpdateInstance((uint64_t(instance) << 32) | uint32_t(owner), frameNumber, static_cast<float>(time));
    // Animation advances even without sockets; only the socket placement below is skipped.
    if (particle_sockets.empty()) continue;
    auto subMesh = mesh_submeshes.find(entry.first);
    if (subMesh == mesh_submeshes.end()) continue;
    // Sockets are placed relative to the node of the drawn sub-mesh, under
    // the name the model gives that node.
    std::string reference = subMesh->second;
    const std::shared_ptr<CAssimpMesh>& asset = entity->mesh();
    if (asset && asset->IsReady()) {
      if (std::shared_ptr<SubmeshMapping> mapping = asset->GetSubmeshMapping(reference)) reference = mapping->nodeName;
    }
    entity->WriteSocketTransforms(entry.first, reference, instance, socket_transforms);
  }
  for (GameObject* root : roots) {
    for (const auto& transform : socket_transforms) root->SetSocketOffset(transform.first, transform.second);
  }
}

void MetaScene::Update(const Mat4& parent, int32_t upAxisFlag, int frameNumber, double time) {
  if (!active) return;
  // The offsets are set before either walk begins, so both run with the values of this step.
  if (has_particle_systems) UpdateParticleSockets(parent, 0, frameNumber, time);
  for (GameObject* root : roots) {
    WalkSceneTree(root, parent, [&](GameObject* o, const Mat4&, const Mat4& world) {
      // Returning false drops the whole subtree. Only excluded is tested here, so objects with
      // active off still get matrices and particle steps, although Draw skips them.
      if (o->excluded) return false;
      o->StoreWorldMatrix(world);
      if (ParticleSystemRenderer* particles = o->particleRenderer()) {
        // A socket's particles follow the socket, stepped below.
        if (!(o->parent() && o->parent()->socket)) {
          particles->UpdateInstance(world, upAxisFlag, SceneParticleKey(o), time);
          particles->Simulate(time);
        }
      }
      if (o->skinnedRenderer()) o->UpdateDynamicBoneWorldMatrix(world, static_cast<uint32_t>(o->objectId));
      return true;
    });
    // The second walk starts after the first has stored world matrices for the whole tree. Its own
    // matrices are unused, which is why it can start from identity.
    WalkSceneTree(root, Mat4(), [&](GameObject* o, const Mat4&, const Mat4&) {
      if (o->excluded) return false;
      if (o->socket) o->UpdateSocketParticles(Mat4(), upAxisFlag, 0xFFFFFFFFu, true, time);
      return true;
    });
  }
}

void MetaScene::Draw(const RenderContext* context, const Mat4& parent, int pass) {
  if (!active) return;
  for (GameObject* root : roots) {
    WalkSceneTree(root, parent, [&](GameObject* o, const Mat4& m, const Mat4& world) {
      // Excluded or inactive objects hide their children too, whereas an occluder leaves out only
      // itself.
      if (o->excluded || !o->active) return false;
      if (o->occluder) return true;  // drawn only by the occlusion pass; its children still are
      if (MeshRenderer* r = o->meshRenderer()) r->Draw(context, world, pass, 0);
      if (MeshRenderer* r = o->skinnedRenderer()) r->Draw(context, world, pass, 0);
      if (ParticleSystemRenderer* particles = o->particleRenderer()) {
        Mat4 emitter = world;
        if (o->parent() && o->parent()->socket) {
          // Under a socket the local matrix is passed through ComputeSocketMatrix before the
          // parent's matrix is applied, instead of using the plain world matrix.
          emitter = Mat4::Multiply(m, o->ComputeSocketMatrix(0xFFFFFFFFu, o->ComputeLocalMatrix()));
        }
        o->SetEmitterMatrix(emitter);
        // Without a context the emitter matrix is still brought up to date; only the particle draw
        // is left out.
        if (context) particles->Draw(context, SceneParticleKey(o));
      }
      return true;
    });
  }
}

void MetaScene::SetAnimationFlag(bool flag) {
  for (auto& entry : animated_entities) entry.second->SetUseRealTime(flag);
}

void MetaScene::DrawLegacy(const RenderContext* context, const Mat4& parent) {
  if (!active) return;
  for (GameObject* root : roots) {
    // Unlike Draw, this walk does not look at excluded, active or occluder, and it draws no
    // particles.
    WalkSceneTree(root, parent, [&](GameObject* o, const Mat4&, const Mat4& world) {
      if (MeshRenderer* r = o->meshRenderer()) r->DrawLegacy(context, world, 0);
      if (MeshRenderer* r = o->skinnedRenderer()) r->DrawLegacy(context, world, 0);
      return true;
    });
  }
}

void MetaScene::BroadcastComponentHook(const void* /*argument*/) {
  if (!active) return;
  const auto call = [](Component* c) {
    // Null components and those without an owner are passed over. Nothing is deleted here, so the
    // objects stay in their trees.
    if (c && c->owner()) c->OnDestroy();
  };
  for (GameObject* root : roots) {
    for (GameObject* o : root->CollectSubtree(true)) {
      call(o->light());
      call(o->meshRenderer());
      call(o->skinnedRenderer());
      call(o->particleRenderer());
      for (const std::shared_ptr<DynamicBoneCollider>& c : o->GetColliders()) call(c.get());
      for (const std::shared_ptr<DynamicBone>& b : o->GetDynamicBones(0xFFFFFFFFu)) call(b.get());
    }
  }
}

void MetaScene::ComputeBounds() {
  bounds.Reset();
  for (GameObject* root : roots) {
    WalkSceneTree(root, Mat4(), [&](GameObject* o, const Mat4&, const Mat4& world) {
      for (MeshRenderer* r : {o->meshRenderer(), o->skinnedRenderer()}) {
        if (!r) continue;
        r->UpdateBounds();
        // The box is copied before it is transformed, so the renderer's own bounds stay in the
        // object's local space. The walk starts from identity, so the result leaves out the parent
        // matrix given to Update and Draw.
        BoundingBox box = r->bounds;
        BoundingBox::Transform(box, world);
        if (box.IsValid()) {
          BoundingBox::Extend(bounds, box.min);
          BoundingBox::Extend(bounds, box.max);
        }
      }
      return true;
    });
  }
}

void MetaScene::RegisterDynamicBoneColliders(const std::shared_ptr<DynamicBoneColliderManager>& manager, bool remove) {
  if (!manager) return;
  for (GameObject* root : roots) {
    for (GameObject* o : root->CollectSubtree(true)) {
      if (!o->GetColliders().empty()) {
        if (remove) {
          manager->Unregister(o);
        } else {
          manager->Register(o, o->GetColliders());
        }
      }
      // Removal only takes collider objects out of the manager; the registry set on the bones is
      // not touched.
      if (remove) continue;
      for (const std::shared_ptr<DynamicBone>& bone : o->GetDynamicBones(0xFFFFFFFFu)) {
        if (bone) bone->SetColliderRegistry(manager);
      }
    }
  }
}

}  // namespace gxrender
