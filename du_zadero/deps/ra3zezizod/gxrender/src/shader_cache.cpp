// The shader cache's builders: standard programs cached by key, toon
// programs cached by key, and the per-pass programs of pass-based materials.
#include "gxrender/shader_cache.h"

#include "gxrender/base_material.h"
#include "gxrender/engine_names.h"
#include "gxrender/material_defs.h"
#include "gxrender/report.h"
#include "gxrender/shader_chunk.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace gxrender {
namespace {

// The physically based roots read the engine inputs that the pass prefix
// declares; the standard-shader port declares its own.
bool TakesEngineInputs(const std::string& chunk_name) {
  return chunk_name == "glim_standard_cutout_vert" || chunk_name == "glim_standard_cutout_frag" ||
         chunk_name == "glim_standard_specular_cutout_frag" || chunk_name == "glim_standard_specular_transparent_frag";
}

StandardGroupSelection GroupSelection(const ProgramParameters& p) {
  StandardGroupSelection s;
  s.specularMap = p.specularMap;
  s.envMap = p.envMap;
  s.displacementMap = p.displacementMap;
  s.normalMap = p.normalMap;
  s.emissiveMap = p.emissiveMap;
  s.skinning = p.skinning;
  s.useFog = p.useFog;
  s._ScrollingEffectMask = p._ScrollingEffectMask;
  s.shadowMapEnabled = p.shadowMapEnabled;
  return s;
}

}  // namespace

CShaderCache::CShaderCache() {
  static const char* const kNames[][3] = {
      {"glim_standard_cutout", "glim_standard_cutout_vert", "glim_standard_cutout_frag"},
      {"glim_standard_specular_cutout", "glim_standard_cutout_vert", "glim_standard_specular_cutout_frag"},
      {"glim_standard_specular_transparent", "glim_standard_cutout_vert", "glim_standard_specular_cutout_frag"},
      {"glim_standard_specular_fade", "glim_standard_cutout_vert", "glim_standard_specular_cutout_frag"},
      {"glim_standard_glsl", "glim_standard_glsl_vert", "glim_standard_glsl_frag"},
  };
  const std::string prefix = BuildShaderFolderPrefix();
  for (const auto& row : kNames) {
    const std::string id = prefix + row[0];
    shaderNames_.emplace(id, ShaderNameEntry{id, row[1], row[2]});
  }
}

CShaderCache::~CShaderCache() {
  for (auto& entry : programs_) delete entry.second;
  programs_.clear();
  shaderNames_.clear();
}

ProgramParameters CShaderCache::MakeStandardParameters(const StandardMaterialDef& def, int directional_lights,
                                                       int point_lights) const {
  ProgramParameters p;
  p.shaderName = def.shader_id;
  p.materialName = def.name;
  auto names = shaderNames_.find(def.shader_id);
  if (names != shaderNames_.end()) {
    p.vertexShaderName = names->second.vertex;
    p.fragmentShaderName = names->second.fragment;
  }
  p.baseMap = def.map != nullptr;
  p.envMap = def.is_env_map != 0;
  p.envMapMode = def.env_reflection_mode;
  p.envMapBlending = def.env_blend_mode;
  p.lightMap = def.light_map != nullptr;
  p.aoMap = def.ao_map != nullptr;
  p.emission = !(def.emissive[3] < 0.0f);
  p.emissiveMap = def.emissive_map != nullptr;
  p._ScrollingEffectMask = def.scrolling_mask != nullptr;
  p.normalMap = def.normal_map != nullptr;
  p.displacementMap = def.displacement_map != nullptr;
  p.roughnessMap = def.roughness_map != nullptr;
  p.metalnessMap = def.metalness_map != nullptr;
  p.specularMap = def.specular_map != nullptr;
  p.alphaMap = def.alpha_map != nullptr;
  p.vertexColors = def.vertex_colors != 0;
  p.skinning = def.skinned != 0;
  p.numDirLights = directional_lights;
  p.numPointLights = point_lights;
  p.shadowMapEnabled = def.receive_shadow != 0;
  p.alphaTest = def.alpha_test != 0;
  p.alphaTestValue = def.alpha_test_ref;
  p.doubleSided = def.double_face != 0;
  p.ShaderMode = def.render_mode;
  return p;
}

CShaderProgram* CShaderCache::LinkProgram(const std::string& vertex, const std::string& fragment) {
  auto* program = new CShaderProgram();
  if (program->Create(vertex, fragment)) return program;
  delete program;
  return nullptr;
}

