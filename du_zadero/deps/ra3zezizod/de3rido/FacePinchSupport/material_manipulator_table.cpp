// The pinch support's table of material manipulators and the makeup entry
// points that reach it.
#include "FacePinchSupport/face_pinch_support.h"
#include "FacePinchSupport/material_manipulator.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/base_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/game_object.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/meta_scene.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "gxrender/string_util.h"

using de3rido::MaterialManipulator;
using gxrender::MeshRenderer;

// Constructor and destructor are defined here because destroying the unique_ptr table needs the
// complete MaterialManipulator, which the support's header only declares.
FacePinchSupport::FacePinchSupport() = default;
FacePinchSupport::~FacePinchSupport() = default;

namespace {

// The skinned renderer is preferred when a node has both kinds.
MeshRenderer* NodeRenderer(gxrender::GameObject* node) {
  if (node == nullptr) return nullptr;
  return node->skinnedRenderer() ? node->skinnedRenderer() : node->meshRenderer();
}

MeshRenderer* ManipulatedRenderer(gxrender::MetaScene* scene, const std::string& object) {
  return NodeRenderer(scene ? scene->FindGameObject(object) : nullptr);
}

// Returns a shared pointer, so the model stays alive while the caller holds it, even if the
// renderer goes away.
std::shared_ptr<gxrender::CAssimpMesh> RendererMeshAsset(MeshRenderer* renderer) {
  gxrender::CMeshEntity* entity = renderer ? renderer->GetMeshEntity() : nullptr;
  return entity ? entity->mesh() : nullptr;
}

std::unique_ptr<MaterialManipulator> MakeManipulator(FacePinchSupport* support, gxrender::LegacyMaterial* legacy,
                                                     gxrender::StandardMaterialDef* standard,
                                                     gxrender::ToonMaterialDef* toon, gxrender::BaseMaterial* base) {
  // Without an extension probe the anisotropy is passed on as 0.
  const float anisotropy = support->extensions ? support->extensions->GetMaxAnisotropy() : 0.0f;
  // The first kind present in the order legacy, standard, toon, object.
  std::unique_ptr<MaterialManipulator> made;
  if (legacy) made = std::make_unique<MaterialManipulator>(anisotropy, legacy, nullptr, nullptr, nullptr);
  else if (standard) made = std::make_unique<MaterialManipulator>(anisotropy, nullptr, standard, nullptr, nullptr);
  else if (toon) made = std::make_unique<MaterialManipulator>(anisotropy, nullptr, nullptr, toon, nullptr);
  else made = std::make_unique<MaterialManipulator>(anisotropy, nullptr, nullptr, nullptr, base);
  // Material objects are shared by every instance, and a by-node fetch can
  // reach a material an object fetch already manipulates.
  for (const auto& entry : support->manipulators) {
    // The null test is needed because the fetch functions insert their empty slot into this same
    // table before calling here. The first match is enough: manipulators of one material that
    // exist together have all adopted the same saved textures. The comparison is by address, so an
    // instance's own record copy does not match another instance's.
    if (entry.second && entry.second->material() == made->material()) {
      made->AdoptSavedTextures(*entry.second);
      break;
    }
  }
  return made;
}

// The instance's record, else a copy of the shared one stored for it.
template <typename Record>
Record* InstanceCopy(std::map<int, std::unique_ptr<Record>>& table, int instance) {
  // Key -1 holds the shared record. Copying it on first use lets one instance change colours and
  // textures without altering the others. The copy lives in the renderer's table and remains there
  // after the manipulator is released. Asking for instance -1 finds the shared record itself, so
  // changes then reach instances copied later.
  auto own = table.find(instance);
  if (own != table.end()) return own->second.get();
  auto shared = table.find(-1);
  if (shared == table.end() || !shared->second) return nullptr;
  auto copy = std::make_unique<Record>(*shared->second);
  Record* made = copy.get();
  table[instance] = std::move(copy);
  return made;
}

bool KeyStartsWith(const std::string& key, const std::string& prefix) { return key.compare(0, prefix.size(), prefix) == 0; }

std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// Looks up through the fetch, so a manipulator is made when the table has none yet. Null therefore
// means that the scene has no such object, the object has no renderer, or no material was found
// for the instance.
MaterialManipulator* ExistingManipulator(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance,
                                         const char* object, const char* scene_name) {
  MaterialManipulator* m =
      de3rido::FetchMaterialManipulator(support, scene, TextOrEmpty(object), TextOrEmpty(scene_name), instance);
  if (m == nullptr) GX3D_REPORT("==== de3rido error ==== MaterialManipulator not found.");
  return m;
}

}  // namespace

