// The resource cache of one render handle: textures, cube maps, imported
// scenes and particle systems by name, grouped by package, the built-in
// fallback textures, and the asset loader whose four threads run queued
// model imports. Texture work runs on the GL thread; the scene maps are also
// written by the loader threads and are guarded by the loader's processing
// mutex. A cached scene is handed to one completion at a time: a request
// served from the cache while a loader thread still converts that scene
// waits until the conversion is done (converting moves the clips out).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gl/gl_headers.h"
#include "gxrender/model_layout.h"
#include "gxrender/render_context.h"
#include "gxrender/resource_loader.h"

struct aiScene;

namespace gxrender {

class CTexture;
class CCubeTexture;
class CGLExtensionManager;
class CAssimpMesh;
class MetaScene;

// Base of the particle systems the scene reader registers.
class ParticleSystemBase {
 public:
  virtual ~ParticleSystemBase() = default;
};

// Decides which pixels a cube map's faces must have: plain faces are six
// equal squares; a mip strip (width * 2 < height) holds level i in image i as
// six (w>>i)-square faces stacked, w x 6w for level 0.
struct CubeFaceCheck {
  bool ok = false;
  bool strip = false;
  bool use_level6 = false;
  bool use_level7 = false;
};
// sizes[i] = {width, height} of image i (0..5 the faces, 6 and 7 the extra
// strip levels, {0, 0} when absent).
CubeFaceCheck CheckCubeFaces(const int sizes[8][2]);

// The scene-document reader and the model loader the scene entries use;
// installed by the scene layer.
class MetaSceneReader {
 public:
  struct Light {
    int type = 0;
    float diffuse[4] = {0, 0, 0, 0};
    float intensity = 0.0f;
    float range = 0.0f;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
  };
  virtual ~MetaSceneReader() = default;
  virtual void SetRenderCapabilityMask(int mask) = 0;
  virtual MetaScene* ReadFromMemory(const unsigned char* data, uint64_t size, const std::string& scene_name,
                                    int* error) = 0;
  virtual MetaScene* ReadFromFile(const std::string& folder, const std::string& path, int* error) = 0;
  virtual const std::vector<Light>& lights() const = 0;
};
class CCacheResourceManager;
using MetaSceneReaderFactory = std::unique_ptr<MetaSceneReader> (*)(CCacheResourceManager* cache);
// layout is null for a file load.
using SceneModelLoader = std::shared_ptr<CAssimpMesh> (*)(CCacheResourceManager* cache, const ModelLayout* layout,
                                                          const std::string& path);
void SetMetaSceneReaderFactory(MetaSceneReaderFactory factory);
// Replaces the built-in loader of scene-document models (tests install
// stand-ins); null puts the built-in one back.
void SetSceneModelLoader(SceneModelLoader loader);

// The pivot-node clean-up run on every imported scene.
void RunImportedScenePasses(aiScene* scene);

// The scene in model bytes, with the import passes run; null when the bytes
// hold no model. The caller owns the scene. Assimp's text readers treat the
// bytes as a C string, so they get a copy that ends in a zero byte (a file
// without one was read past its end). Only the readers of the formats effect
// packages carry (FBX, glTF, GLB, OBJ) look at the bytes.
// With `files`, every other file the model names is looked up there (as
// named, then in the model's folder) and nothing is read from the disk.
struct PackFileSource {
  std::map<std::string, PackFile> files;
  std::string folder;  // the model's folder inside the package
};
aiScene* ImportSceneFromMemory(const void* data, size_t size, uint32_t flags,
                               const PackFileSource* files = nullptr);

// Post-processing flag sets of model imports. Meshes are not split by bone
// count: Assimp's split at 60 bones would match the GPU skinning limit and
// leave the CPU skinning of larger meshes unreachable.
struct SceneImportFlags {
  static constexpr uint32_t kStandard = 0x0AA028B;
  static constexpr uint32_t kPreTransformed = 0x0AA038B;
};

// Returns the imported scene (owned by the caller or the cache) or null; the
// callback answers whether the asset accepted it.
using ImportCallback = std::function<bool(void* scene, AssetStatus* status)>;

// The decoded image for `name` in `images`: exact match, else the first one
// for an empty name, else the first whose name contains it (then `name`
// becomes the image's full name).
const PackImage* FindMemoryPackImage(std::string& name, const std::map<std::string, PackImage>& images);

class CCacheResourceManager : public ResourceLoader {
 public:
  explicit CCacheResourceManager(CGLExtensionManager* extensions);
  // Stops the loader threads before anything is freed.
  ~CCacheResourceManager() override;

