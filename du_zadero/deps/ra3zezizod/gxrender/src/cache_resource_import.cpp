// Model imports (cached per package or not, now or on the loader threads)
// and the scene-document entries of the resource cache.
#include <assimp/BaseImporter.h>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dz/text_mark.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/file_path.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/meta_scene_parser.h"
#include "gxrender/report.h"
#include "gltf_document_check.h"

namespace gxrender {

namespace {
std::atomic<MetaSceneReaderFactory> g_reader_factory{nullptr};
std::atomic<SceneModelLoader> g_model_loader{nullptr};

// The models a scene document names, when no other loader was installed:
// from the nested memory pack, else from the file. Without it every mesh
// renderer of a loaded document stayed empty and drew nothing.
std::shared_ptr<CAssimpMesh> DefaultSceneDocumentModel(CCacheResourceManager* cache, const ModelLayout* layout,
                                                       const std::string& path) {
  if (layout != nullptr) {
    ModelLayout copy = *layout;
    return CreateAssimpMeshFromMemory(cache, path, copy, false, true);
  }
  return CreateAssimpMeshFromFile(cache, path, false, false);
}

void* ImportScene(const void* data, int size, uint32_t flags, const PackFileSource* files) {
  return size < 0 ? nullptr : ImportSceneFromMemory(data, static_cast<size_t>(size), flags, files);
}

// The files a model in memory refers to (an OBJ's ".mtl", a glTF's buffers)
// come from the package it came from, never from the disk: a name the
// package does not hold opens nothing.
class PackIOSystem : public Assimp::IOSystem {
 public:
  explicit PackIOSystem(const PackFileSource& source) : source_(source) {}
  bool Exists(const char* name) const override { return Find(name) != nullptr; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* name, const char* mode) override {
    const PackFile* file = mode && mode[0] == 'r' ? Find(name) : nullptr;
    if (!file || !file->data) return nullptr;
    return new Assimp::MemoryIOStream(file->data, static_cast<size_t>(file->size), false);
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }

 private:
  // The name as given, then relative to the model's folder in the package.
  const PackFile* Find(const char* name) const {
    if (!name) return nullptr;
    std::string key(name);
    for (char& c : key) c = c == '\\' ? '/' : c;
    while (key.compare(0, 2, "./") == 0) key.erase(0, 2);
    auto it = source_.files.find(key);
    if (it == source_.files.end() && !source_.folder.empty())
      it = source_.files.find(source_.folder + "/" + key);
    return it == source_.files.end() ? nullptr : &it->second;
  }
  const PackFileSource& source_;
};

// Effect packages carry FBX, glTF (text or binary) and OBJ models. Model bytes
// come without a format hint, so every reader the importer holds inspects
// them; the others are dropped, since several of their text parsers read past
// the end of a malformed buffer.
void KeepPackageModelReaders(Assimp::Importer& importer) {
  static const char* const kCarried[] = {"fbx", "gltf", "glb", "obj"};
  for (size_t i = importer.GetImporterCount(); i-- > 0;) {
    Assimp::BaseImporter* reader = importer.GetImporter(i);
    if (reader == nullptr) continue;
    std::set<std::string> extensions;
    reader->GetExtensionList(extensions);
    bool carried = false;
    for (const char* extension : kCarried) carried = carried || extensions.count(extension) != 0;
    if (carried) continue;
    // Unregistering hands the reader back to its caller.
    importer.UnregisterLoader(reader);
    delete reader;
  }
}

// Whether text opens as an OBJ file does: past blank lines and comments, a
// statement keyword and a blank. Without a hint the importer looks for OBJ
// keywords only in the first 200 bytes and only followed by a space, so an
// OBJ model written with tabs, or opening with a longer comment, found no
// reader. No other format packages carry opens so (an ASCII FBX with ";" or
// a key and ":", glTF with "{" or its magic).
bool OpensAsObj(const char* text, size_t size) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 0;
  for (;;) {
    while (i < size && blank(text[i])) ++i;
    if (i >= size || text[i] != '#') break;
    while (i < size && text[i] != '\n') ++i;
  }
  size_t end = i;
  while (end < size && !blank(text[end])) ++end;
  if (end >= size || (text[end] != ' ' && text[end] != '\t')) return false;
  static const char* const kKeywords[] = {"v", "vt", "vn", "vp", "f", "l", "p", "o", "g", "s", "usemtl", "mtllib"};
  for (const char* keyword : kKeywords)
    if (end - i == std::strlen(keyword) && std::memcmp(text + i, keyword, end - i) == 0) return true;
  return false;
}

// What a queued import keeps alive until it has run or been dropped.
struct ImportOwner {
  std::shared_ptr<void> buffer;
  std::shared_ptr<AssetStatus> asset;
};
}  // namespace