namespace de3rido {

// The returned pointer belongs to the support's table and is valid until that entry is released;
// callers must not delete it. Once an entry exists it is returned as it stands, without comparing
// its material with the one just looked up.
MaterialManipulator* FetchMaterialManipulator(FacePinchSupport* support, gxrender::MetaScene* scene,
                                              const std::string& object, const std::string& scene_name,
                                              int32_t instance) {
  MeshRenderer* renderer = support ? ManipulatedRenderer(scene, object) : nullptr;
  if (renderer == nullptr) return nullptr;
  // The three record kinds are all looked up, and copied where a shared record exists, before the
  // choice between them is made. An instance can thus gain copies of kinds its manipulator does
  // not use.
  gxrender::LegacyMaterial* legacy = InstanceCopy(renderer->mLegacyMaterials, instance);
  gxrender::StandardMaterialDef* standard = InstanceCopy(renderer->mLegacyStandardMaterials, instance);
  gxrender::ToonMaterialDef* toon = InstanceCopy(renderer->mLegacyToonMaterials, instance);
  gxrender::BaseMaterial* base = renderer->GetStandardMaterial(instance);
  if (!legacy && !standard && !toon && !base) return nullptr;
  // Scene "room", object "hat" and instance 3 give "room?hat?3". ReleaseMaterialManipulators
  // builds the same text, so the two formats must change together.
  const std::string key = scene_name + "?" + object + "?" + gxrender::IntToString(instance);
  auto& slot = support->manipulators[key];
  if (!slot) {
    slot = MakeManipulator(support, legacy, standard, toon, base);
    // Release by scene compares this pointer and not the key, so it also covers entries made by
    // node, whose keys follow another pattern.
    slot->scene = scene;
  }
  return slot.get();
}

// Node 12 under the name "face" is stored as "face?12", with 12 also serving as the instance in
// the renderer's lookups. The same material may be reached by an object fetch under another key;
// each entry then has its own makeups and layers, but both start from the same saved textures.
MaterialManipulator* FetchMaterialManipulatorByNode(FacePinchSupport* support, gxrender::MetaScene* scene,
                                                    uint32_t node, const std::string& name) {
  MeshRenderer* renderer = support && scene ? NodeRenderer(scene->FindGameObjectById(int32_t(node))) : nullptr;
  if (renderer == nullptr) return nullptr;
  const int instance = int(node);
  gxrender::LegacyMaterial* legacy = renderer->GetLegacyMaterial(instance);
  gxrender::StandardMaterialDef* standard = renderer->GetLegacyStandardMaterial(instance);
  gxrender::ToonMaterialDef* toon = renderer->GetToonMaterial(instance);
  gxrender::BaseMaterial* base = renderer->GetStandardMaterial(instance);
  if (!legacy && !standard && !toon && !base) return nullptr;
  auto& slot = support->manipulators[name + "?" + gxrender::UIntToString(node)];
  if (!slot) {
    slot = MakeManipulator(support, legacy, standard, toon, base);
    slot->scene = scene;
  }
  return slot.get();
}

std::shared_ptr<gxrender::CAssimpMesh> GetNodeMeshAsset(gxrender::MetaScene* scene, uint32_t node) {
  return RendererMeshAsset(NodeRenderer(scene ? scene->FindGameObjectById(int32_t(node)) : nullptr));
}

std::shared_ptr<gxrender::CAssimpMesh> GetObjectMeshAsset(gxrender::MetaScene* scene, const std::string& object) {
  return RendererMeshAsset(ManipulatedRenderer(scene, object));
}

// The word "release_all" is tested first and overrides object and instance. Erasing an entry
// destroys its manipulator, which writes the saved textures back, so this has to run while the
// materials still exist. Pointers fetched earlier for the erased entries become invalid.
void ReleaseMaterialManipulators(FacePinchSupport* support, const std::string& object, const std::string& scene_name,
                                 int32_t instance) {
  if (support == nullptr) return;
  auto& table = support->manipulators;
  if (scene_name == "release_all") {
    table.clear();
    return;
  }
  // The closing "?" keeps scene "room" from also matching keys of "room2". With object "*" the
  // prefix ends here, so by-node keys such as "room?12" match too if their name equals the scene
  // name.
  std::string prefix = scene_name + "?";
  if (object != "*") {
    prefix += object + "?";
    // A single instance; -1 stands for every instance of the object.
    if (instance >= 0) {
      // One instance is erased by its exact key. A prefix test would take "room?hat?12" along with
      // "room?hat?1".
      table.erase(prefix + gxrender::UIntToString(uint32_t(instance)));
      return;
    }
  }
  // Erasing invalidates the current iterator, so the loop goes on from the one that erase returns.
  for (auto it = table.begin(); it != table.end();) it = KeyStartsWith(it->first, prefix) ? table.erase(it) : std::next(it);
}

// Call this before the scene's materials are destroyed, because the destructors write to them. The
// entries are read without a null test, which holds because both fetch functions fill a new slot
// before they return.
void ReleaseSceneManipulators(FacePinchSupport* support, const gxrender::MetaScene* scene) {
  if (support == nullptr) return;
  auto& table = support->manipulators;
  for (auto it = table.begin(); it != table.end();) it = it->second->scene == scene ? table.erase(it) : std::next(it);
}

}  // namespace de3rido

