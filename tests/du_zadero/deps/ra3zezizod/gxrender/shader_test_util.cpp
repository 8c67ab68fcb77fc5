/*
 * Compares a program's active uniforms with a table of expected GL types, builds define prefixes
 * for the physically based pass and joins report lines. UniformTypeMismatches reduces an active
 * name to a key and looks it up in a table built on first use; an empty result means that no
 * uniform was unknown or of another type. It needs a current GL context and a linked program.
 * MakePbrPassPrefix keeps no state, so its text depends on its arguments and the engine's vertex
 * inputs.
 */
#include "shader_test_util.h"

#include <map>

#include "gxrender/shader_cache.h"

namespace gxrender {
namespace testutil {

// A newline follows the last line too, and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

namespace {

// What the uniform groups upload, by uniform name.
const std::map<std::string, GLenum>& UploadTypes() {
  // Built once by the lambda on the first call; callers then share the same constant map.
  static const std::map<std::string, GLenum> types = [] {
    std::map<std::string, GLenum> t;
    for (const char* n : {"modelMatrix", "worldNormalMatrix", "modelViewMatrix", "projectionMatrix", "viewMatrix",
                          "directionalShadowMatrix", "matlightMVP"}) {
      t[n] = GL_FLOAT_MAT4;
    }
    for (const char* n : {"normalMatrix", "uvTransform", "matUpAxis"}) t[n] = GL_FLOAT_MAT3;
    // Names such as direction, color and position are members of the light records, which
    // UniformTypeMismatches looks up without their array prefix.
    for (const char* n : {"cameraPosition", "diffuse", "specular", "emissive", "ambientLightColor", "occuPos",
                          "_ScrollingEffectColor", "cameraPos", "cameraFront", "direction", "color", "position"}) {
      t[n] = GL_FLOAT_VEC3;
    }
    for (const char* n : {"opacity", "roughness", "metalness", "smoothness", "clearCoat", "clearCoatRoughness",
                          "aoMapIntensity", "refractionRatio", "flipEnvMap", "envMapIntensity", "displacementScale",
                          "displacementBias", "fogDensity", "fogNear", "fogFar", "imageWidth", "imageHeight",
                          "cameraNear", "cameraFOV", "shadowDist", "shadowStrength", "intensity", "range",
                          "morphTargetInfluences", "lightMapIntensity", "reflectivity"}) {
      t[n] = GL_FLOAT;
    }
    for (const char* n : {"normalScale", "scrolling_mask_uv_offset"}) t[n] = GL_FLOAT_VEC2;
    // For arrays such as skinningMatrix this is the element type. The array length is not checked.
    for (const char* n : {"fogColor", "_EmissionMapCubeFactor", "unity_SHAr", "unity_SHAg", "unity_SHAb",
                          "unity_SHBr", "unity_SHBg", "unity_SHBb", "unity_SHC", "unity_IndirectSpecColor",
                          "_LightShadowData", "unity_ShadowFadeCenterAndType", "skinningMatrix"}) {
      t[n] = GL_FLOAT_VEC4;
    }
    for (const char* n : {"useOccu", "maxMipLevel"}) t[n] = GL_INT;
    // GL reports a sampler by its sampler type although its unit is set as an integer, so the
    // table holds the reported type.
    for (const char* n : {"map", "alphaMap", "specularMap", "aoMap", "emissiveMap", "normalMap", "metalnessMap",
                          "roughnessMap", "displacementMap", "segmentMask", "_ScrollingEffectMask", "shadowMap",
                          "lightMap"}) {
      t[n] = GL_SAMPLER_2D;
    }
    for (const char* n : {"envMap", "_EmissionMapCube"}) t[n] = GL_SAMPLER_CUBE;
    // Toon groups.
    for (const char* n : {"Color", "ShadeColor"}) t[n] = GL_FLOAT_VEC4;
    for (const char* n : {"Cutoff", "ReceiveShadow", "LightColorAttenuation", "ShadingGradeRate", "ShadeShift",
                          "ShadeToony", "OutlineWidth", "OutlineScaledMaxDistance", "OutlineUseSoftNormal",
                          "OutlineLightingMix", "clipNear"}) {
      t[n] = GL_FLOAT;
    }
    for (const char* n : {"viewSpaceBias", "OutlineColor"}) t[n] = GL_FLOAT_VEC3;
    for (const char* n : {"projectionInvMatrix", "mvInvMatrix"}) t[n] = GL_FLOAT_MAT4;
    for (const char* n : {"MainTex", "ShadeTex", "ReceiveShadowTex", "ShadingGraderateTex"}) t[n] = GL_SAMPLER_2D;
    return t;
  }();
  return types;
}

}  // namespace

std::string UniformTypeMismatches(GLuint program) {
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  std::string out;
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    // The length excludes the closing NUL, and a name longer than 255 characters would be cut.
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    std::string key(name, static_cast<size_t>(length));
    // Struct members of the light arrays by member name; arrays by base name.
    const bool light_member = key.rfind("directionalLights[", 0) == 0 || key.rfind("pointLights[", 0) == 0;
    // The member step comes first: directionalLights[0].color becomes color. Then a trailing [0]
    // is dropped, so skinningMatrix[0] becomes skinningMatrix.
    if (light_member) key = key.substr(key.rfind('.') + 1);
    if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
    // Light records carry shadow members no group sets; they are active
    // because the records are passed whole to the light functions.
    static const std::map<std::string, GLenum> kLightShadowMembers = {
        {"shadow", GL_INT},          {"shadowBias", GL_FLOAT},       {"shadowRadius", GL_FLOAT},
        {"shadowMapSize", GL_FLOAT_VEC2}, {"shadowCameraNear", GL_FLOAT}, {"shadowCameraFar", GL_FLOAT}};
    // The shadow members are accepted inside light records alone; a plain uniform called
    // shadowBias would still be reported.
    const auto& types = light_member && kLightShadowMembers.count(key) ? kLightShadowMembers : UploadTypes();
    auto it = types.find(key);
    if (it == types.end() || it->second != type) out += std::string(name) + " " + std::to_string(type) + "\n";
  }
  return out;
}

PbrPassPrefix MakePbrPassPrefix(int mode, bool maps, int double_face) {
  const std::string id = "glimmerix/glim_standard_cutout";
  PbrPassPrefix p;
  std::string& v = p.vertex;
  v = "#define SHADER_NAME " + id + "\n#define GAMMA_FACTOR 1.0\n#define MAX_BONES 72\n";
  if (maps) {
    v += "#define USE_MAP\n#define USE_ENVMAP\n#define ENVMAP_MODE_REFLECTION\n#define USE_AOMAP\n"
         "#define USE_EMISSIVEMAP\n#define USE_NORMALMAP\n#define USE_ROUGHNESSMAP\n#define USE_METALNESSMAP\n"
         "#define USE_ALPHAMAP\n";
  }
  // The stages differ at 0: the vertex prefix needs a value above 0, the fragment prefix accepts 0
  // as well. So 0 defines DOUBLE_SIDED in the fragment text alone and -1 in neither.
  if (double_face > 0) v += "#define DOUBLE_SIDED\n";
  if (maps) v += "#define _USE_SCROLLEFFECT_ON\n";
  v += std::string(kEngineVertexInputs) + "#define NUM_CLIPPING_PLANES 0\n\n";

  std::string& f = p.fragment;
  f = "precision highp float;\nprecision highp int;\n#define SHADER_NAME " + id + "\n#define STANDARD\n";
  // These mode numbers are not those of ProgramParameters::ShaderMode, where 1 is the alpha test,
  // 2 transparent and 3 fade. A mode outside 0 to 2 adds no define.
  if (mode == 2) f += "#define FADE\n";
  if (mode == 1) f += "#define TRANSPARENT\n";
  if (mode == 0) f += "#define ALPHATEST 0.5\n";
  f += "#define GAMMA_FACTOR 1.0\n";
  if (maps) {
    f += "#define USE_MAP\n#define USE_ENVMAP\n#define ENVMAP_TYPE_CUBE\n#define ENVMAP_BLENDING_MIX\n"
         "#define ENVMAP_MODE_REFLECTION\n#define USE_AOMAP\n#define USE_EMISSIVEMAP\n#define USE_NORMALMAP\n"
         "#define USE_SPECULARMAP\n#define USE_ROUGHNESSMAP\n#define USE_METALNESSMAP\n#define USE_ALPHAMAP\n";
  }
  if (double_face >= 0) f += "#define DOUBLE_SIDED\n";
  if (maps) f += "#define _USE_SCROLLEFFECT_ON\n";
  f += "uniform mat4 viewMatrix;\nuniform vec3 cameraPosition;\n#define NUM_CLIPPING_PLANES 0\n";
  return p;
}

}  // namespace testutil
}  // namespace gxrender
