// The material record of the legacy uber-shader: colours, scalars and the
// texture slots an imported model or a side file gives a mesh. Textures are
// owned by the resource cache; the record only points at them.
#pragma once

#include <cstdint>
#include <string>

namespace gxrender {

class CCubeTexture;
class CShader;
class CTexture;

struct LegacyMaterial {
  bool autoFallBack = true;
  std::string name;
  bool flag0 = false;
  bool useLegacyLights = false;
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float shininess = 120.0f;
  float opacity = 1.0f;
  int32_t twoSided = 0;
  float alphaTestRef = 0.0f;
  float uvScale = 1.0f;
  bool transparent = false;
  float diffuseTilingOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  float uvScroll[2] = {0.0f, 0.0f};
  CTexture* diffuseTexture = nullptr;
  CTexture* normalTexture = nullptr;
  CTexture* specularTexture = nullptr;
  CTexture* emissiveTexture = nullptr;
  CTexture* lightmapTexture = nullptr;
  CTexture* opacityTexture = nullptr;
  uint64_t word0 = 0;
  float word1 = 1.0f;
  uint64_t word2 = 0;
  CTexture* reflectionMaskTexture = nullptr;
  std::string extraName;
  int32_t index = -1;
  int32_t shaderKind = 0;
  float tint[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float reflectivity = 1.0f;
  CTexture* reflectionTexture = nullptr;
  CTexture* cubeTexture = nullptr;
  std::string shaderName;
  uint64_t word3 = 0;
  uint8_t bytes[2] = {0, 0};
  // Shader-manager selection: the model is skinned, the mesh is a face mesh,
  // and the legacy program the manager resolved (owned by the manager).
  uint8_t skinned = 0;
  uint8_t faceMesh = 0;
  CShader* program = nullptr;
  // Particle and trail blending, 0 to 4.
  int32_t blendMode = 0;
  // A scene document's "textureCubeMap" (owned by the resource cache).
  CCubeTexture* cubeMapTexture = nullptr;
};

}  // namespace gxrender