aiScene* ImportSceneFromMemory(const void* data, size_t size, uint32_t flags,
                               const PackFileSource* files) {
  // A text model behind a byte order mark: everything below sees the text.
  const size_t mark = dz::Utf8MarkLength(data, size);
  data = static_cast<const char*>(data) + mark;
  size -= mark;
  std::vector<char> terminated;
  const void* bytes = data;
  size_t length = size;
  if (data != nullptr && size > 0) {
    terminated.assign(size + 1, 0);
    std::memcpy(terminated.data(), data, size);
    bytes = terminated.data();
    length = terminated.size();
  }
  Assimp::Importer importer;
  // The importer aborts the process on a flag set it refuses. Both normal
  // generators together (the smooth-normals preset asks for both) keep the
  // smooth one; any other refused set imports nothing.
  if ((flags & aiProcess_GenNormals) != 0 && (flags & aiProcess_GenSmoothNormals) != 0)
    flags &= ~static_cast<uint32_t>(aiProcess_GenNormals);
  // A mesh whose file has no normals would keep zero normals, which every
  // lit program draws black: it gets smooth ones. The generator leaves the
  // normals of the other meshes alone, and runs before vertices are joined.
  if ((flags & (aiProcess_GenNormals | aiProcess_GenSmoothNormals)) == 0)
    flags |= static_cast<uint32_t>(aiProcess_GenSmoothNormals);
  if (!importer.ValidateFlags(flags)) {
    GX3D_REPORT("==== de3rido error ==== assimp import flags refused: 0x%x", static_cast<unsigned>(flags));
    return nullptr;
  }
  if (const char* fault = GltfDocumentFault(data, size)) {
    GX3D_REPORT("==== de3rido error ==== assimp parse scene failed: %s", fault);
    return nullptr;
  }
  KeepPackageModelReaders(importer);
  if (files) importer.SetIOHandler(new PackIOSystem(*files));
  // Without a hint the glTF reader takes the bytes for JSON text, so a binary
  // glTF document (which starts with its magic) is named as one; OBJ text is
  // named as such too (see OpensAsObj).
  const bool binaryGltf = data != nullptr && size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const char* hint = binaryGltf                                                        ? "glb"
                     : data != nullptr && OpensAsObj(static_cast<const char*>(data), size) ? "obj"
                                                                                         : "";
  // Read first, then post-processed after the structure check: the steps
  // assume a sound scene, and the invalid-data step aborts the process on an
  // animation channel without keys (one whose node the scene does not reach,
  // so the reader's fill-in from the node left it empty). Checked within
  // the read, the structure would be checked before that fill-in, which
  // refuses channels the reader completes.
  if (importer.ReadFileFromMemory(bytes, length, 0, hint) != nullptr)
    importer.ApplyPostProcessing(flags | aiProcess_ValidateDataStructure);
  const char* error = importer.GetErrorString();
  if (error && *error) GX3D_REPORT("==== de3rido error ==== assimp parse scene failed: %s", error);
  aiScene* scene = importer.GetOrphanedScene();
  if (scene) RunImportedScenePasses(scene);
  return scene;
}

void SetMetaSceneReaderFactory(MetaSceneReaderFactory factory) { g_reader_factory.store(factory); }
void SetSceneModelLoader(SceneModelLoader loader) { g_model_loader.store(loader); }

void* CCacheResourceManager::FindScene(const std::string& pak, const std::string& name) {
  std::lock_guard<std::mutex> lock(processing_mutex());
  PakRecord* record = pak.empty() ? &global_ : nullptr;
  if (!record) {
    auto it = paks_.find(pak);
    if (it != paks_.end()) record = it->second.get();
  }
  if (!record) return nullptr;
  auto it = record->scenes.find(name);
  return it == record->scenes.end() ? nullptr : it->second.get();
}

bool CCacheResourceManager::AddScene(const std::string& pak, const std::string& name, void* scene) {
  if (!scene) return false;
  std::lock_guard<std::mutex> lock(processing_mutex());
  PakRecord* record = pak.empty() ? &global_ : nullptr;
  if (!record) {
    auto it = paks_.find(pak);
    if (it != paks_.end()) record = it->second.get();
  }
  if (!record || record->scenes.count(name)) return false;
  record->scenes[name].reset(static_cast<aiScene*>(scene));
  return true;
}

