/*
 * Chooses the shader program for a material from its shader name and creates programs on demand.
 * Fixed programs live in slots and particle programs in a map by name, while standard and toon
 * programs come from a shader cache that this class also owns. The Select methods compare the name
 * with a folder prefix plus a known ending, write the program and its render settings into the
 * material, and fall back to a default only if the material allows it. Pointers handed out from
 * the slots and the particle map belong to the manager and end with it.
 */
#include "gxrender/shader_mgr.h"

#include "gxrender/engine_names.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/report.h"
#include "gxrender/shader_cache.h"
#include "resources/builtin_resource_store.h"

namespace gxrender {
namespace {

// The first two fields are names of built-in texts, not GLSL; Get looks the texts up and joins
// them with the heads.
struct NamedProgram {
  const char* vertex;
  const char* fragment;
  const char* vertex_head;    // put before the vertex text
  const char* fragment_head;  // put before the fragment text
};

// In slot order.
const NamedProgram kNamedPrograms[] = {
    {"vs_skinning_shader", "ps_skinning_shader", "", ""},
    {"vs_particle_shader", "ps_particle_shader", "", ""},
    {"vs_diff_spec_env_shader", "ps_diff_spec_env_shader", "", ""},
    {"vs_diff_spec_env_shader", "ps_diff_spec_env_shader", "#define FACEMESH_SHADER\n", "#define FACEMESH_SHADER\n"},
    {"vs_diff_spec_bump_env_shader", "ps_diff_spec_bump_env_shader", "", ""},
    {"vs_diff_spec_env_light_shader", "ps_diff_spec_env_light_shader", "", ""},
    {"vs_diff_spec_bump_env_light_shader", "ps_diff_spec_bump_env_light_shader", "", ""},
    {"vs_skin_diff_spec_env_shader", "ps_skin_diff_spec_env_shader", "#define USE_SKINNING\n", ""},
    {"vs_skin_diff_spec_env_shader", "ps_skin_diff_spec_env_shader", "#define FACEMESH_SHADER\n",
     "#define FACEMESH_SHADER\n"},
    {"vs_skin_diff_spec_bump_env_shader", "ps_skin_diff_spec_bump_env_shader", "#define USE_SKINNING\n", ""},
    {"vs_skin_diff_spec_env_light_shader", "ps_skin_diff_spec_env_light_shader", "#define USE_SKINNING\n", ""},
    {"vs_skin_diff_spec_bump_env_light_shader", "ps_skin_diff_spec_bump_env_light_shader", "#define USE_SKINNING\n",
     ""},
};

// Takes two strings, the shader name and what happens next: the fallback used, or kExportAgain
// when none is allowed.
const char kUnsupported[] = "==== de3rido error ==== shader name %s not supported, %s";
const char kExportAgain[] = "please edit package shader and export AGIAN.";

}  // namespace

CShaderMgr::CShaderMgr() { particles_.max_load_factor(1.0f); }

// The three shadow shaders are deleted here along with the slots, so whoever sets them hands over
// ownership. Slots that were not requested are null, which delete ignores.
CShaderMgr::~CShaderMgr() {
  for (CShader* shader : {shadowGroundShader, shadowDepthShader, shadowSkinDepthShader}) delete shader;
  for (CShader*& slot : slots_) {
    delete slot;
    slot = nullptr;
  }
  particles_.clear();
  delete cache_;
}

// Builds the program on the first request and returns the same object from then on.
CShader* CShaderMgr::Get(Slot slot) {
  if (slots_[slot]) return slots_[slot];
  slots_[slot] = new CShader();
  // The slot value is the row index, so a new row needs its Slot value at the same position;
  // otherwise the getters after it return the wrong program.
  const NamedProgram& named = kNamedPrograms[slot];
  // The head goes in front because a define only affects the text below it. This lets two slots
  // share one text, as kDiffSpecEnv and kDiffSpecEnvFaceMesh do.
  const std::string vertex = named.vertex_head + dovoradad::GetBuiltinScriptString(named.vertex);
  const std::string fragment = named.fragment_head + dovoradad::GetBuiltinScriptString(named.fragment);
  slots_[slot]->CompileAndLink(vertex.c_str(), fragment.c_str());
  return slots_[slot];
}

CShader* CShaderMgr::GetSkinningShader() { return Get(kSkinning); }
CShader* CShaderMgr::GetDefaultParticleShader() { return Get(kDefaultParticle); }
CShader* CShaderMgr::GetDiffSpecEnvShader() { return Get(kDiffSpecEnv); }
CShader* CShaderMgr::GetDiffSpecEnvFaceMeshShader() { return Get(kDiffSpecEnvFaceMesh); }
CShader* CShaderMgr::GetDiffSpecBumpEnvShader() { return Get(kDiffSpecBumpEnv); }
CShader* CShaderMgr::GetDiffSpecEnvLightShader() { return Get(kDiffSpecEnvLight); }
CShader* CShaderMgr::GetDiffSpecBumpEnvLightShader() { return Get(kDiffSpecBumpEnvLight); }
CShader* CShaderMgr::GetSkinDiffSpecEnvShader() { return Get(kSkinDiffSpecEnv); }
CShader* CShaderMgr::GetSkinDiffSpecEnvFaceMeshShader() { return Get(kSkinDiffSpecEnvFaceMesh); }
CShader* CShaderMgr::GetSkinDiffSpecBumpEnvShader() { return Get(kSkinDiffSpecBumpEnv); }
CShader* CShaderMgr::GetSkinDiffSpecEnvLightShader() { return Get(kSkinDiffSpecEnvLight); }
CShader* CShaderMgr::GetSkinDiffSpecBumpEnvLightShader() { return Get(kSkinDiffSpecBumpEnvLight); }

// The map holds the owning reference and the caller gets a plain pointer. An unknown name returns
// null and is not remembered, so each further request for it is looked up and reported again.
CShader* CShaderMgr::GetParticleShader(const std::string& name) {
  auto found = particles_.find(name);
  if (found != particles_.end()) return found->second.get();
  ParticleProgramNames sources{};
  if (!LookupParticleProgram(name, &sources)) {
    GX3D_REPORT("==== de3rido error ==== unkown shader name: %s", name.c_str());
    return nullptr;
  }
  auto shader = std::make_shared<CShader>(dovoradad::GetBuiltinScriptString(sources.vertex),
                                          dovoradad::GetBuiltinScriptString(sources.fragment));
  particles_[name] = shader;
  return shader.get();
}

// Sets transparent, useLegacyLights and program from the first row whose full name matches.
// Returns false for a null material, or for an unknown name without autoFallBack, and then leaves
// the material unchanged.
bool CShaderMgr::SelectLegacyProgram(LegacyMaterial* material, bool log) {
  if (!material) return false;
  const bool s = material->skinned != 0;
  const bool f = material->faceMesh != 0;
  using Getter = CShader* (CShaderMgr::*)();
  // The programs are held as member function pointers, so only the one selected is compiled.
  struct Row {
    const char* name;
    bool transparent;
    bool lighting;
    Getter plain, skinned;            // face-mesh flag clear
    Getter face_plain, face_skinned;  // face-mesh flag set
    bool face_unlit;                  // the unskinned face-mesh program drops lighting
  };
  static const Row kRows[] = {
      {"diff_specular_bump_env_opaque", false, false, &CShaderMgr::GetDiffSpecBumpEnvShader,
       &CShaderMgr::GetSkinDiffSpecBumpEnvShader, &CShaderMgr::GetDiffSpecBumpEnvShader,
       &CShaderMgr::GetSkinDiffSpecBumpEnvShader, false},
      {"diff_specular_bump_env_opaque_lighting", false, true, &CShaderMgr::GetDiffSpecBumpEnvLightShader,
       &CShaderMgr::GetSkinDiffSpecBumpEnvLightShader, &CShaderMgr::GetDiffSpecBumpEnvLightShader,
       &CShaderMgr::GetSkinDiffSpecBumpEnvLightShader, false},
      {"diff_specular_bump_env_transparent", true, false, &CShaderMgr::GetDiffSpecBumpEnvShader,
       &CShaderMgr::GetSkinDiffSpecBumpEnvShader, &CShaderMgr::GetDiffSpecBumpEnvShader,
       &CShaderMgr::GetSkinDiffSpecBumpEnvShader, false},
      {"diff_specular_bump_env_transparent_lighting", true, true, &CShaderMgr::GetDiffSpecBumpEnvLightShader,
       &CShaderMgr::GetSkinDiffSpecBumpEnvLightShader, &CShaderMgr::GetDiffSpecEnvFaceMeshShader,
       &CShaderMgr::GetSkinDiffSpecEnvFaceMeshShader, true},
      {"diff_specular_env_opaque", false, false, &CShaderMgr::GetDiffSpecEnvShader,
       &CShaderMgr::GetSkinDiffSpecEnvShader, &CShaderMgr::GetDiffSpecEnvFaceMeshShader,
       &CShaderMgr::GetSkinDiffSpecEnvFaceMeshShader, false},
      {"diff_specular_env_opaque_lighting", false, true, &CShaderMgr::GetDiffSpecEnvLightShader,
       &CShaderMgr::GetSkinDiffSpecEnvLightShader, &CShaderMgr::GetDiffSpecEnvFaceMeshShader,
       &CShaderMgr::GetSkinDiffSpecEnvFaceMeshShader, true},
      {"diff_specular_env_transparent", true, false, &CShaderMgr::GetDiffSpecEnvShader,
       &CShaderMgr::GetSkinDiffSpecEnvShader, &CShaderMgr::GetDiffSpecEnvFaceMeshShader,
       &CShaderMgr::GetSkinDiffSpecEnvFaceMeshShader, false},
      {"diff_specular_env_transparent_lighting", true, true, &CShaderMgr::GetDiffSpecEnvLightShader,
       &CShaderMgr::GetSkinDiffSpecEnvLightShader, &CShaderMgr::GetDiffSpecEnvFaceMeshShader,
       &CShaderMgr::GetSkinDiffSpecEnvFaceMeshShader, true},
  };
  const std::string prefix = BuildShaderFolderPrefix();
  for (const Row& row : kRows) {
    // The whole name is compared, so a name ending in "_opaque_lighting" cannot match the shorter
    // "_opaque" row.
    if (material->shaderName != prefix + row.name) continue;
    material->transparent = row.transparent;
    material->useLegacyLights = row.lighting;
    if (f) {
      material->program = (this->*(s ? row.face_skinned : row.face_plain))();
      // Has to come after useLegacyLights is set from the row. For
      // "diff_specular_env_opaque_lighting" with faceMesh set and skinned clear, the flag goes
      // from true to false; with skinned set it stays true.
      if (row.face_unlit && !s) material->useLegacyLights = false;
    } else {
      material->program = (this->*(s ? row.skinned : row.plain))();
    }
    return true;
  }
  // Reported whether or not a fallback follows; the second string tells which.
  if (log) {
    GX3D_REPORT(kUnsupported, material->shaderName.c_str(),
                material->autoFallBack ? "fall back to default spec env shader" : kExportAgain);
  }
  if (!material->autoFallBack) return false;
  // The fallback uses only the skinned flag, so a face mesh gets the ordinary program. shaderName
  // is kept, so selecting again takes this path again.
  material->transparent = false;
  material->useLegacyLights = false;
  material->program = s ? GetSkinDiffSpecEnvShader() : GetDiffSpecEnvShader();
  return true;
}

// Settles shader_name and render_mode first, because the cache receives the whole def. True means
// that a shader variant was settled; the pointers from the cache are not checked here.
bool CShaderMgr::SelectStandardProgram(StandardMaterialDef* def, int directional_lights, int point_lights,
                                       bool log) {
  if (!def) return false;
  const std::string prefix = BuildShaderFolderPrefix();
  static const std::pair<const char*, int> kNames[] = {{"glim_standard_specular_cutout", 1},
                                                       {"glim_standard_specular_transparent", 2},
                                                       {"glim_standard_specular_fade", 3}};
  bool matched = false;
  for (const auto& name : kNames) {
    if (def->shader_name == prefix + name.first) {
      def->render_mode = name.second;
      matched = true;
      break;
    }
  }
  if (!matched) {
    if (log) {
      GX3D_REPORT(kUnsupported, def->shader_name.c_str(),
                  def->fallback_allowed ? "fall back to glim_standard_specular_cutout" : kExportAgain);
    }
    // Returns before anything in def is written.
    if (!def->fallback_allowed) return false;
    // The name is rewritten, unlike in SelectLegacyProgram, so the next selection matches cutout
    // directly and reports nothing.
    def->shader_name = prefix + "glim_standard_specular_cutout";
    def->render_mode = 1;
  }
  CShaderCache* cache = GetShaderCache();
  def->program = cache->GetStandardProgram(def, directional_lights, point_lights);
  if (def->skinned) {
    // The first program was requested while skinned was still set. Clearing it makes the second
    // request describe the same material without skinning, so the two calls must stay in this
    // order.
    def->skinned = 0;
    def->unskinned_program = cache->GetStandardProgram(def, directional_lights, point_lights);
  }
  return true;
}

// Works like SelectStandardProgram with two variants, cutout as mode 1 and opaque as mode 0. An
// unknown name becomes cutout if the fallback is allowed; otherwise def stays as it was.
bool CShaderMgr::SelectToonProgram(ToonMaterialDef* def, int directional_lights, int point_lights, bool log) {
  if (!def) return false;
  const std::string prefix = BuildShaderFolderPrefix();
  if (def->shader_name == prefix + "glim_toon_flat_color_cutout") {
    def->render_mode = 1;
  } else if (def->shader_name == prefix + "glim_toon_flat_color_opaque") {
    def->render_mode = 0;
  } else {
    if (log) {
      GX3D_REPORT(kUnsupported, def->shader_name.c_str(),
                  def->fallback_allowed ? "fallback to glim_toon_flat_color_cutout" : kExportAgain);
    }
    if (!def->fallback_allowed) return false;
    def->shader_name = prefix + "glim_toon_flat_color_cutout";
    def->render_mode = 1;
  }
  CShaderCache* cache = GetShaderCache();
  def->program = cache->GetToonPrograms(def, directional_lights, point_lights);
  // As for standard materials, the skinned program has to be requested before the flag is cleared.
  if (def->skinned) {
    def->skinned = 0;
    def->unskinned_program = cache->GetToonPrograms(def, directional_lights, point_lights);
  }
  return true;
}

bool CShaderMgr::BuildPassPrograms(BaseMaterial* material, int directional_lights, int point_lights) {
  return GetShaderCache()->BuildPassPrograms(material, directional_lights, point_lights);
}

// Created on first need, so a manager that serves only legacy and particle shaders has no cache.
// The destructor deletes it.
CShaderCache* CShaderMgr::GetShaderCache() {
  if (!cache_) cache_ = new CShaderCache();
  return cache_;
}

}  // namespace gxrender
