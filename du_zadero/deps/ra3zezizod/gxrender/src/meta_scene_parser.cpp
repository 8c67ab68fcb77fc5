// Scene documents: parsing, the game-object list, parent linking, roots,
// dangling objects and sub-emitter links. Component and particle sections
// are read in meta_scene_parser_components.cpp and
// meta_scene_parser_particles.cpp.
#include "gxrender/meta_scene_parser.h"

#include <algorithm>
#include <cinttypes>
#include <set>
#include <stdexcept>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/file_path.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender/particlesystem/particle_system.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/report.h"
#include "gxrender/texture.h"
#include "dz/text_mark.h"
#include "scene_json.h"

namespace gxrender {

using namespace scenejson;

namespace {

// Parses text into root; false with the reason in *message.
bool ParseSceneJson(const char* text, uint64_t length, picojson::value* root, std::string* message) {
  // The limit is tested before any byte is read, and it also keeps the later cast of length to
  // size_t from cutting off high bits where size_t is 32 bits wide.
  if (length > MetaSceneParser::kMaxDocumentBytes) {
    *message = "document larger than 64 MiB";
    return false;
  }
  if (!text) {
    *message = "no document";
    return false;
  }
  // Editors may begin UTF-8 text with a byte-order mark; the package
  // descriptions' reader skips it, so the scene documents beside them do too.
  const size_t mark = dz::Utf8MarkLength(text, static_cast<size_t>(length));
  // Pointer and length must move together, or the parser would run past the end: a three-byte mark
  // in a ten-byte text leaves seven bytes.
  text += mark;
  length -= mark;
  return scenejson::Parse(text, text + length, root, message);
}

// Counts the parents above an object, so an object without a parent has depth 0. The count stops
// one past the limit, which is enough for the caller's comparison and bounds the walk: with a
// limit of 256, an object 1000 levels down gives 257. The object must not be null.
int SceneTreeDepth(const GameObject* o) {
  int depth = 0;
  for (const GameObject* up = o->parent(); up && depth <= MetaSceneParser::kMaxTreeDepth; up = up->parent()) ++depth;
  return depth;
}

}  // namespace

// A null cache is reported but parsing can still go on: shared particle systems, legacy textures,
// cube maps and models are then skipped by tests on cache_.
MetaSceneParser::MetaSceneParser(CCacheResourceManager* cache) : cache_(cache) {
  if (!cache_) GX3D_REPORT("==== de3rido error ==== FATAL, ResourceManager passed to MetaSceneParser is null!");
  InitKeywordTables();
}

MetaSceneParser::~MetaSceneParser() { FreeUnlinked(); }

void MetaSceneParser::InitKeywordTables() {
  // The numbers have gaps (6 and 13 to 15 have no word), so they must stay written out and cannot
  // be taken from the position in the list.
  shape_words_ = {{"sphere", 0},           {"sphereshell", 1},      {"hemisphere", 2},     {"hemisphereshell", 3},
                  {"cone", 4},             {"box", 5},              {"coneshell", 7},      {"conevolume", 8},
                  {"conevolumeshell", 9},  {"circle", 10},          {"circleedge", 11},    {"singlesideedge", 12},
                  {"boxedge", 16}};
  shape_mode_words_ = {{"random", 0}, {"loop", 1}, {"pingpong", 2}, {"burstspread", 3}};
}

std::unique_ptr<MetaSceneReader> MetaSceneParser::Create(CCacheResourceManager* cache) {
  return std::unique_ptr<MetaSceneReader>(new MetaSceneParser(cache));
}

namespace {

bool SideMaterialsFromMemory(CCacheResourceManager* manager, const unsigned char* data, uint32_t size,
                             std::vector<LegacyMaterial*>* out) {
  // A parser of its own keeps folder_ and message_ of a side document apart from those of a parser
  // that is in the middle of a scene.
  MetaSceneParser parser(manager);
  return parser.LoadMaterialsFromBuffer(reinterpret_cast<const char*>(data), size, out);
}

bool SideMaterialsFromFile(CCacheResourceManager* manager, const std::string& directory, const std::string& path,
                           std::vector<LegacyMaterial*>* out) {
  MetaSceneParser parser(manager);
  return parser.LoadMaterialsFromFile(directory, path, out);
}

}  // namespace

// The reader holds pointers to free functions, so it refers to no particular parser and can be
// kept after one is gone.
SideMaterialReader MetaSceneParser::SideReader() {
  SideMaterialReader reader;
  reader.parse_materials = &SideMaterialsFromMemory;
  reader.parse_material_file = &SideMaterialsFromFile;
  return reader;
}

// The caller owns the returned scene. error is written only when something went wrong, so it must
// be given a starting value, and it can be set to -4 even though a scene is returned. Clearing
// folder_ keeps the folder of an earlier file read from being used for this document's resources.
MetaScene* MetaSceneParser::ReadFromMemory(const unsigned char* data, uint64_t size, const std::string& scene_name,
                                           int* error) {
  folder_.clear();
  MetaScene* scene = LoadSceneFromBuffer(reinterpret_cast<const char*>(data), size, error);
  if (scene) scene->name = scene_name;
  return scene;
}

MetaScene* MetaSceneParser::ReadFromFile(const std::string& folder, const std::string& path, int* error) {
  return LoadSceneFromFile(folder, path, error);
}

MetaScene* MetaSceneParser::LoadSceneFromFile(const std::string& folder, const std::string& path, int* result) {
  // Must be set before parsing, since textures and models are looked up with this folder while the
  // scene is being read.
  folder_ = folder;
  int size = 0;
  unsigned char* bytes = ReadFileToBuffer(path.c_str(), &size);
  if (!bytes) {
    GX3D_REPORT("==== de3rido error ==== cannot read scene file: %s", path.c_str());
    if (result) *result = -4;
    return nullptr;
  }
  MetaScene* scene = LoadSceneFromBuffer(reinterpret_cast<const char*>(bytes), static_cast<uint64_t>(size), result);
  // Exceptions derived from std::exception are caught inside LoadSceneFromBuffer, so this line is
  // reached after a failed parse as well.
  free(bytes);
  return scene;
}

MetaScene* MetaSceneParser::LoadSceneFromBuffer(const char* text, uint64_t length, int* result) {
  // Drops what an earlier read left behind, so one parser can read several documents in turn.
  FreeUnlinked();
  message_.clear();
  picojson::value root;
  if (!ParseSceneJson(text, length, &root, &message_)) {
    GX3D_REPORT("==== de3rido error ==== Failed to parse scene file:%s", message_.c_str());
    if (result) *result = -4;
    return nullptr;
  }
  try {
    return ReadScene(root, result);
  } catch (const std::exception& e) {
    // A strict type rule or a limit broke: nothing of the read survives.
    GX3D_REPORT("==== de3rido error ==== Failed to parse scene file:%s", e.what());
    // Particle systems already accepted by the cache belong to it and are not taken back here.
    FreeUnlinked();
    if (result) *result = -4;
    return nullptr;
  }
}

// The lists of plain pointers are emptied before the objects they point to are deleted. scene_
// goes last because HasRoot is needed to tell the scene's roots from objects nobody owns yet.
void MetaSceneParser::FreeUnlinked() {
  sub_emission_queue_.clear();
  lights_.clear();
  light_records_.clear();
  ids_.clear();
  child_table_.clear();
  // Parentless objects that are not roots own everything else not yet in
  // the scene; roots go with the scene.
  for (GameObject* o : objects_) {
    if (o && !o->parent() && !(scene_ && scene_->HasRoot(o))) delete o;
  }
  objects_.clear();
  for (GameObject* o : deferred_) delete o;
  deferred_.clear();
  scene_.reset();
}

// The order of the stages matters. Particle systems come first, since renderers look them up by
// path. Parents are linked once the object list is complete, because children are given as indices
// into it. Roots follow, as AddRoot refuses an object with a parent, and only then can unowned
// objects be told apart and removed.
MetaScene* MetaSceneParser::ReadScene(const picojson::value& rootValue, int* result) {
  const picojson::object& root = rootValue.get<picojson::object>();  // throws for a non-object root
  scene_.reset(new MetaScene());
  Bool(root, "needMipMap", &scene_->need_mipmap);
  if (const picojson::object* asset = Object(root, "asset")) {
    if (const std::string* s = Text(*asset, "generator")) scene_->asset.generator = *s;
    if (const std::string* s = Text(*asset, "exporterVersion")) scene_->asset.exporter_version = *s;
    Number(*asset, "tag", &scene_->asset.tag);
  }
  if (const picojson::object* environment = Object(root, "environment")) ReadEnvironment(*environment);

  sub_emission_queue_.clear();
  if (const picojson::array* systems = Array(root, "particlesystemarray")) {
    for (const picojson::value& element : *systems) {
      const picojson::object& json = element.get<picojson::object>();
      std::unique_ptr<ParticleSystem> system(new ParticleSystem(std::string()));
      ParseParticleSystem(json, *system);
      // Parsing has to come first because the path used as the cache key is read from the system.
      // Once the cache accepts it, the unique_ptr must let go or the system would be freed at the
      // end of this pass.
      if (cache_ && cache_->AddParticleSystem(system->path, system.get())) {
        system.release();
      } else {
        // A path already taken keeps its first system: this one and its
        // queued sub-emission module go.
        ForgetSystem(system.get());
      }
    }
  }

  if (const picojson::array* objects = Array(root, "gameobject")) {
    for (const picojson::value& element : *objects) {
      const picojson::object& json = element.get<picojson::object>();
      std::unique_ptr<GameObject> object(new GameObject(scene_.get()));
      if (ParseGameObject(*object, json)) {
        if (!objects_.empty()) object->root = objects_.front();
        // When two objects carry the same instance id, the later one takes the entry, and
        // sub-emitters naming that id resolve to it.
        ids_[object->objectId] = object.get();
        objects_.push_back(object.release());
      } else {
        GX3D_REPORT("==== de3rido error ==== parse game obj failed: %s", message_.c_str());
        GameObject* failed = object.release();
        // The failed object may already have entries in the child table, the lights and the
        // skinned entities, so these go before it is deleted.
        ForgetSubtree(failed);
        if (failed->IsReady(true)) {
          delete failed;
        } else {
          // An object that is not ready yet is kept until the end of the read and deleted there,
          // or in FreeUnlinked if the read is abandoned.
          deferred_.push_back(failed);
        }
      }
    }
    // Runs after the loop because sockets and instance meshes are recorded object by object during
    // parsing.
    if (!objects_.empty()) {
      objects_.front()->AppendSocketList(scene_->particle_sockets);
      objects_.front()->MergeSocketNames(scene_->instance_meshes);
    }
  }

  LinkParents();
  if (const picojson::object* sceneRecord = Object(root, "scene")) {
    std::vector<double> nodes;
    LeadingNumbers(*sceneRecord, "nodes", &nodes);
    for (double d : nodes) {
      // Saturating keeps a huge number defined: 1e12 becomes 2147483647 and is then turned away by
      // the range test, where a plain cast would be undefined.
      const int32_t index = dz::saturate_f64_to_i32(d);
      if (index < 0 || static_cast<size_t>(index) >= objects_.size()) {
        GX3D_REPORT("==== de3rido error ==== scene node index %d out of range", index);
        continue;
      }
      GameObject* node = objects_[static_cast<size_t>(index)];
      if (!scene_->AddRoot(node)) {
        GX3D_REPORT("==== de3rido error ==== scene node %d has a parent or is already a root", index);
      }
    }
  }
  // Checked once all links exist. Depth 256 passes and 257 throws, which LoadSceneFromBuffer turns
  // into a failed read.
  for (GameObject* o : objects_) {
    if (SceneTreeDepth(o) > kMaxTreeDepth) throw std::runtime_error("scene tree deeper than 256 levels");
  }
  RemoveDanglingObjects();
  for (GameObject* o : deferred_) delete o;
  deferred_.clear();
  // The remaining objects now belong to the scene through its roots. The list has to be emptied
  // before scene_ is released: FreeUnlinked recognises roots through scene_ and would otherwise
  // delete those of a scene already handed out.
  objects_.clear();
  // Comes after the dangling objects are gone, so ids_ leads only to objects that stay.
  LinkSubEmitters();

  // Values are copied into plain records, which do not depend on the light objects once the scene
  // has been handed over. Lights of removed objects have already left lights_.
  for (gxrender::Light* light : lights_) {
    MetaSceneReader::Light record;
    record.type = light->type;
    std::copy(light->color, light->color + 4, record.diffuse);
    record.intensity = light->intensity;
    record.range = light->range;
    record.position[0] = light->position.x;
    record.position[1] = light->position.y;
    record.position[2] = light->position.z;
    record.direction[0] = light->direction.x;
    record.direction[1] = light->direction.y;
    record.direction[2] = light->direction.z;
    light_records_.push_back(record);
  }
  // A message left by a step that did not stop the read still sets -4, while the scene is returned
  // for use.
  if (!message_.empty() && result) *result = -4;
  ids_.clear();
  sub_emission_queue_.clear();
  return scene_.release();
}

void MetaSceneParser::ReadEnvironment(const picojson::object& json) {
  if (const std::string* envmap = Text(json, "envmap")) {
    // The empty name is tested first because SafeName would report it as refused, while an empty
    // entry here simply means no cube map.
    if (!envmap->empty() && SafeName(*envmap)) {
      scene_->environment_cube = cache_ ? cache_->LoadCubeTexture(*envmap, folder_, false) : nullptr;
      if (!scene_->environment_cube) GX3D_REPORT("==== de3rido error ==== load texture failed: %s", envmap->c_str());
    }
  }
  Int(json, "ambientMode", &scene_->ambient_mode);
  // Absent: 0 (the distance never borrows the ambient mode).
  Float(json, "shadowDistance", &scene_->shadow_distance);
  static const char* const kHarmonics[7] = {"unity_SHAr", "unity_SHAg", "unity_SHAb", "unity_SHBr",
                                            "unity_SHBg", "unity_SHBb", "unity_SHC"};
  for (int i = 0; i < 7; ++i) FloatsN(json, kHarmonics[i], scene_->sh[i], 4);
  FloatsN(json, "lightShadowData", scene_->light_shadow_data, 4);
}

// An object's own parent index outranks the list that names it: if object 0 lists child 2 but
// object 2 gives parent 1, it is linked under 1. Only objects named in some children list are
// linked; a parent index alone has no effect.
void MetaSceneParser::LinkParents() {
  const int64_t count = static_cast<int64_t>(objects_.size());
  for (auto& entry : child_table_) {
    GameObject* listed = entry.first;
    for (int64_t i : entry.second) {
      if (i < 0 || i >= count) {
        GX3D_REPORT("==== de3rido error ==== child index %" PRId64 " of %s out of range", i, listed->name.c_str());
        continue;
      }
      GameObject* child = objects_[static_cast<size_t>(i)];
      GameObject* parent = listed;
      if (child->parentIndex >= 0) {
        if (child->parentIndex < count) {
          parent = objects_[static_cast<size_t>(child->parentIndex)];
        } else {
          GX3D_REPORT("==== de3rido error ==== parent index %d of %s out of range", child->parentIndex,
                      child->name.c_str());
          // An index past the end is reported and reset, and the object then goes under the one
          // that listed it.
          child->parentIndex = -1;
        }
      }
      // Refuses (and reports) a link that would close a cycle.
      child->SetParent(parent);
    }
  }
  child_table_.clear();
}

void MetaSceneParser::RemoveDanglingObjects() {
  // Candidates are gathered before anything is deleted. Deleting an object takes its subtree
  // along, and members of that subtree are in objects_ too, so asking them for a parent afterwards
  // would read freed memory.
  std::vector<GameObject*> dangling;
  for (GameObject* o : objects_) {
    if (o && !o->parent() && !scene_->HasRoot(o)) dangling.push_back(o);
  }
  for (GameObject* o : dangling) {
    GX3D_REPORT("==== de3rido error ==== delete dangling gameobje: %p, %s", static_cast<void*>(o), o->name.c_str());
    ForgetSubtree(o);
    delete o;
  }
}

// Turns the instance ids stored in sub-emitters into renderer pointers. An id with no object is
// passed over quietly; an object without a particle renderer is reported, and the pointer is left
// as it was.
void MetaSceneParser::LinkSubEmitters() {
  for (auto& entry : sub_emission_queue_) {
    for (ParticleSubEmitter& sub : entry.second->subEmitters) {
      auto found = ids_.find(sub.instanceId);
      if (found == ids_.end()) continue;
      if (ParticleSystemRenderer* renderer = found->second->particleRenderer()) {
        renderer->SetSubEmitterType(sub.type);
        sub.renderer = renderer;
      } else {
        GX3D_REPORT("==== de3rido error ==== no ParticleSystemRenderer component in GameObject: %s",
                    found->second->name.c_str());
      }
    }
  }
}

// The queue holds plain pointers that LinkSubEmitters follows later, so this has to run before the
// system is freed. The system is only compared here, not read.
void MetaSceneParser::ForgetSystem(ParticleSystem* system) {
  sub_emission_queue_.erase(std::remove_if(sub_emission_queue_.begin(), sub_emission_queue_.end(),
                                           [system](const std::pair<ParticleSystem*, ParticleSubEmissionModule*>& e) {
                                             return e.first == system;
                                           }),
                            sub_emission_queue_.end());
}

// Removes references to an object and its descendants from the parser's tables. Call it before
// deleting the object, since it still reads the owners of lights and renderers.
void MetaSceneParser::ForgetSubtree(GameObject* object) {
  const std::vector<GameObject*> subtree = object->CollectSubtree(true);
  const std::set<const GameObject*> gone(subtree.begin(), subtree.end());
  for (auto it = ids_.begin(); it != ids_.end();) {
    // erase hands back the next valid iterator; advancing an erased one would be undefined.
    it = gone.count(it->second) ? ids_.erase(it) : std::next(it);
  }
  lights_.erase(std::remove_if(lights_.begin(), lights_.end(),
                               [&gone](const gxrender::Light* l) { return gone.count(l->owner()) != 0; }),
                lights_.end());
  child_table_.erase(std::remove_if(child_table_.begin(), child_table_.end(),
                                    [&gone](const std::pair<GameObject*, std::vector<int64_t>>& e) {
                                      return gone.count(e.first) != 0;
                                    }),
                     child_table_.end());
  // A shared skinned entity outlives the renderer that created it.
  if (scene_) {
    for (auto& entry : scene_->animated_entities) {
      SkinnedMeshRenderer* owner = entry.second->skinnedRenderer;
      // With the pointer cleared, UpdateParticleSockets falls back to owner id 0 for this entity.
      if (owner && gone.count(owner->owner())) entry.second->skinnedRenderer = nullptr;
    }
  }
  for (GameObject* o : subtree) {
    ParticleSystemRenderer* r = o->particleRenderer();
    // Only a system the renderer owns dies with it; registered ones stay.
    if (r && r->system() && !r->shared()) ForgetSystem(r->system());
  }
  for (GameObject*& o : objects_) {
    if (!o) continue;
    if (gone.count(o)) {
      // The slot is emptied rather than erased, so the loop and the positions of the other objects
      // are undisturbed.
      o = nullptr;
    } else if (gone.count(o->root)) {
      o->root = nullptr;
    }
  }
}

// Accepts a relative name in which no part between slashes or backslashes is exactly "..".
// "a/../b" and "/a" are refused, while "a..b" and "..." pass because the dots are not a part of
// their own. An empty name is refused too, and refusals are reported.
bool MetaSceneParser::SafeName(const std::string& name) {
  bool safe = !name.empty() && name[0] != '/' && name[0] != '\\';
  size_t start = 0;
  // start may equal the length, so a name ending in a slash gets one last, empty part before the
  // loop stops.
  while (safe && start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) safe = false;
    start = end + 1;
  }
  if (!safe) GX3D_REPORT("==== de3rido error ==== refused resource name: %s", name.c_str());
  return safe;
}