void* CCacheResourceManager::LoadAssimpMeshFromMemoryNoCached(const void* data, int size, const std::string& name,
                                                              bool pre_transform, bool /*unused*/,
                                                              ImportCallback callback, AssetStatus* status) {
  // The package being read (none for bare bytes) serves the model's side files.
  auto files = std::make_shared<PackFileSource>();
  if (memory_pack_) files->files = memory_pack_->files;
  files->folder = GetDirectory(name);
  return ImportFromMemory(data, size, name, pre_transform, std::move(callback), status, nullptr,
                          std::move(files));
}

void* CCacheResourceManager::ImportFromMemory(const void* data, int size, const std::string& name,
                                              bool pre_transform, ImportCallback callback, AssetStatus* status,
                                              std::shared_ptr<void> buffer,
                                              std::shared_ptr<const PackFileSource> files) {
  const uint32_t flags = import_flags_override != 0 ? import_flags_override
                         : pre_transform            ? SceneImportFlags::kPreTransformed
                                                    : SceneImportFlags::kStandard;
  if (status) status->package = current_pak_;
  if (!data || size <= 0 || !status) return nullptr;
  auto work = [flags, files](void* source, int source_size) {
    return ImportScene(source, source_size, flags, files.get());
  };
  if (async_loading && status->allowAsync) {
    auto owner = std::make_shared<ImportOwner>();
    owner->buffer = std::move(buffer);
    owner->asset = status->weak_from_this().lock();
    Enqueue(status->package, name, const_cast<void*>(data), size, work, std::move(callback), status, owner);
    return nullptr;
  }
  status->name = name;
  void* scene = work(const_cast<void*>(data), size);
  return callback(scene, status) ? scene : nullptr;
}

void* CCacheResourceManager::LoadAssimpMeshNoCached(const std::string& path, bool pre_transform, bool /*unused*/,
                                                    ImportCallback callback, AssetStatus* status) {
  int size = 0;
  unsigned char* bytes = ReadFileToBuffer(path.c_str(), &size);
  if (!bytes) {
    GX3D_REPORT("==== de3rido error ==== load file %s failed", path.c_str());
    return nullptr;
  }
  std::shared_ptr<void> buffer(bytes, std::free);
  return ImportFromMemory(bytes, size, path, pre_transform, std::move(callback), status, std::move(buffer));
}

void* CCacheResourceManager::BeginConversion(const std::string& pak, const std::string& name,
                                             void* imported) {
  aiScene* scene = static_cast<aiScene*>(imported);
  std::unique_lock<std::mutex> lock(processing_mutex());
  const auto key = std::make_pair(pak, name);
  converted_.wait(lock, [&] { return converting_.count(key) == 0; });
  PakRecord* record = pak.empty() ? &global_ : nullptr;
  if (!record) {
    auto it = paks_.find(pak);
    if (it != paks_.end()) record = it->second.get();
  }
  if (!record) {
    // The package was released meanwhile: nobody would own the scene.
    delete scene;
    return nullptr;
  }
  void* given = nullptr;
  auto taken = record->scenes.find(name);
  if (taken != record->scenes.end()) {
    delete scene;
    given = taken->second.get();
  } else if (scene) {
    record->scenes[name].reset(scene);
    given = scene;
  }
  if (given) converting_.insert(key);
  return given;
}

void CCacheResourceManager::EndConversion(const std::string& pak, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(processing_mutex());
    converting_.erase(std::make_pair(pak, name));
  }
  converted_.notify_all();
}

bool CCacheResourceManager::Convert(const std::string& pak, const std::string& name, void* imported,
                                    const ImportCallback& callback, AssetStatus* status,
                                    void** given) {
  *given = BeginConversion(pak, name, imported);
  if (!*given) return false;
  struct Done {
    CCacheResourceManager* cache;
    const std::string& pak;
    const std::string& name;
    ~Done() { cache->EndConversion(pak, name); }
  } done{this, pak, name};
  return callback(*given, status);
}

ImportCallback CCacheResourceManager::RegisteringCallback(const std::string& name, ImportCallback callback,
                                                          std::shared_ptr<void*> handed) {
  const std::string pak = current_pak_;
  return [this, pak, name, callback, handed](void* imported, AssetStatus* status) {
    if (!imported) {
      *handed = nullptr;
      return callback(nullptr, status);
    }
    void* given = nullptr;
    const bool converted = Convert(pak, name, imported, callback, status, &given);
    *handed = given;
    // A package released meanwhile still hears of the failed load.
    return given ? converted : callback(nullptr, status);
  };
}