  // ---- packages ----
  void SetCurrentPak(const std::string& name);
  void ClearCurrentPak() { current_pak_.clear(); }
  const std::string& GetCurrentPak() const { return current_pak_; }
  void ReleasePak(const std::string& name);
  void CheckPakProcessing(const std::string& name) { RestartIfLoading(name); }
  // Stops the loader, frees everything and starts it again.
  void ReleaseAll();
  // Frees the one-pixel and grid textures; each is made again when next
  // asked for (holders keep no pointer to them across draws).
  void FreeBuiltinTextures();
  CGLExtensionManager* GetExtensionManager() const { return extensions_; }

  bool async_loading = false;
  uint32_t import_flags_override = 0;
  int render_capability_mask = 3;

  // ---- built-in textures ----
  CTexture* GetWhiteColorTexture();
  CTexture* GetBlackColorTexture();
  CTexture* GetWhiteTransparentTexture();
  CTexture* GetBlackOpacityTexture();
  CTexture* GetDefaultNormalTexture();
  CCubeTexture* GetWhiteCubeTexture();
  CCubeTexture* GetBlackCubeTexture();
  CTexture* GetGridTexture();

  // ---- 2D textures ----
  CTexture* LoadTexture(MetaScene* scene, const std::string& name, const std::string& folder);
  CTexture* LoadTextureFromFile(const std::string& path, bool mipmaps, GLenum wrap_s, GLenum wrap_t,
                                GLenum min_filter, GLenum mag_filter);
  CTexture* CreateTextureFromFile(const std::string& path, bool mipmaps, GLenum wrap_s, GLenum wrap_t,
                                  GLenum min_filter, GLenum mag_filter);
  CTexture* LoadTextureFromPixels(const unsigned char* rgba, int width, int height, const std::string& name,
                                  bool mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum min_filter, GLenum mag_filter);
  CTexture* CreateTextureFromPixels(const unsigned char* rgba, int width, int height, const std::string& name,
                                    bool mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum min_filter,
                                    GLenum mag_filter);
  CTexture* LoadTextureFromMemory(const unsigned char* data, size_t length, const std::string& name, bool mipmaps,
                                  GLenum wrap_s, GLenum wrap_t, GLenum min_filter, GLenum mag_filter);
  CTexture* CreateTextureFromMemory(const unsigned char* data, size_t length, const std::string& name,
                                    bool mipmaps, GLenum wrap_s, GLenum wrap_t, GLenum min_filter,
                                    GLenum mag_filter);
  CTexture* FindTexture(const std::string& pak, const std::string& name);
  // Takes ownership only when it registers (true); a taken name keeps the old one.
  bool AddTexture(const std::string& pak, const std::string& name, CTexture* texture);
  // kind 0 texture, 1 cube map, 2 imported scene; global entries only.
  bool RemoveCachedResource(int kind, const std::string& name);

  // ---- cube maps ----
  CCubeTexture* LoadCubeTexture(const std::string& name, const std::string& folder, bool no_mipmaps);
  CCubeTexture* LoadCubeTextureFromFiles(const std::string& path, bool mipmaps, GLenum wrap_s, GLenum wrap_t,
                                         GLenum min_filter, GLenum mag_filter);
  CCubeTexture* CreateCubeTextureFromFiles(const std::string& path, bool mipmaps, GLenum wrap_s, GLenum wrap_t,
                                           GLenum min_filter, GLenum mag_filter);
  CCubeTexture* LoadCubeTextureFromPixels(const unsigned char* const faces[6], int width, int height,
                                          const std::string& name, bool mipmaps, GLenum wrap_s, GLenum wrap_t,
                                          GLenum min_filter, GLenum mag_filter);
  CCubeTexture* CreateCubeTextureFromPixels(const unsigned char* const faces[6], int width, int height,
                                            const std::string& name, bool mipmaps, GLenum wrap_s, GLenum wrap_t,
                                            GLenum min_filter, GLenum mag_filter);
  CCubeTexture* FindCubeTexture(const std::string& pak, const std::string& name);
  bool AddCubeTexture(const std::string& pak, const std::string& name, CCubeTexture* cube);

  // ---- particle systems ----
  bool AddParticleSystem(const std::string& name, ParticleSystemBase* system);
  ParticleSystemBase* FindParticleSystem(const std::string& pak, const std::string& name);

