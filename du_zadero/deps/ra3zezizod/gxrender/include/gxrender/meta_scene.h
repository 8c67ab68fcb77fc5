// One loaded ".metascene" document: a forest of game-object trees with their
// components, the mesh entities the renderers draw through (shared by mesh
// name), the particle sockets and the scene-wide environment settings. The
// scene reader builds it; the render handle keeps, updates and draws it on
// its GL thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gxrender/math.h"

namespace gxrender {

class CAnimatedMeshEntity;
class CAssimpMesh;
class CCubeTexture;
class CMeshEntity;
class DynamicBoneColliderManager;
class GameObject;
class RenderContext;

struct MetaSceneAsset {
  std::string generator;
  std::string exporter_version;
  double tag = 0.0;
};

class MetaScene {
 public:
  MetaScene();
  MetaScene(const MetaScene&) = delete;
  MetaScene& operator=(const MetaScene&) = delete;
  // Roots (with their subtrees) first, then the entities.
  virtual ~MetaScene();

  // ---- building ----
  // Null, an object with a parent and one already a root are refused (the
  // scene owns its roots and deletes each once).
  bool AddRoot(GameObject* object);
  // The first entity registered under a name stays; a refused one is not
  // taken (false: the caller still owns it).
  bool AddMeshEntity(const std::string& mesh, CMeshEntity* entity);
  bool AddAnimatedEntity(const std::string& mesh, CAnimatedMeshEntity* entity);
  void SetMeshSubMesh(const std::string& mesh, const std::string& subMesh);
  void SetInstanceMesh(int32_t instance, const std::string& mesh);
  void AddParticleSocket(int32_t instance, const std::string& objectName);

  // ---- queries ----
  GameObject* GetRoot(int32_t index) const;
  bool HasRoot(const GameObject* object) const;
  CMeshEntity* FindMeshEntity(const std::string& mesh) const;
  CAnimatedMeshEntity* FindAnimatedEntity(const std::string& mesh) const;
  std::shared_ptr<CAssimpMesh> GetMeshAsset(const std::string& mesh) const;
  bool IsReady() const;
  bool HasParticleSystems() const { return has_particle_systems; }
  // Searched below the roots: each root's direct children in order, with the
  // game object's path rule; the roots themselves never match.
  GameObject* FindGameObject(const std::string& path) const;
  GameObject* FindGameObjectById(int32_t id) const;

  // ---- per frame ----
  // Resets the socket transform of every recorded socket to the identity,
  // advances every animated entity for the instance of the object that owns
  // its skinned renderer and lets it write its sockets for `instance`
  // (relative to its sub-mesh's node), and hands the socket transforms to
  // every root. The matrix is not used.
  void UpdateParticleSockets(const Mat4& matrix, uint32_t instance, int frameNumber, double time);
  // Every animated entity's end-of-clip rule (see CAnimatedMeshEntity).
  void SetAnimationFlag(bool flag);
  // Stores parent x own transform as each visited object's world matrix.
  void Update(const Mat4& parent, int32_t upAxisFlag, int frameNumber, double time);
  void Draw(const RenderContext* context, const Mat4& parent, int pass);
  // Every object's renderers with their legacy material of instance 0 (or
  // the shared one) alone, each in that material's own pass.
  void DrawLegacy(const RenderContext* context, const Mat4& parent);
  // The last no-argument hook of every component held by an object of the
  // scene (owned renderers and light, colliders, spring-bone definitions).
  // The argument is not handed on: the hook takes none.
  void BroadcastComponentHook(const void* argument);
  // Union of the renderers' boxes in scene space; ignores `active`.
  void ComputeBounds();
  // Every object with colliders, breadth-first under each root, is
  // registered (or with remove, unregistered); on registration every spring
  // bone read from the document also learns the registry.
  void RegisterDynamicBoneColliders(const std::shared_ptr<DynamicBoneColliderManager>& manager, bool remove);

  MetaSceneAsset asset;
  // Environment section: cube map, ambient mode, spherical harmonics
  // (SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC), shadow distance and data.
  CCubeTexture* environment_cube = nullptr;
  int32_t ambient_mode = 0;
  float sh[7][4] = {};
  float shadow_distance = 0.0f;
  float light_shadow_data[4] = {0, 0, 0, 0};

  std::string name;
  BoundingBox bounds;
  bool need_mipmap = false;
  bool active = true;
  bool self_update = false;  // a primary scene: the handle updates it every frame
  int32_t render_order = 100;
  bool has_particle_systems = false;

  std::vector<GameObject*> roots;                                   // owned
  std::map<std::string, CMeshEntity*> mesh_entities;                // owned
  std::map<std::string, CAnimatedMeshEntity*> animated_entities;    // owned
  std::vector<std::pair<int32_t, std::string>> particle_sockets;
  std::map<std::string, std::string> mesh_submeshes;
  std::map<int32_t, std::string> instance_meshes;
  std::map<std::pair<std::string, std::string>, Mat4> socket_transforms;
};

}  // namespace gxrender
