// Reader of ".metascene" scene documents and ".smat2" material side
// documents. One parser serves one load on the caller's thread: it builds
// the MetaScene with its game objects and components, loads meshes and
// textures through the resource cache and registers the document's particle
// systems there. Malformed documents never throw out of a load: they end
// with null (or false), result code -4 and one report, and everything made
// so far is freed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <picojson.h>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"

namespace gxrender {

class CAssimpMesh;
class CMeshEntity;
class DynamicBone;
class DynamicBoneCollider;
class DynamicBoneColliderManager;
class GameObject;
class Light;
class MeshRenderer;
class MetaScene;
class ParticleSubEmissionModule;
class ParticleSystem;
class ParticleSystemRenderer;
struct MinMaxCurve;
struct Gradient;
class MinMaxGradient;
class AnimationCurve;
struct SideMaterialReader;

class MetaSceneParser : public MetaSceneReader {
 public:
  // Documents above this size are refused (-4).
  static constexpr uint64_t kMaxDocumentBytes = 64ull << 20;
  // Object trees deeper than this are refused (-4).
  static constexpr int kMaxTreeDepth = 256;

  explicit MetaSceneParser(CCacheResourceManager* cache);
  ~MetaSceneParser() override;

  // Null when the file cannot be read (result -4) or the document is refused.
  MetaScene* LoadSceneFromFile(const std::string& folder, const std::string& path, int* result);
  // Null and -4 for a document that does not parse or breaks a strict rule;
  // otherwise the scene, with -4 when any part of it failed.
  MetaScene* LoadSceneFromBuffer(const char* text, uint64_t length, int* result);
  // Each element of "materials" appended as a new record the caller owns.
  bool LoadMaterialsFromFile(const std::string& folder, const std::string& path, std::vector<LegacyMaterial*>* out);
  bool LoadMaterialsFromBuffer(const char* text, uint64_t length, std::vector<LegacyMaterial*>* out);

  // Every light read, in document order (owned by their game objects).
  const std::vector<gxrender::Light*>& light_components() const { return lights_; }
  const std::string& message() const { return message_; }

  // MetaSceneReader: the resource cache's scene loading.
  void SetRenderCapabilityMask(int mask) override { capability_mask_ = mask; }
  MetaScene* ReadFromMemory(const unsigned char* data, uint64_t size, const std::string& scene_name,
                            int* error) override;
  MetaScene* ReadFromFile(const std::string& folder, const std::string& path, int* error) override;
  const std::vector<MetaSceneReader::Light>& lights() const override { return light_records_; }

  // Used for the cache's scene loading and side documents when nothing else
  // is installed.
  static std::unique_ptr<MetaSceneReader> Create(CCacheResourceManager* cache);
  static SideMaterialReader SideReader();

  // A particle-system object into `system` (shared with tests and fuzzers).
  void ParseParticleSystem(const picojson::object& json, ParticleSystem& system);
  void ParseLegacyMaterial(const picojson::object& json, LegacyMaterial& material);

 private:
  MetaScene* ReadScene(const picojson::value& root, int* result);
  void ReadEnvironment(const picojson::object& json);
  bool ParseGameObject(GameObject& object, const picojson::object& json);
  // The scene's asset of that name, else loaded through the cache.
  std::shared_ptr<CAssimpMesh> FindOrLoadMesh(const std::string& mesh);
  bool ParseMeshRenderer(MeshRenderer& renderer, const picojson::object& json);
  bool ParseSkinnedMeshRenderer(MeshRenderer& renderer, int32_t instanceId, const picojson::object& json);
  bool ReadRendererMaterials(MeshRenderer& renderer, const picojson::object& json, bool skinned);
  void ParseLight(GameObject& object, const picojson::object& json);
  void ParseDynamicBone(DynamicBone& bone, const picojson::object& json);
  void ParseDynamicBoneCollider(DynamicBoneCollider& collider, const picojson::object& json);
  void ParseParticleSystemRenderer(ParticleSystemRenderer& renderer, const picojson::object& json);
  void ParseStartupModule(const picojson::object& json, ParticleSystem& system);
  void ParseEmissionModule(const picojson::object& json, ParticleSystem& system);
  void ParseShapeModule(const picojson::object& json, ParticleSystem& system);
  void ParseSpeedModules(const picojson::object& json, ParticleSystem& system);
  void ParseRenderModule(const picojson::object& json, ParticleSystem& system);
  void ParseTrailModule(const picojson::object& json, ParticleSystem& system);
  void ParseSubEmissionModule(const picojson::object& json, ParticleSystem& system);
  void LinkParents();
  void RemoveDanglingObjects();
  void LinkSubEmitters();
  CTexture* LoadLegacyTexture(const picojson::object& json, const char* key);
  // A name that is absolute or holds a ".." element is refused and reported.
  bool SafeName(const std::string& name);
  void InitKeywordTables();
  // Forgets every pointer into a destroyed object's subtree.
  void ForgetSubtree(GameObject* object);
  void ForgetSystem(ParticleSystem* system);
  void FreeUnlinked();

  CCacheResourceManager* cache_;
  std::string folder_;
  std::string message_;
  int capability_mask_ = 3;
  std::unique_ptr<MetaScene> scene_;
  std::vector<GameObject*> objects_;
  std::vector<std::pair<GameObject*, std::vector<int64_t>>> child_table_;
  std::map<int32_t, GameObject*> ids_;
  std::vector<GameObject*> deferred_;
  std::vector<std::pair<ParticleSystem*, ParticleSubEmissionModule*>> sub_emission_queue_;
  [[maybe_unused]] ParticleSystem* current_system_ = nullptr;
  std::vector<gxrender::Light*> lights_;
  std::vector<MetaSceneReader::Light> light_records_;
  std::map<std::string, int32_t> shape_words_;
  std::map<std::string, int32_t> shape_mode_words_;
};

}  // namespace gxrender
