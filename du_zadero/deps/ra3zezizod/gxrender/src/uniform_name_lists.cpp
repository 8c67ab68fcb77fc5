// The uniform names each group locates as soon as its program is linked.
#include <cstring>
#include <utility>

#include "gxrender/shader_uniforms.h"

namespace gxrender {

namespace {
using List = std::vector<const char*>;
// Each entry pairs a group name with the uniform names to look up for it. The group names are
// distinct, so the order of the entries does not affect a lookup. A uniform may sit in several
// groups: matUpAxis is in both UniformBasicCommon and UniformEnvMap, and emissive in UniformCommon
// and UniformEmissiveMap. The vectors are built at run time during static initialization, so a
// static initializer elsewhere must not count on the table being ready.
const std::pair<const char*, List> kLists[] = {
    {"UniformBasicCommon",
     {"matProjViewModel", "matModel", "camPosModel", "camPosWorld", "matUpAxis", "texture0", "textureSpecular",
      "textureReflection", "textureEmissive", "textureCubeMap", "reflectFactor", "matOpacity", "matInvView",
      "matColorAmbient", "matColorDiffuse", "matColorSpecular", "matColorEmissive", "matShininess", "alphaTestRef",
      "scaleUV"}},
    {"UniformBasicLight",
     {"light0PosModel", "light1PosModel", "light2PosModel", "envirColor", "light0ColorDiffuse",
      "light0ColorSpecular", "light1ColorDiffuse", "light1ColorSpecular", "light2ColorDiffuse",
      "light2ColorSpecular"}},
    {"UniformBasicBump", {"textureBump"}},
    {"UniformOccu", {"useOccu", "imageWidth", "imageHeight", "segmentMask", "occuPos"}},
    {"UniformLightMap", {"lightMap", "lightMapIntensity", "unity_IndirectSpecColor"}},
    {"UniformApp",
     {"modelMatrix", "worldNormalMatrix", "modelViewMatrix", "viewMatrix", "projectionMatrix", "normalMatrix",
      "cameraPosition"}},
    {"UniformCommon",
     {"diffuse", "specular", "emissive", "opacity", "map", "uvTransform", "alphaMap", "ambientLightColor",
      "unity_SHAr", "unity_SHAg", "unity_SHAb", "unity_SHBr", "unity_SHBg", "unity_SHBb", "unity_SHC"}},
    {"UniformSpecularMap", {"specularMap"}},
    {"UniformEnvMap", {"envMap", "maxMipLevel", "matUpAxis", "refractionRatio", "flipEnvMap", "envMapIntensity"}},
    {"UniformAOMap", {"aoMapIntensity"}},
    {"UniformFog", {"fogDensity", "fogNear", "fogFar", "fogColor"}},
    {"UniformDisplacementMap", {"displacementMap", "displacementScale", "displacementBias"}},
    {"UniformRoughnessMap", {"roughness", "roughnessMap"}},
    {"UniformSmoothness", {"smoothness"}},
    {"UniformMetalnessMap", {"metalness", "metalnessMap"}},
    {"UniformNormalMap", {"normalMap", "normalScale"}},
    {"UniformEmissiveMap", {"emissiveMap", "emissive"}},
    {"UniformEmissiveCubMap", {"_EmissionMapCube", "_EmissionMapCubeFactor"}},
    {"UniformClearCoat", {"clearCoat", "clearCoatRoughness"}},
    {"UniformSkinning", {"skinningMatrix"}},
    {"UniformToonFlatColor",
     {"MainTex", "Color", "Cutoff", "ReceiveShadow", "ReceiveShadowTex", "LightColorAttenuation", "ShadingGradeRate",
      "ShadingGraderateTex", "ShadeShift", "ShadeToony", "ShadeColor", "ShadeTex", "SphereAdd"}},
    {"UniformToonOutline",
     {"projectionInvMatrix", "mvInvMatrix", "clipNear", "OutlineWidth", "OutlineScaledMaxDistance",
      "OutlineUseSoftNormal", "OutlineLightingMix", "OutlineColor", "viewSpaceBias", "MainTex", "Color"}},
    {"UniformToonShadow",
     {"cameraPos", "cameraNear", "cameraFront", "cameraFOV", "shadowDist", "shadowStrength", "shadowMap",
      "matlightMVP", "unity_ShadowFadeCenterAndType", "_LightShadowData"}},
};
}  // namespace

// Walks the table from the top and hands out a reference to the stored vector, not a copy. The
// reference and the literals it points to stay valid until static destruction. The group must be a
// non-null, terminated string, since strcmp reads it.
const std::vector<const char*>& UniformPrefetchList(const char* group) {
  // Static because the function returns a reference: a local list would be gone by the time the
  // caller read it.
  static const List kNone;
  for (const auto& entry : kLists) {
    // Compares characters rather than addresses, so the name may come from any storage. The match
    // is exact and case-sensitive: UniformEmissiveMap does not find UniformEmissiveCubMap.
    if (std::strcmp(entry.first, group) == 0) return entry.second;
  }
  // An unknown group gives an empty list, so a caller can loop over the result without a special
  // case.
  return kNone;
}

}  // namespace gxrender