  // ---- imported scenes ----
  void* LoadAssimpMesh(const std::string& path, bool pre_transform, bool unused, ImportCallback callback,
                       AssetStatus* status);
  void* LoadAssimpMeshNoCached(const std::string& path, bool pre_transform, bool unused, ImportCallback callback,
                               AssetStatus* status);
  void* LoadAssimpMeshFromMemory(const void* data, int size, const std::string& name, bool pre_transform,
                                 bool unused, ImportCallback callback, AssetStatus* status);
  void* LoadAssimpMeshFromMemoryNoCached(const void* data, int size, const std::string& name, bool pre_transform,
                                         bool unused, ImportCallback callback, AssetStatus* status);
  void* FindScene(const std::string& pak, const std::string& name);
  bool AddScene(const std::string& pak, const std::string& name, void* scene);
  std::shared_ptr<CAssimpMesh> LoadSceneModel(MetaScene* scene, const std::string& name, const std::string& folder);
  MetaScene* LoadMetaScene(ModelLayout* pack, const std::string& path, const std::string& scene_name,
                           LightRecord lights[kLightTableSize], int* directional_count, int* point_count, int* error,
                           bool main_scene);

  // The memory asset pack in use while a scene or model loads from memory.
  ModelLayout* memory_pack() const { return memory_pack_; }
  void set_memory_pack(ModelLayout* pack) { memory_pack_ = pack; }

 private:
  struct SceneDeleter {
    void operator()(aiScene* scene) const;
  };
  template <typename T>
  using OwnedMap = std::map<std::string, std::unique_ptr<T>>;
  using SceneMap = std::map<std::string, std::unique_ptr<aiScene, SceneDeleter>>;
  struct PakRecord {
    std::string name;
    SceneMap scenes;
    OwnedMap<CTexture> textures;
    OwnedMap<CCubeTexture> cubes;
    OwnedMap<ParticleSystemBase> particles;
  };

  // The maps of a package (global ones for the empty name); null when that
  // package has no record.
  PakRecord* Record(const std::string& pak);
  // The current package's maps, its record made when missing.
  PakRecord& CurrentRecord();
  CTexture* MakeTexture(const unsigned char* rgba, int width, int height, bool mipmaps, GLenum wrap_s,
                        GLenum wrap_t, GLenum min_filter, GLenum mag_filter);
  CTexture* Builtin(std::unique_ptr<CTexture>& slot, int size, const unsigned char* pixels);
  CCubeTexture* BuiltinCube(std::unique_ptr<CCubeTexture>& slot, const unsigned char pixel[4], const char* name);
  void FreeAll();
  void* ImportFromMemory(const void* data, int size, const std::string& name, bool pre_transform,
                         ImportCallback callback, AssetStatus* status, std::shared_ptr<void> buffer,
                         std::shared_ptr<const PackFileSource> files = nullptr);
  // Registers the imported scene under the package current now, unless the
  // name was taken meanwhile (the new scene is freed and the registered one
  // handed on) or the package was released (freed; the callback gets null).
  // *handed receives what the callback got.
  ImportCallback RegisteringCallback(const std::string& name, ImportCallback callback,
                                     std::shared_ptr<void*> handed);
  // Waits until no completion converts the scene registered as (pak, name),
  // registers `imported` under it unless the name is taken (then `imported`
  // is freed) and marks the scene converting. Returns that scene, null when
  // the package has no record (`imported` freed) or nothing is registered.
  void* BeginConversion(const std::string& pak, const std::string& name, void* imported);
  void EndConversion(const std::string& pak, const std::string& name);
  // Hands the registered scene to `callback` under BeginConversion's rule.
  bool Convert(const std::string& pak, const std::string& name, void* imported,
               const ImportCallback& callback, AssetStatus* status, void** given);

  std::unique_ptr<CTexture> black_color_, white_color_, black_opacity_, white_transparent_, default_normal_;
  std::unique_ptr<CCubeTexture> black_cube_, white_cube_;
  std::unique_ptr<CTexture> grid_;
  PakRecord global_;
  std::string current_pak_;
  ModelLayout* memory_pack_ = nullptr;
  std::map<std::string, std::unique_ptr<PakRecord>> paks_;
  // Scenes (package, name) a completion is converting, under the processing mutex.
  std::set<std::pair<std::string, std::string>> converting_;
  std::condition_variable converted_;
  CGLExtensionManager* extensions_ = nullptr;
};

}  // namespace gxrender
