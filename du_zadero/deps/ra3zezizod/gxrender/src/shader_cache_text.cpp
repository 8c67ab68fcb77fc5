// Text side of the generated programs: keys, define prefixes, include
// expansion, encoding and name helpers, and the diagnostic dump.
#include <cstdio>

#include "dz/c_numbers.h"
#include "gxrender/report.h"
#include "gxrender/shader_cache.h"
#include "gxrender/shader_chunk.h"

namespace gxrender {

// The #ifdef blocks are settled by defines that stand above them, so in the finished source this
// text has to follow the output of BuildVertexPrefix. With USE_MORPHTARGETS on there are eight
// morph attributes either way: four targets and four normals with USE_MORPHNORMALS, eight targets
// without. The names position, normal, uv, color, skinIndex and skinWeight are ones that
// CShaderProgram binds to fixed locations, so a rename here loses the binding.
const char* const kEngineVertexInputs =
    "uniform mat4 modelMatrix;\n"
    "uniform mat4 worldNormalMatrix;\n"
    "uniform mat4 modelViewMatrix;\n"
    "uniform mat4 projectionMatrix;\n"
    "uniform mat4 viewMatrix;\n"
    "uniform mat3 normalMatrix;\n"
    "uniform vec3 cameraPosition;\n"
    "attribute vec3 position;\n"
    "attribute vec3 normal;\n"
    "attribute vec2 uv;\n"
    "#ifdef USE_COLOR\n"
    "    attribute vec3 color;\n"
    "#endif\n"
    "#ifdef USE_MORPHTARGETS\n"
    "    attribute vec3 morphTarget0;\n"
    "    attribute vec3 morphTarget1;\n"
    "    attribute vec3 morphTarget2;\n"
    "    attribute vec3 morphTarget3;\n"
    "    #ifdef USE_MORPHNORMALS\n"
    "        attribute vec3 morphNormal0;\n"
    "        attribute vec3 morphNormal1;\n"
    "        attribute vec3 morphNormal2;\n"
    "        attribute vec3 morphNormal3;\n"
    "    #else\n"
    "        attribute vec3 morphTarget4;\n"
    "        attribute vec3 morphTarget5;\n"
    "        attribute vec3 morphTarget6;\n"
    "        attribute vec3 morphTarget7;\n"
    "    #endif\n"
    "#endif\n"
    "#ifdef USE_SKINNING\n"
    "    attribute vec4 skinIndex;\n"
    "    attribute vec4 skinWeight;\n"
    "#endif\n";

// Both uniforms are also declared for the vertex stage, and GLSL refuses to link a uniform whose
// type differs between the stages, so change the two texts together.
const char* const kEngineFragmentInputs =
    "uniform mat4 viewMatrix;\n"
    "uniform vec3 cameraPosition;\n";

// A clear flag adds nothing; a set one shows by its label alone, so vertexTex adds "vertexTex-".
void CShaderCache::AppendKeyFlag(std::string& key, const char* label, bool flag) {
  if (flag) key.append(label).append("-");
}

// The value is written even when it is 0, as in "maxBones:0-"; the closing dash keeps it apart
// from the next label.
void CShaderCache::AppendKeyInt(std::string& key, const char* label, int value) {
  key.append(label).append(":").append(std::to_string(value)).append("-");
}

// %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 2.0 gives "2" and
// 1000000 gives "1e+06". A whole number comes out looking like an integer, which matters where the
// text ends up in GLSL.
std::string CShaderCache::FormatFloat(float value) {
  char text[32];
  dz::SnprintfC(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Values that agree to six significant digits add the same text: 0.1234561 and 0.1234562 both give
// 0.123456.
void CShaderCache::AppendKeyFloat(std::string& key, const char* label, float value) {
  key.append(label).append(":").append(FormatFloat(value)).append("-");
}

// Joins the parameters in one fixed order, so equal parameters give equal text. The three names
// come first, with no dash after materialName: names s, highp and m with vertexTex set start the
// key as "s-highp-mvertexTex-".
std::string CShaderCache::MakeProgramKey(const ProgramParameters& p) {
  std::string key = p.shaderName + "-" + p.precision + "-" + p.materialName;
  AppendKeyFlag(key, "vertexTex", p.vertexTex);
  AppendKeyFlag(key, "baseMap", p.baseMap);
  AppendKeyFlag(key, "envMap", p.envMap);
  AppendKeyInt(key, "envMapMode", p.envMapMode);
  AppendKeyInt(key, "envMapCubeUV", p.envMapCubeUV);
  AppendKeyFlag(key, "lightMap", p.lightMap);
  AppendKeyFlag(key, "aoMap", p.aoMap);
  AppendKeyFlag(key, "emissiveMap", p.emissiveMap);
  AppendKeyInt(key, "emissiveMapEncoding", p.emissiveMapEncoding);
  AppendKeyFlag(key, "bumpMap", p.bumpMap);
  AppendKeyFlag(key, "normalMap", p.normalMap);
  AppendKeyFlag(key, "displacementMap", p.displacementMap);
  AppendKeyFlag(key, "roughnessMap", p.roughnessMap);
  AppendKeyFlag(key, "metalnessMap", p.metalnessMap);
  AppendKeyFlag(key, "specularMap", p.specularMap);
  AppendKeyFlag(key, "alphaMap", p.alphaMap);
  AppendKeyFlag(key, "gradientMap", p.gradientMap);
  AppendKeyInt(key, "combine", p.combine);
  AppendKeyFlag(key, "vertexColors", p.vertexColors);
  // The fog flags are keyed apart because the prefixes combine them in pairs: USE_FOG needs fog
  // and useFog, FOG_EXP2 needs useFog and fogExp.
  AppendKeyFlag(key, "fog", p.fog);
  AppendKeyFlag(key, "useFog", p.useFog);
  AppendKeyFlag(key, "fogExp", p.fogExp);
  AppendKeyFlag(key, "flatShading", p.flatShading);
  AppendKeyFlag(key, "sizeAttenuation", p.sizeAttenuation);
  AppendKeyFlag(key, "logarithmicDepthBuffer", p.logarithmicDepthBuffer);
  AppendKeyFlag(key, "skinning", p.skinning);
  AppendKeyInt(key, "maxBones", p.maxBones);
  AppendKeyFlag(key, "useVertexTexture", p.useVertexTexture);
  AppendKeyFlag(key, "morphTargets", p.morphTargets);
  AppendKeyFlag(key, "morphNormals", p.morphNormals);
  AppendKeyFlag(key, "dithering", p.dithering);
  AppendKeyFlag(key, "shadowMapEnabled", p.shadowMapEnabled);
  AppendKeyInt(key, "shadowMapType", p.shadowMapType);
  AppendKeyFlag(key, "toneMapping", p.toneMapping);
  AppendKeyFlag(key, "physicallyCorrectLights", p.physicallyCorrectLights);
  AppendKeyFlag(key, "premultipliedAlpha", p.premultipliedAlpha);
  AppendKeyFlag(key, "alphaTest", p.alphaTest);
  AppendKeyFlag(key, "bIsTransparent", p.bIsTransparent);
  AppendKeyInt(key, "ShaderMode", p.ShaderMode);
  AppendKeyFlag(key, "doubleSided", p.doubleSided);
  AppendKeyFlag(key, "flipSided", p.flipSided);
  AppendKeyInt(key, "depthPacking", p.depthPacking);
  AppendKeyInt(key, "numDirLights", p.numDirLights);
  AppendKeyInt(key, "numPointLights", p.numPointLights);
  AppendKeyInt(key, "numSpotLights", p.numSpotLights);
  AppendKeyFlag(key, "_ScrollingEffectMask", p._ScrollingEffectMask);
  AppendKeyInt(key, "_ScrollingEffectMaskMapEncoding", p._ScrollingEffectMaskMapEncoding);
  return key;
}

namespace {

// The text has to bring its own newline, because a directive runs to the end of its line and would
// swallow whatever is appended next.
void Line(std::string& out, bool condition, const char* line) {
  if (condition) out.append(line);
}

// Has to open both prefixes: a GLSL ES fragment shader has no default float precision, so no plain
// float may be declared before this. Giving both stages the same precision also keeps the uniforms
// they share compatible at link time.
std::string CommonHead(const ProgramParameters& p) {
  return "precision " + p.precision + " float;\n" + "precision " + p.precision + " int;\n" +
         "#define SHADER_NAME " + p.shaderName + "\n";
}

// A float literal GLSL accepts: a whole number gets ".0".
std::string AlphaTestLiteral(float value) {
  std::string text = CShaderCache::FormatFloat(value);
  // GLSL ES does not turn an int into a float by itself, so "1" becomes "1.0", while "0.5" and
  // "1e+06" already read as floats. The n catches "inf" and "nan", which get no suffix.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// The numbering is not that of GetCombineName: here 1 is multiply, 2 mix and 3 add, there 1 is mix
// and 2 add.
const char* EnvMapBlendingName(int blending) {
  switch (blending) {
    case 1:
      return "ENVMAP_BLENDING_MULTIPLY";
    case 2:
      return "ENVMAP_BLENDING_MIX";
    case 3:
      return "ENVMAP_BLENDING_ADD";
    default:
      // 0, and any value outside the table, blends nothing.
      return "ENVMAP_BLENDING_NONE";
  }
}

}  // namespace

// Turns the flags into defines for the vertex stage. A define that guards a varying has to be
// written here and in BuildFragmentPrefix from the same flags, or the fragment stage may read a
// varying that the vertex stage does not declare, and the link fails.
std::string CShaderCache::BuildVertexPrefix(const ProgramParameters& p) {
  std::string out = CommonHead(p);
  Line(out, p.vertexTex, "#define VERTEX_TEXTURES\n");
  out += "#define GAMMA_FACTOR " + FormatFloat(p.gammaFactor) + "\n";
  out += "#define MAX_BONES " + std::to_string(p.maxBones) + "\n";
  Line(out, p.fog && p.useFog, "#define USE_FOG\n");
  Line(out, p.useFog && p.fogExp, "#define FOG_EXP2\n");
  Line(out, p.baseMap, "#define USE_MAP\n");
  Line(out, p.envMap, "#define USE_ENVMAP\n");
  Line(out, p.lightMap, "#define USE_LIGHTMAP\n");
  Line(out, p.aoMap, "#define USE_AOMAP\n");
  Line(out, p.emission, "#define _EMISSION\n");
  Line(out, p.emissiveMap, "#define USE_EMISSIVEMAP\n");
  Line(out, p.bumpMap, "#define USE_BUMPMAP\n");
  Line(out, p.normalMap, "#define USE_NORMALMAP\n");
  // Displacement samples its map in the vertex stage, so it also needs vertexTex; the fragment
  // prefix has no such line.
  Line(out, p.displacementMap && p.vertexTex, "#define USE_DISPLACEMENTMAP\n");
  Line(out, p.specularMap, "#define USE_SPECULARMAP\n");
  Line(out, p.roughnessMap, "#define USE_ROUGHNESSMAP\n");
  Line(out, p.metalnessMap, "#define USE_METALNESSMAP\n");
  Line(out, p.alphaMap, "#define USE_ALPHAMAP\n");
  Line(out, p.vertexColors, "#define USE_COLOR\n");
  Line(out, p.flatShading, "#define FLAT_SHADED\n");
  Line(out, p.skinning, "#define USE_SKINNING\n");
  Line(out, p.useVertexTexture, "#define BONE_TEXTURE\n");
  Line(out, p.morphTargets, "#define USE_MORPHTARGETS\n");
  // Flat shading wins over morph normals. With both flags and morphTargets set,
  // kEngineVertexInputs then declares morphTarget4 to morphTarget7 in place of the four morph
  // normals.
  Line(out, p.morphNormals && !p.flatShading, "#define USE_MORPHNORMALS\n");
  Line(out, p.doubleSided, "#define DOUBLE_SIDED\n");
  Line(out, p.flipSided, "#define FLIP_SIDED\n");
  Line(out, p.shadowMapEnabled, "#define USE_SHADOWMAP\n");
  Line(out, p.sizeAttenuation, "#define USE_SIZEATTENUATION\n");
  Line(out, p.logarithmicDepthBuffer, "#define USE_LOGDEPTHBUF\n");
  Line(out, p._ScrollingEffectMask, "#define _USE_SCROLLEFFECT_ON\n");
  out += "#define NUM_CLIPPING_PLANES 0\n\n";
  return out;
}

std::string CShaderCache::BuildFragmentPrefix(const ProgramParameters& p) {
  std::string out = CommonHead(p);
  Line(out, p.standard, "#define STANDARD\n");
  // At most one of ALPHATEST, TRANSPARENT and FADE is defined. Mode 1 with alphaTest clear defines
  // none of them, as does a mode outside 1 to 3. Mode 1 with alphaTest set and a value of 0.5
  // gives "#define ALPHATEST 0.5".
  if (p.ShaderMode == 1 && p.alphaTest) {
    out += "#define ALPHATEST " + AlphaTestLiteral(p.alphaTestValue) + "\n";
  } else if (p.ShaderMode == 2) {
    out += "#define TRANSPARENT\n";
  } else if (p.ShaderMode == 3) {
    out += "#define FADE\n";
  }
  out += "#define GAMMA_FACTOR " + FormatFloat(p.gammaFactor) + "\n";
  Line(out, p.fog && p.useFog, "#define USE_FOG\n");
  Line(out, p.useFog && p.fogExp, "#define FOG_EXP2\n");
  Line(out, p.baseMap, "#define USE_MAP\n");
  Line(out, p.envMap, "#define USE_ENVMAP\n");
  Line(out, p.envMapMode == 1, "#define ENVMAP_MODE_REFLECTION\n");
  // With an environment map exactly one blending define is written, even for an unknown value, so
  // the shader text can rely on finding one.
  if (p.envMap) out += std::string("#define ") + EnvMapBlendingName(p.envMapBlending) + "\n";
  Line(out, p.lightMap, "#define USE_LIGHTMAP\n");
  Line(out, p.aoMap, "#define USE_AOMAP\n");
  Line(out, p.emission, "#define _EMISSION\n");
  Line(out, p.emissiveMap, "#define USE_EMISSIVEMAP\n");
  Line(out, p.bumpMap, "#define USE_BUMPMAP\n");
  Line(out, p.normalMap, "#define USE_NORMALMAP\n");
  Line(out, p.specularMap, "#define USE_SPECULARMAP\n");
  Line(out, p.roughnessMap, "#define USE_ROUGHNESSMAP\n");
  Line(out, p.metalnessMap, "#define USE_METALNESSMAP\n");
  Line(out, p.alphaMap, "#define USE_ALPHAMAP\n");
  Line(out, p.vertexColors, "#define USE_COLOR\n");
  Line(out, p.gradientMap, "#define USE_GRADIENTMAP\n");
  Line(out, p.flatShading, "#define FLAT_SHADED\n");
  Line(out, p.doubleSided, "#define DOUBLE_SIDED\n");
  Line(out, p.flipSided, "#define FLIP_SIDED\n");
  Line(out, p.shadowMapEnabled, "#define USE_SHADOWMAP\n");
  Line(out, p.premultipliedAlpha, "#define PREMULTIPLIED_ALPHA\n");
  Line(out, p.physicallyCorrectLights, "#define PHYSICALLY_CORRECT_LIGHTS\n");
  Line(out, p.logarithmicDepthBuffer, "#define USE_LOGDEPTHBUF\n");
  Line(out, p._ScrollingEffectMask, "#define _USE_SCROLLEFFECT_ON\n");
  Line(out, p.dithering, "#define DITHERING\n");
  out += "#define NUM_CLIPPING_PLANES 0\n\n";
  return out;
}

// Spot, rect area and hemisphere counts are fixed at 0, whatever the scene holds; only the two
// arguments vary.
std::string CShaderCache::LightCountBlock(int directional_lights, int point_lights) {
  return "#define NUM_DIR_LIGHTS " + std::to_string(directional_lights) + "\n" + "#define NUM_POINT_LIGHTS " +
         std::to_string(point_lights) + "\n" +
         "#define NUM_SPOT_LIGHTS 0\n#define NUM_RECT_AREA_LIGHTS 0\n#define NUM_HEMI_LIGHTS 0\n";
}

std::string CShaderCache::ExpandIncludes(const std::string& text) {
  // The dereference holds because GetShaderChunks builds the map on first use and does not return
  // null.
  return ExpandIncludes(text, *GetShaderChunks());
}

// Replaces one include at a time and searches again from the start, so includes inside an inserted
// chunk are expanded too. A name that is not in the map is replaced by nothing, without a report.
// Text without a complete include comes back as it is.
std::string CShaderCache::ExpandIncludes(const std::string& text, const std::map<std::string, std::string>& chunks) {
  static const char kInclude[] = "#include";
  std::string out = text;
  for (int expansions = 0;; ++expansions) {
    const size_t at = out.find(kInclude);
    if (at == std::string::npos) return out;
    const size_t open = out.find('<', at);
    if (open == std::string::npos) return out;
    const size_t close = out.find('>', open);
    if (close == std::string::npos) return out;
    // Tested after the search, so text that needs exactly kMaxIncludeExpansions replacements still
    // finishes without a report. On stopping, the remaining includes stay in the returned text.
    if (expansions == kMaxIncludeExpansions) {
      // Only a chunk that includes itself, directly or not, gets here.
      GX3D_REPORT("==== de3rido error ==== shader include expansion stopped after %d includes at <%s>",
                  kMaxIncludeExpansions, out.substr(open + 1, close - open - 1).c_str());
      return out;
    }
    // For "#include <a>" at position 0, open is 9 and close is 11, so 12 characters are replaced
    // by the chunk named "a".
    out.replace(at, close + 1 - at, ShaderChunk::GetChunk(&chunks, out.substr(open + 1, close - open - 1)));
  }
}

// Splits an encoding into the stem of a GLSL function name and its argument list. For an unknown
// code it returns false and leaves both outputs untouched.
bool CShaderCache::GetEncodingComponents(int code, std::string* stem, std::string* arguments) {
  struct Row {
    int code;
    const char* stem;
    const char* arguments;
  };
  // 3004 and 3005 share a stem and differ only in the second argument. GAMMA_FACTOR is wrapped in
  // float() because FormatFloat writes a whole factor such as 2 without a point. Both prefixes
  // define it.
  static const Row kRows[] = {
      {3000, "Linear", "( value )"},       {3001, "sRGB", "( value )"},
      {3002, "RGBE", "( value )"},         {3004, "RGBM", "( value, 7.0 )"},
      {3005, "RGBM", "( value, 16.0 )"},   {3006, "RGBD", "( value, 256.0 )"},
      {3007, "Gamma", "( value, float( GAMMA_FACTOR ) )"},
  };
  for (const Row& row : kRows) {
    if (row.code == code) {
      *stem = row.stem;
      *arguments = row.arguments;
      return true;
    }
  }
  return false;
}

// Name f and code 3004 give "vec4 f( vec4 value ) { return RGBMToLinear( value, 7.0 ); }". An
// unknown code gives an empty string, so nothing named f is defined and a shader that calls it
// does not compile.
std::string CShaderCache::GetTexelDecodingFunction(const std::string& function_name, int code) {
  std::string stem, arguments;
  if (!GetEncodingComponents(code, &stem, &arguments)) return std::string();
  return "vec4 " + function_name + "( vec4 value ) { return " + stem + "ToLinear" + arguments + "; }\n";
}

// The mirror of the decoder, with the stem after "LinearTo": code 3001 calls LinearTosRGB( value
// ).
std::string CShaderCache::GetTexelEncodingFunction(const std::string& function_name, int code) {
  std::string stem, arguments;
  if (!GetEncodingComponents(code, &stem, &arguments)) return std::string();
  return "vec4 " + function_name + "( vec4 value ) { return LinearTo" + stem + arguments + "; }\n";
}

// Any value other than 1 or 2 counts as basic.
std::string CShaderCache::GetShadowMapTypeName(int type) {
  return type == 1 ? "PCFShadowMap" : type == 2 ? "PCFSoftShadowMap" : "BasicShadowMap";
}

std::string CShaderCache::GetCombineName(int combine) {
  return combine == 1 ? "MixOperation" : combine == 2 ? "AddOperation" : "MultiplyOperation";
}

std::string CShaderCache::GetDepthPackingName(int packing) {
  return packing == 3201 ? "RGBADepthPacking" : "BasicDepthPacking";
}

// Matches plain text, not whole identifiers, so a longer name that contains the word is changed
// too.
bool CShaderCache::ReplaceFirst(const std::string& word, std::string& text, int number) {
  const size_t at = text.find(word);
  // find reports an empty word at position 0, so without this test the number would be inserted at
  // the front and a caller looping until false would not end.
  if (word.empty() || at == std::string::npos) return false;
  text.replace(at, word.size(), std::to_string(number));
  return true;
}

// Puts fixed counts in place of the names, one directional light and 0 of the rest: "i <
// NUM_DIR_LIGHTS" becomes "i < 1". It must not run over the output of LightCountBlock, where
// "#define NUM_DIR_LIGHTS 1" would turn into "#define 1 1".
std::string CShaderCache::ReplaceLightNums(std::string text) {
  static const std::pair<const char*, int> kPlaceholders[] = {
      {"NUM_POINT_LIGHTS", 0}, {"NUM_DIR_LIGHTS", 1}, {"NUM_HEMI_LIGHTS", 0},
      {"NUM_RECT_AREA_LIGHTS", 0}, {"NUM_SPOT_LIGHTS", 0},
  };
  // Starts over after each hit until a full pass finds nothing. This ends because each hit removes
  // one name and the digits put in cannot form a new one.
  for (bool replaced = true; replaced;) {
    replaced = false;
    for (const auto& placeholder : kPlaceholders) {
      if (ReplaceFirst(placeholder.first, text, placeholder.second)) {
        replaced = true;
        break;
      }
    }
  }
  return text;
}

namespace {

// Names from documents end up in a path: letters, digits and "_-." only,
// never "..", so the dump stays in the working folder.
bool IsSafeDumpName(const std::string& name) {
  // Two dots in a row are refused even inside a name, so "a..b" fails while "a.b" passes.
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    // Compared by ASCII range and not with isalnum, so the result does not depend on the locale
    // and bytes above 127 are refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void CShaderCache::DumpShader(const std::string& name, const std::string& text) {
  const std::string path = "./" + name + ".glsl";
  // The name has to pass before fopen sees the path; a refused name gives the same report as a
  // failed open.
  if (!IsSafeDumpName(name)) {
    GX3D_REPORT("==== de3rido error ==== open shader dump file failed: %s", path.c_str());
    return;
  }
  // Append mode keeps earlier dumps of the same name, and the ruler line below parts them.
  FILE* file = std::fopen(path.c_str(), "a");
  if (!file) {
    GX3D_REPORT("==== de3rido error ==== open shader dump file failed: %s", path.c_str());
    return;
  }
  GX3D_REPORT("==== de3rido error ==== dump shader file to: %s", path.c_str());
  std::fputs("\n================================\n", file);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputs("\n", file);
  std::fclose(file);
}

}  // namespace gxrender