int gx_add_makeup(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance, const char* object,
                  const char* scene_name, const gx_makeup_t* makeup) {
  if (support == nullptr || scene == nullptr || makeup == nullptr) return -1;
  MaterialManipulator* m =
      de3rido::FetchMaterialManipulator(support, scene, TextOrEmpty(object), TextOrEmpty(scene_name), instance);
  if (m == nullptr) {
    GX3D_REPORT("==== de3rido error ==== FetchMaterialManipulator failed, obj name: %s, metascene: %s",
                TextOrEmpty(object).c_str(), TextOrEmpty(scene_name).c_str());
    return -1;
  }
  // On success the result is the new makeup's id, counted separately for each manipulator, so it
  // means something only together with the same scene name, object and instance.
  return m->AddMakeup(*makeup, true);
}

int gx_set_makeup_color(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance, const char* object,
                        const char* scene_name, const float color255[4], int32_t makeup_id) {
  if (support == nullptr || scene == nullptr || color255 == nullptr) return -1;
  MaterialManipulator* m = ExistingManipulator(support, scene, instance, object, scene_name);
  return m ? m->SetMakeupColor(makeup_id, color255, true) : -1;
}

int gx_remove_makeup(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance, const char* object,
                     const char* scene_name, int32_t makeup_id) {
  if (support == nullptr || scene == nullptr) return -1;
  MaterialManipulator* m = ExistingManipulator(support, scene, instance, object, scene_name);
  if (m == nullptr) return -1;
  const int result = m->RemoveMakeup(makeup_id, true);
  // An idle manipulator has nothing left to draw, and releasing it puts the saved textures back.
  // This also drops one that the lookup above has just made, even when the id was not found. After
  // the release m must not be used, so the result is taken beforehand.
  if (m->IsIdle()) de3rido::ReleaseMaterialManipulators(support, TextOrEmpty(object), TextOrEmpty(scene_name), instance);
  return result;
}

int gx_clear_color_layers(FacePinchSupport* support, gxrender::MetaScene* scene, int32_t instance,
                          const char* object, const char* scene_name) {
  if (support == nullptr || scene == nullptr) return -1;
  MaterialManipulator* m = ExistingManipulator(support, scene, instance, object, scene_name);
  if (m == nullptr) return -1;
  m->ClearColorLayers();
  // No bake is needed when no makeups remain: destroying the manipulator restores the saved
  // textures.
  if (!m->HasMakeups()) de3rido::ReleaseMaterialManipulators(support, TextOrEmpty(object), TextOrEmpty(scene_name), instance);
  return 0;
}

void gx_release_material_manipulator(FacePinchSupport* support, const char* object, const char* scene_name) {
  de3rido::ReleaseMaterialManipulators(support, TextOrEmpty(object), TextOrEmpty(scene_name), -1);
}

int gx_release_all_material_manipulators(FacePinchSupport* support) {
  if (support == nullptr) return -2;
  de3rido::ReleaseMaterialManipulators(support, "*", "release_all", -1);
  return 0;
}

// The meaning of count_or_mode depends on mode. In mode 1 it is the colour mode for
// SetMaterialColor and colors must hold eight floats, even if the shade half goes unread. In other
// modes it is a layer count and colors must hold four floats per layer. A missing manipulator
// gives -4 in mode 1 and -1 otherwise.
int gx_set_color_layers(FacePinchSupport* support, gxrender::MetaScene* scene, const char* scene_name,
                        int32_t instance, const char* object, const float* colors, int32_t count_or_mode,
                        int32_t mode) {
  if (support == nullptr || colors == nullptr || scene == nullptr) return -1;
  MaterialManipulator* m = ExistingManipulator(support, scene, instance, object, scene_name);
  if (mode == 1) {
    if (m == nullptr) return -4;
    MaterialColorInput input;
    std::copy(colors, colors + 4, input.base);
    std::copy(colors + 4, colors + 8, input.shade);
    m->ClearColorLayers();
    // Clearing the layers does not redraw, so this bake takes their colour out of the textures and
    // draws the remaining makeups again before the plain colours are set.
    m->Bake();
    m->SetMaterialColor(input, count_or_mode);
    return 0;
  }
  if (m == nullptr) return -1;
  return m->SetColorLayers(colors, count_or_mode, mode);
}

int gx_set_material_color(FacePinchSupport* support, gxrender::MetaScene* scene, const char* scene_name,
                          int32_t instance, const char* object, float r, float g, float b, float a) {
  if (support == nullptr || scene == nullptr) return -4;
  MaterialManipulator* m = ExistingManipulator(support, scene, instance, object, scene_name);
  if (m == nullptr) return -4;
  // Both halves get the same colour, but mode 1 below reads only the base: a toon record computes
  // its shade as base times shade factor.
  MaterialColorInput input = {{r, g, b, a}, {r, g, b, a}};
  m->ClearColorLayers();
  m->Bake();
  m->SetMaterialColor(input, 1);
  return 0;
}