// ---- side documents ----

bool MetaSceneParser::LoadMaterialsFromFile(const std::string& folder, const std::string& path,
                                            std::vector<LegacyMaterial*>* out) {
  // Textures named by the materials are looked up with this folder while the buffer is parsed.
  folder_ = folder;
  int size = 0;
  unsigned char* bytes = ReadFileToBuffer(path.c_str(), &size);
  if (!bytes) return false;
  const bool ok = LoadMaterialsFromBuffer(reinterpret_cast<const char*>(bytes), static_cast<uint64_t>(size), out);
  free(bytes);
  return ok;
}

bool MetaSceneParser::LoadMaterialsFromBuffer(const char* text, uint64_t length, std::vector<LegacyMaterial*>* out) {
  message_.clear();
  picojson::value root;
  if (!out || !ParseSceneJson(text, length, &root, &message_)) return false;
  // Materials are held here until the whole array has been read, so if a later element throws, the
  // earlier ones are freed and out is unchanged.
  std::vector<std::unique_ptr<LegacyMaterial>> read;
  try {
    const picojson::object& json = root.get<picojson::object>();
    if (const picojson::array* materials = Array(json, "materials")) {
      for (const picojson::value& element : *materials) {
        std::unique_ptr<LegacyMaterial> material(new LegacyMaterial());
        ParseLegacyMaterial(element.get<picojson::object>(), *material);
        read.push_back(std::move(material));
      }
    }
  } catch (const std::exception& e) {
    GX3D_REPORT("==== de3rido error ==== Failed to parse scene file:%s", e.what());
    return false;
  }
  // out is added to, not cleared, and its new entries belong to the caller.
  for (auto& material : read) out->push_back(material.release());
  return message_.empty();
}

}  // namespace gxrender
