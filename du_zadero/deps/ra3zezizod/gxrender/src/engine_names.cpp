/*
 * Holds the shared bone, texture slot and node names, and maps a particle shader name to its
 * vertex and pixel program names.
 */
#include "gxrender/engine_names.h"

namespace gxrender {

const char* const kRootBoneName = "Bip001";
const char* const kMainTextureSlot = "mainTexture";
const char* const kShadeTextureSlot = "shadeTexture";
const char* const kGeometricNodeMarker = "$_Geometric";

std::string BuildShaderFolderPrefix() { return std::string("glimmerix") + "/"; }

// The string is built on the first call and then kept, so the returned reference stays valid
// between calls.
const std::string& ParticleAddUvAnimationShaderName() {
  static const std::string name = BuildShaderFolderPrefix() + "particle_add_uvanimation";
  return name;
}

// The match is exact, including case. names may be null when the caller only asks whether the
// shader is known, and it is left untouched when the result is false.
bool LookupParticleProgram(const std::string& shader_name, ParticleProgramNames* names) {
  struct Row {
    const char* shader;
    ParticleProgramNames sources;
  };
  static const Row kRows[] = {
      {"particles/additive", {"vs_particle_shader", "ps_particle_blend_shader"}},
      {"particles/alpha blended", {"vs_particle_shader", "ps_particle_blend_shader"}},
      {"particles/multiply", {"vs_particle_shader", "ps_particle_multiply_shader"}},
      {"particles/alpha blended premultiply", {"vs_particle_shader", "ps_particle_blend_premultiply_shader"}},
  };
  for (const Row& row : kRows) {
    if (shader_name == row.shader) {
      if (names) *names = row.sources;
      return true;
    }
  }
  if (shader_name == ParticleAddUvAnimationShaderName()) {
    if (names) *names = {"vs_particle_add_uv_anim_shader", "ps_particle_add_shader"};
    return true;
  }
  return false;
}

}  // namespace gxrender