CShaderProgram* CShaderCache::GetStandardProgram(const StandardMaterialDef* def, int directional_lights,
                                                 int point_lights) {
  if (!def) {
    GX3D_REPORT("==== de3rido error ==== invalid material instance.");
    return nullptr;
  }
  const ProgramParameters p = MakeStandardParameters(*def, directional_lights, point_lights);
  const std::string key = MakeProgramKey(p);
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second;

  const ShaderChunkMap* chunks = GetShaderChunks();
  std::string vertex = BuildVertexPrefix(p);
  if (TakesEngineInputs(p.vertexShaderName)) vertex += kEngineVertexInputs;
  vertex += ExpandIncludes(ShaderChunk::GetChunk(chunks, p.vertexShaderName));
  std::string fragment = BuildFragmentPrefix(p) + LightCountBlock(directional_lights, point_lights);
  if (TakesEngineInputs(p.fragmentShaderName)) fragment += kEngineFragmentInputs;
  fragment += ExpandIncludes(ShaderChunk::GetChunk(chunks, p.fragmentShaderName));

  CShaderProgram* program = LinkProgram(vertex, fragment);
  if (!program) return nullptr;
  program->AddStandardGroups(GroupSelection(p), directional_lights, point_lights);
  programs_[key] = program;
  return program;
}

CShaderProgram* CShaderCache::GetToonPrograms(ToonMaterialDef* def, int directional_lights, int point_lights) {
  if (!def) {
    GX3D_REPORT("==== de3rido error ==== invalid material instance.");
    return nullptr;
  }
  const std::string light_items = std::to_string(directional_lights) + "-directionalLight" +
                                  std::to_string(point_lights) + "-pointLight";
  const bool skinned = def->skinned != 0;
  const std::string skinning_define = skinned ? "#define USE_SKINNING\n" : "";

  if (!def->outline_program) {
    std::string key = "toon-line";
    std::string vertex_prefix;
    std::string fragment_prefix = "precision highp float;\n";
    bool build = true;
    if (def->outline_color_mode == 1) {
      fragment_prefix += "#define OUTLINE_COLOR_FIXED\n";
      key += "-fix";
    } else if (def->outline_color_mode == 0) {
      fragment_prefix += "#define OUTLINE_COLOR_MIXED\n";
      key += "-mix";
    } else {
      GX3D_REPORT("==== de3rido error ==== not line color mode for: %d(0 for mix, 1 for fix)",
                  def->outline_color_mode);
      build = false;
    }
    static const char* const kWidth[][2] = {
        {"-width-world", "#define OUTLINE_WIDTH_WORLD\n"},
        {"-width-screen", "#define OUTLINE_WIDTH_SCREEN\n"},
        {"-width-world-vertex-color", "#define OUTLINE_WIDTH_WORLD_VERTEX_COLOR\n"},
        {"-width-screen-vertex-color", "#define OUTLINE_WIDTH_SCREEN_VERTEX_COLOR\n"},
    };
    const int width_mode = def->outline_width_mode;
    if (width_mode == 0) {
      build = false;
    } else if (width_mode >= 1 && width_mode <= 4) {
      key += kWidth[width_mode - 1][0];
      vertex_prefix += kWidth[width_mode - 1][1];
    } else {
      GX3D_REPORT("==== de3rido error ==== no line width mode for %d", width_mode);
    }
    if (build) {
      if (skinned) key += "-skinning";
      key += light_items;
      auto found = programs_.find(key);
      if (found != programs_.end()) {
        def->outline_program = found->second;
      } else {
        CShaderProgram* program =
            LinkProgram(skinning_define + vertex_prefix + dovoradad::GetBuiltinScriptString("vs_ToonShader_Outline"),
                        fragment_prefix + dovoradad::GetBuiltinScriptString("ps_ToonShader_Outline"));
        if (program) {
          program->AddToonGroups(*def, directional_lights, point_lights);
          programs_[key] = program;
          def->outline_program = program;
        } else {
          GX3D_REPORT("==== de3rido error ==== line program compile error.");
        }
      }
    }
  }

  std::string key = std::string("toon-flat_color") + (def->render_mode == 1 ? "-cutout" : "-opaque") +
                    (skinned ? "-skinning" : "");
  std::string fragment_prefix = "precision highp float;\n";
  struct TextureDefine {
    bool present;
    const char* define;
    const char* tag;
  };
  const TextureDefine texture_defines[] = {
      {def->main_texture != nullptr, "#define USE_MAINMAP\n", "-use_main_map"},
      {def->shade_texture != nullptr, "#define USE_SHADE_TEX\n", "-use_shade_tex"},
      {def->receive_shadow_texture != nullptr, "#define USE_RECEIVE_SHADOW_TEX\n", "-use_receive_shadow_tex"},
      {def->shading_grade_texture != nullptr, "#define USE_SHADE_GRADE_TEX\n", "-use_shade_grade_tex"},
  };
  for (const TextureDefine& t : texture_defines) {
    if (!t.present) continue;
    fragment_prefix += t.define;
    key += t.tag;
  }
  key += light_items;
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second;
  CShaderProgram* program =
      LinkProgram(skinning_define + dovoradad::GetBuiltinScriptString("vs_ToonShader_FlatColor"),
                  fragment_prefix + dovoradad::GetBuiltinScriptString("ps_ToonShader_FlatColor"));
  if (!program) return nullptr;
  program->AddToonGroups(*def, directional_lights, point_lights);
  programs_[key] = program;
  return program;
}

