// Generated material programs: the generation record of a standard program,
// its key and define prefixes, include expansion against the chunk library,
// and the cache that links and keeps the programs. GL thread only.
#pragma once

#include <map>
#include <string>

#include "gxrender/shader_program.h"

namespace gxrender {

class BaseMaterial;
struct StandardMaterialDef;
struct ToonMaterialDef;

struct ProgramParameters {
  std::string shaderName;
  std::string materialName;
  std::string vertexShaderName;
  std::string fragmentShaderName;
  std::string precision = "highp";
  float gammaFactor = 1.0f;
  bool vertexTex = false;
  bool baseMap = false;
  bool envMap = false;
  int envMapMode = 0;
  int envMapBlending = 0;
  int envMapCubeUV = 0;
  bool lightMap = false;
  bool aoMap = false;
  bool emission = false;
  bool emissiveMap = false;
  int emissiveMapEncoding = 3001;
  bool _ScrollingEffectMask = false;
  int _ScrollingEffectMaskMapEncoding = 3001;
  bool bumpMap = false;
  bool normalMap = false;
  bool displacementMap = false;
  bool roughnessMap = false;
  bool metalnessMap = false;
  bool specularMap = false;
  bool alphaMap = false;
  bool gradientMap = false;
  int combine = 0;
  bool vertexColors = false;
  bool fog = false;
  bool useFog = false;
  bool fogExp = false;
  bool flatShading = false;
  bool sizeAttenuation = false;
  bool logarithmicDepthBuffer = false;
  bool skinning = false;
  int maxBones = 72;
  bool useVertexTexture = false;
  bool morphTargets = false;
  bool morphNormals = false;
  int numDirLights = 0;
  int numPointLights = 0;
  int numSpotLights = 0;
  bool dithering = false;
  bool shadowMapEnabled = false;
  int shadowMapType = 0;
  bool toneMapping = false;
  bool physicallyCorrectLights = false;
  bool premultipliedAlpha = false;
  bool alphaTest = false;
  bool bIsTransparent = false;
  float alphaTestValue = 0.0f;
  bool doubleSided = false;
  bool flipSided = false;
  int depthPacking = 0;
  bool standard = true;
  int ShaderMode = 0;
};

// Declarations of the engine inputs that the physically based roots expect
// from the program prefix (matrices, camera position, vertex attributes).
extern const char* const kEngineVertexInputs;
extern const char* const kEngineFragmentInputs;

class CShaderCache {
 public:
  struct ShaderNameEntry {
    std::string shader_id;
    std::string vertex;
    std::string fragment;
  };

  CShaderCache();
  CShaderCache(const CShaderCache&) = delete;
  CShaderCache& operator=(const CShaderCache&) = delete;
  virtual ~CShaderCache();

  // Null (reported) for a null definition or a program that does not link;
  // a failed key is not stored, so the next request tries again.
  CShaderProgram* GetStandardProgram(const StandardMaterialDef* def, int directional_lights, int point_lights);
  // Fills the definition's empty outline slot and returns the flat-colour
  // program; null when that fails.
  CShaderProgram* GetToonPrograms(ToonMaterialDef* def, int directional_lights, int point_lights);
  bool BuildPassPrograms(BaseMaterial* material, int directional_lights, int point_lights);
  bool HasShaderName(const std::string& shader_id) const { return shaderNames_.count(shader_id) != 0; }

  // The record GetStandardProgram makes for a definition.
  ProgramParameters MakeStandardParameters(const StandardMaterialDef& def, int directional_lights,
                                           int point_lights) const;
  const std::map<std::string, CShaderProgram*>& programs() const { return programs_; }

  static std::string MakeProgramKey(const ProgramParameters& p);
  static std::string BuildVertexPrefix(const ProgramParameters& p);
  static std::string BuildFragmentPrefix(const ProgramParameters& p);
  static std::string LightCountBlock(int directional_lights, int point_lights);
  // Replaces "#include <name>" by the library text, rescanning from the
  // start after each replacement. Stops (reported) after kMaxIncludeExpansions
  // replacements, which only a cycle reaches.
  static std::string ExpandIncludes(const std::string& text);
  static std::string ExpandIncludes(const std::string& text, const std::map<std::string, std::string>& chunks);
  static constexpr int kMaxIncludeExpansions = 4096;

  static void AppendKeyFlag(std::string& key, const char* label, bool flag);
  static void AppendKeyInt(std::string& key, const char* label, int value);
  static void AppendKeyFloat(std::string& key, const char* label, float value);
  // Six significant digits, no trailing zeros ("%g").
  static std::string FormatFloat(float value);
  static bool GetEncodingComponents(int code, std::string* stem, std::string* arguments);
  static std::string GetTexelDecodingFunction(const std::string& function_name, int code);
  static std::string GetTexelEncodingFunction(const std::string& function_name, int code);
  static std::string GetShadowMapTypeName(int type);
  static std::string GetCombineName(int combine);
  static std::string GetDepthPackingName(int packing);
  static bool ReplaceFirst(const std::string& word, std::string& text, int number);
  static std::string ReplaceLightNums(std::string text);
  static int GetTextureEncoding() { return 3001; }
  // Appends the text to "./<name>.glsl"; names other than letters, digits
  // and "_-." (or holding "..") are refused.
  static void DumpShader(const std::string& name, const std::string& text);

 private:
  CShaderProgram* LinkProgram(const std::string& vertex, const std::string& fragment);

  std::map<std::string, CShaderProgram*> programs_;
  std::map<std::string, ShaderNameEntry> shaderNames_;
};

}  // namespace gxrender