void* CCacheResourceManager::LoadAssimpMesh(const std::string& path, bool pre_transform, bool unused,
                                            ImportCallback callback, AssetStatus* status) {
  void* cached = nullptr;
  Convert(current_pak_, path, nullptr, callback, status, &cached);
  if (cached) return cached;
  auto handed = std::make_shared<void*>(nullptr);
  void* result = LoadAssimpMeshNoCached(path, pre_transform, unused, RegisteringCallback(path, std::move(callback), handed),
                                        status);
  return result ? *handed : nullptr;
}

void* CCacheResourceManager::LoadAssimpMeshFromMemory(const void* data, int size, const std::string& name,
                                                      bool pre_transform, bool unused, ImportCallback callback,
                                                      AssetStatus* status) {
  void* cached = nullptr;
  Convert(current_pak_, name, nullptr, callback, status, &cached);
  if (cached) return cached;
  auto handed = std::make_shared<void*>(nullptr);
  void* result = LoadAssimpMeshFromMemoryNoCached(data, size, name, pre_transform, unused,
                                                  RegisteringCallback(name, std::move(callback), handed), status);
  return result ? *handed : nullptr;
}

std::shared_ptr<CAssimpMesh> CCacheResourceManager::LoadSceneModel(MetaScene* /*scene*/, const std::string& name,
                                                                   const std::string& folder) {
  SceneModelLoader loader = g_model_loader.load();
  if (!loader) loader = &DefaultSceneDocumentModel;
  if (memory_pack_) {
    auto file = memory_pack_->files.find(name);
    if (file == memory_pack_->files.end()) {
      // The node would draw nothing and say nothing.
      GX3D_REPORT("==== de3rido error ==== model %s named by the scene is not in its package.", name.c_str());
      return nullptr;
    }
    ModelLayout nested;
    nested.modelData = file->second.data;
    nested.modelSize = file->second.size;
    nested.images = memory_pack_->images;
    nested.files = memory_pack_->files;
    ModelLayout* outer = memory_pack_;
    memory_pack_ = &nested;
    std::shared_ptr<CAssimpMesh> mesh = loader ? loader(this, &nested, name) : nullptr;
    memory_pack_ = outer;
    return mesh;
  }
  const std::string path = folder.empty() ? name : folder + "/" + name;
  return loader ? loader(this, nullptr, path) : nullptr;
}

MetaScene* CCacheResourceManager::LoadMetaScene(ModelLayout* pack, const std::string& path,
                                                const std::string& scene_name, LightRecord lights[kLightTableSize],
                                                int* directional_count, int* point_count, int* error,
                                                bool main_scene) {
  MetaSceneReaderFactory factory = g_reader_factory.load();
  // Without a replacement installed, the engine's own document reader.
  if (!factory) factory = &MetaSceneParser::Create;
  std::unique_ptr<MetaSceneReader> reader = factory(this);
  reader->SetRenderCapabilityMask(render_capability_mask);
  MetaScene* scene = nullptr;
  if (pack) {
    memory_pack_ = pack;
    if (pack->modelData) scene = reader->ReadFromMemory(pack->modelData, pack->modelSize, scene_name, error);
    memory_pack_ = nullptr;
  } else {
    scene = reader->ReadFromFile(GetDirectory(path), path, error);
  }
  if (!scene) return nullptr;
  scene->self_update = main_scene;
  scene->render_order = main_scene ? 0 : 50;
  if (!main_scene || !lights) return scene;
  for (int i = 0; i < kLightTableSize; ++i) {
    LightRecord& r = lights[i];
    r.type = 0;
    for (int k = 0; k < 3; ++k) r.position[k] = r.direction[k] = 0.0f;
    r.intensity = 1.0f;
    for (float& v : r.diffuse) v = 0.0f;
  }
  int directional = 0, point = 0;
  const std::vector<MetaSceneReader::Light>& found = reader->lights();
  for (size_t i = 0; i < found.size() && i < 3; ++i) {
    const MetaSceneReader::Light& l = found[i];
    LightRecord& r = lights[i];
    r.type = l.type;
    for (int k = 0; k < 3; ++k) {
      r.position[k] = l.position[k];
      r.direction[k] = l.direction[k];
    }
    r.intensity = l.intensity;
    for (int k = 0; k < 4; ++k) r.diffuse[k] = l.diffuse[k];
    if (l.type == 2) r.range = l.range;
    directional += l.type == 1;
    point += l.type == 2;
  }
  if (found.empty()) {
    LightRecord& r = lights[0];
    r.position[2] = 100.0f;
    r.diffuse[0] = r.diffuse[1] = r.diffuse[2] = 0.8f;
    r.diffuse[3] = 1.0f;
    for (float& v : r.specular) v = 0.5f;
  }
  if (directional_count) *directional_count = directional;
  if (point_count) *point_count = point;
  return scene;
}

}  // namespace gxrender
