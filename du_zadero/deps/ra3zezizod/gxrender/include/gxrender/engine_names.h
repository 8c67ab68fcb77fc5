// Fixed names the engine's material, scene, animation and particle code
// share, the shader-folder prefix and the particle program table.
#pragma once

#include <string>

namespace gxrender {

// Skeleton root bone node.
extern const char* const kRootBoneName;  // "Bip001"
// Texture-slot names of a material's base-colour and toon shade textures.
extern const char* const kMainTextureSlot;   // "mainTexture"
extern const char* const kShadeTextureSlot;  // "shadeTexture"
// Name fragment of the importer's nodes for geometric transforms.
extern const char* const kGeometricNodeMarker;  // "$_Geometric"

// The folder prefix before material shader names and shader ids.
std::string BuildShaderFolderPrefix();

struct ParticleProgramNames {
  const char* vertex;
  const char* fragment;
};
// Sources of the particle program a shader name selects (case-sensitive);
// false for any other name.
bool LookupParticleProgram(const std::string& shader_name, ParticleProgramNames* names);
// The shader name of the additive UV-animated particle program (with the
// folder prefix).
const std::string& ParticleAddUvAnimationShaderName();

}  // namespace gxrender