bool CShaderCache::BuildPassPrograms(BaseMaterial* material, int directional_lights, int point_lights) {
  if (!material) {
    GX3D_REPORT("==== de3rido error ==== input material is null.");
    return false;
  }
  if (material->m_passes.empty()) {
    GX3D_REPORT("==== de3rido error ==== invalid material has no passes");
    return false;
  }
  for (size_t index = 0; index < material->m_passes.size(); ++index) {
    BasePass* pass = material->m_passes[index].get();
    if (!pass || !pass->m_enabled) continue;
    const std::string vertex_name = pass->GetVertexShaderName();
    const std::string fragment_name = pass->GetFragmentShaderName();
    const std::string vertex_prefix = pass->GetVertexPrefix();
    std::string fragment_prefix = pass->GetFragmentPrefix();
    std::string vertex_source, fragment_source;
    if (pass->UsesShaderChunks()) {
      const ShaderChunkMap* chunks = GetShaderChunks();
      vertex_source = ExpandIncludes(ShaderChunk::GetChunk(chunks, vertex_name));
      fragment_source = ExpandIncludes(ShaderChunk::GetChunk(chunks, fragment_name));
    } else {
      vertex_source = dovoradad::GetBuiltinScriptString(vertex_name.c_str());
      fragment_source = dovoradad::GetBuiltinScriptString(fragment_name.c_str());
    }
    if (vertex_source.empty() || fragment_source.empty()) {
      GX3D_REPORT("==== de3rido error ==== get shader code error for vert %s and frag %s", vertex_name.c_str(),
                  fragment_name.c_str());
      return false;
    }
    if (pass->NeedsLightDefines()) fragment_prefix += LightCountBlock(directional_lights, point_lights);
    const std::string vertex = vertex_prefix + vertex_source;
    const std::string fragment = fragment_prefix + fragment_source;

    auto make = [&](const std::string& vertex_text) -> std::shared_ptr<CShaderProgram> {
      std::shared_ptr<CShaderProgram> program(LinkProgram(vertex_text, fragment));
      if (program) program->AddPassGroups(*pass, directional_lights, point_lights);
      return program;
    };
    if (material->m_skinned) {
      std::shared_ptr<CShaderProgram> skinned = make("#define USE_SKINNING\n" + vertex);
      if (!skinned) {
        GX3D_REPORT("==== de3rido error ==== pass[%d]program compile error, enabled:%d", static_cast<int>(index),
                    pass->m_enabled ? 1 : 0);
        dovoradad::log_message(3, "program compile error");
        return false;
      }
      pass->m_program = skinned;
      std::shared_ptr<CShaderProgram> plain = make(vertex);
      if (!plain) {
        GX3D_REPORT("==== de3rido error ==== pass %s no skin program compile error", pass->m_shaderName.c_str());
        dovoradad::log_message(3, "program compile error");
        return false;
      }
      pass->m_plainProgram = plain;
    } else {
      std::shared_ptr<CShaderProgram> program = make(vertex);
      if (!program) {
        GX3D_REPORT("==== de3rido error ==== pass %s program compile error", pass->m_shaderName.c_str());
        return false;
      }
      pass->m_program = program;
    }
  }
  return true;
}

}  // namespace gxrender
