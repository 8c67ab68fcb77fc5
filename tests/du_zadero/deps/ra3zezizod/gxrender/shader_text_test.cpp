// The chunk library, include expansion, program keys and define prefixes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <set>
#include <thread>

#include <unistd.h>

#include "comma_locale.h"
#include "gxrender/engine_names.h"
#include "gxrender/material_defs.h"
#include "gxrender/shader_cache.h"
#include "gxrender/shader_chunk.h"
#include "gxrender_test_kit.h"
#include "resources/builtin_resource_store.h"

namespace gxrender {
namespace {

// The chunks that may hold includes. NamesTextsAndIncludes rejects an include in any other chunk,
// so a new root has to be listed here.
const char* const kRoots[] = {"glim_standard_cutout_vert",
                              "glim_standard_cutout_frag",
                              "glim_standard_specular_cutout_frag",
                              "glim_standard_specular_transparent_frag",
                              "glim_standard_glsl_vert",
                              "glim_standard_glsl_frag",
                              "meshbasic_vert",
                              "meshbasic_frag",
                              "meshphysical_vert",
                              "meshphysical_frag"};

// Returns the names in text order and keeps duplicates; "#include <common>" gives common. It does
// not evaluate preprocessor conditions, and it expects a <name> after each directive.
std::vector<std::string> IncludedNames(const std::string& text) {
  std::vector<std::string> names;
  for (size_t at = text.find("#include"); at != std::string::npos; at = text.find("#include", at + 1)) {
    const size_t open = text.find('<', at), close = text.find('>', open);
    names.push_back(text.substr(open + 1, close - open - 1));
  }
  return names;
}

TEST(ShaderChunkLibraryTest, NamesTextsAndIncludes) {
  const ShaderChunkMap* chunks = GetShaderChunks();
  ASSERT_NE(chunks, nullptr);
  // The exact count is repeated in the concurrency test below, so adding or removing a chunk means
  // changing both.
  EXPECT_EQ(chunks->size(), 111u);
  // A second request returns the same map rather than a new one.
  EXPECT_EQ(GetShaderChunks(), chunks);
  EXPECT_EQ(ShaderChunk::GetChunk(chunks, "color_pars_fragment"), ShaderChunk::GetChunk(chunks, "color_pars_vertex"));
  // An unknown name and a null map both give an empty string. A misspelt include would therefore
  // vanish without an error, which is why the included names are checked below.
  EXPECT_EQ(ShaderChunk::GetChunk(chunks, "no_such_chunk"), "");
  EXPECT_EQ(ShaderChunk::GetChunk(nullptr, "common"), "");
  const std::set<std::string> roots(std::begin(kRoots), std::end(kRoots));
  const std::set<std::string> port_pieces = {"glim_engine_input", "glim_engine_input_vertex_data",
                                             "glim_uniform_variables", "glim_shader_base", "glim_shader_util"};
  for (const auto& entry : *chunks) {
    EXPECT_FALSE(entry.second.empty()) << entry.first;
    // A NUL inside a chunk would end the source early for any code that reads it as a C string.
    EXPECT_EQ(entry.second.find('\0'), std::string::npos) << entry.first;
    const std::vector<std::string> included = IncludedNames(entry.second);
    if (!roots.count(entry.first)) {
      // The message is evaluated when the expectation fails, and then the list has at least one
      // entry, so included[0] is valid.
      EXPECT_TRUE(included.empty()) << entry.first << " is not a root but includes " << included[0];
      continue;
    }
    for (const std::string& name : included) {
      EXPECT_TRUE(chunks->count(name)) << entry.first << " includes unknown " << name;
      // Roots include known chunks that are not roots, and those include nothing, so the library
      // nests one level deep and cannot form a cycle.
      EXPECT_FALSE(roots.count(name)) << entry.first << " includes root " << name;
    }
    // Expansion leaves nothing to include and is repeatable.
    const std::string expanded = CShaderCache::ExpandIncludes(entry.second);
    EXPECT_EQ(expanded.find("#include"), std::string::npos) << entry.first;
    EXPECT_EQ(CShaderCache::ExpandIncludes(entry.second), expanded);
  }
  for (const std::string& piece : port_pieces) EXPECT_TRUE(chunks->count(piece)) << piece;
}

TEST(ShaderChunkLibraryTest, ConcurrentFirstRequestsSeeOneLibrary) {
  // The library may already be built by another test; both threads must
  // still agree on one complete map.
  const ShaderChunkMap* seen[2] = {nullptr, nullptr};
  // The threads write to different elements, and the results are read after both joins, so the
  // test itself has no data race.
  std::thread a([&] { seen[0] = GetShaderChunks(); });
  std::thread b([&] { seen[1] = GetShaderChunks(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->size(), 111u);
}

// Each included chunk's text appears once, in include order.
TEST(ShaderChunkLibraryTest, ExpandedCutoutFragmentHoldsItsChunksInOrder) {
  const ShaderChunkMap* chunks = GetShaderChunks();
  const std::string root = ShaderChunk::GetChunk(chunks, "glim_standard_cutout_frag");
  const std::vector<std::string> included = IncludedNames(root);
  // GLSL needs a declaration before its use, so the order is part of what is pinned here: the
  // declaring chunks come before the ones that form the body.
  const std::vector<std::string> expected = {
      "common", "packing", "dithering_pars_fragment", "color_pars_fragment", "uv_pars_fragment",
      "uv2_pars_fragment", "map_pars_fragment", "alphamap_pars_fragment", "aomap_pars_fragment",
      "lightmap_pars_fragment", "emissivemap_pars_fragment", "bsdfs", "cube_uv_reflection_fragment",
      "envmap_pars_fragment", "envmap_physical_pars_fragment", "fog_pars_fragment", "lights_pars_begin",
      "lights_physical_pars_fragment", "shadowmap_pars_fragment", "bumpmap_pars_fragment",
      "normalmap_pars_fragment", "roughnessmap_pars_fragment", "metalnessmap_pars_fragment",
      "specularmap_pars_fragment", "logdepthbuf_pars_fragment", "clipping_planes_pars_fragment",
      "clipping_planes_fragment", "logdepthbuf_fragment", "map_fragment", "specularmap_fragment", "color_fragment",
      "alphamap_fragment", "alphatest_fragment", "roughnessmap_fragment", "metalnessmap_fragment",
      "normal_fragment_begin", "normal_fragment_maps", "emissivemap_fragment", "lights_physical_fragment",
      "lights_fragment_begin", "lights_fragment_maps", "lights_fragment_end", "aomap_fragment"};
  // This stops the test on a mismatch, because the search below walks through the expected list
  // and would otherwise report follow-on failures.
  ASSERT_EQ(included, expected);
  const std::string expanded = CShaderCache::ExpandIncludes(root);
  // The search for a chunk starts where the previous one ended, so a chunk that is present but too
  // early counts as missing.
  size_t from = 0;
  for (const std::string& name : expected) {
    const std::string text = ShaderChunk::GetChunk(chunks, name);
    const size_t at = expanded.find(text, from);
    ASSERT_NE(at, std::string::npos) << name << " missing or out of order";
    // Looking again from one character further on finds a second copy, even one that overlaps the
    // first.
    EXPECT_EQ(expanded.find(text, at + 1), std::string::npos) << name << " twice";
    from = at + text.size();
  }
  // The specular roots: scroll mask after the clipping declarations and
  // after the occlusion; the transparent one keeps the specular-map chunks.
  const std::vector<std::string> specular =
      IncludedNames(ShaderChunk::GetChunk(chunks, "glim_standard_specular_cutout_frag"));
  // The size is asserted first so that index 26 and back() below are valid.
  ASSERT_EQ(specular.size(), 45u);
  EXPECT_EQ(specular[26], "scrolling_mask_sampler_varying_declare_frag");
  EXPECT_EQ(specular.back(), "scrolling_mask_color_calculate_frag");
  // The transparent root must include exactly the same chunks in the same order as the cutout root
  // checked above.
  EXPECT_EQ(IncludedNames(ShaderChunk::GetChunk(chunks, "glim_standard_specular_transparent_frag")), expected);
  EXPECT_EQ(IncludedNames(ShaderChunk::GetChunk(chunks, "meshphysical_frag")).size(), 46u);
}

// What the engine's versions of the shared chunks must say.
TEST(ShaderChunkLibraryTest, EngineChangesToSharedChunks) {
  const ShaderChunkMap* chunks = GetShaderChunks();
  // The strings are searched for literally, spaces included. A null absent entry means that
  // nothing has to be missing from that chunk.
  struct Case {
    const char* chunk;
    const char* present;
    const char* absent;
  } cases[] = {
      {"common", "float intensity;", "rand("},
      {"common", "float Pow5(", nullptr},
      {"bsdfs", "float BRDF_DisneyDiffuse(", nullptr},
      {"bsdfs", "SmithJointGGXVisibilityTerm_GX(", nullptr},
      {"bsdfs", "vec3 FresnelTerm_GX(", nullptr},
      {"bsdfs", "float GGXTerm_GX(", nullptr},
      {"lights_pars_begin", "float range;", nullptr},
      {"lights_pars_begin", "directLight.intensity = directionalLight.intensity;", nullptr},
      {"lights_physical_pars_fragment", "#define DEFAULT_SPECULAR_COEFFICIENT 0.220916301", nullptr},
      {"lights_physical_pars_fragment", "EnergyConservationBetweenDiffuseAndSpecularGX", "perturbNormal"},
      {"lights_physical_fragment", "alpha = 1.0 - oneMinusReflectivity + alpha * oneMinusReflectivity;", nullptr},
      {"lights_fragment_begin", "geometry.viewDir = -normalize(eyeVec);", nullptr},
      {"lights_fragment_begin", "geometry.position = worldPos;", nullptr},
      {"lights_fragment_maps", "#if defined(USE_ENVMAP) && defined(PHYSICAL)", "ENVMAP_TYPE_CUBE_UV"},
      {"envmap_pars_fragment", "uniform mat3 matUpAxis;", nullptr},
      {"envmap_physical_pars_fragment", "matUpAxis *", "viewMatrix"},
      {"map_fragment", "float alpha = 1.0;", "mapTexelToLinear"},
      {"emissivemap_fragment", "totalEmissiveRadiance = texture2D(emissiveMap, vUv).rgb;", "ToLinear"},
      {"metalnessmap_fragment", "smoothnessFactor *= texelMetalness.a;", nullptr},
      {"roughnessmap_fragment", "roughnessFactor *= texelRoughness.r;", nullptr},
      {"specularmap_fragment", "specColor = texture2D(specularMap, vUv).rgb;", nullptr},
      {"normal_fragment_maps", "dot(TBN0.xyz, mapN)", nullptr},
      {"normalmap_pars_fragment", "uniform vec2 normalScale;", "perturbNormal2Arb"},
      {"defaultnormal_vertex", "worldNormalMatrix", nullptr},
      {"worldpos_vertex", "#if", "worldPosition ="},
      {"skinnormal_vertex", "USE_SKINNING", "boneMat"},
      {"uv_pars_vertex", "_USE_SCROLLEFFECT_ON", nullptr},
      {"uv_pars_fragment", "_USE_SCROLLEFFECT_ON", nullptr},
      {"skin_params_vert", "uniform vec4 skinningMatrix[180];", nullptr},
  };
  for (const Case& c : cases) {
    // A chunk missing from the library gives an empty text, so it fails the first expectation
    // instead of crashing the test.
    const std::string text = ShaderChunk::GetChunk(chunks, c.chunk);
    EXPECT_NE(text.find(c.present), std::string::npos) << c.chunk << " lacks " << c.present;
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.chunk << " holds " << c.absent;
    }
  }
}

TEST(IncludeExpansionTest, EdgeCasesAndCycleGuard) {
  // Chunk a wraps its include in angle brackets to check where a name ends; self and ping with
  // pong are cycles of length one and two.
  const std::map<std::string, std::string> chunks = {
      {"a", "A<#include <b>>"}, {"b", "B"}, {"self", "x #include <self>"},
      {"ping", "#include <pong>"}, {"pong", "#include <ping>"}};
  EXPECT_EQ(CShaderCache::ExpandIncludes("plain text", chunks), "plain text");
  // The text first becomes "1 A<#include <b>> 2". The inner name ends at the first closing
  // bracket, so the second one stays and the result is "1 A<B> 2".
  EXPECT_EQ(CShaderCache::ExpandIncludes("1 #include <a> 2", chunks), "1 A<B> 2");
  // An unknown chunk is replaced by nothing, and the text after the directive is kept.
  EXPECT_EQ(CShaderCache::ExpandIncludes("#include <missing>;", chunks), ";");
  // Anything between "#include" and "<" goes with the line.
  EXPECT_EQ(CShaderCache::ExpandIncludes("#include junk <b>", chunks), "B");
  // No ">" after the next "<": stop with what was done.
  EXPECT_EQ(CShaderCache::ExpandIncludes("#include <b> #include <b", chunks), "B #include <b");
  gxtest::ReportCapture reports;
  for (const char* cycle : {"#include <self>", "#include <ping>"}) {
    // The reports are cleared for each cycle so that the second one has to produce its own
    // message.
    reports.Clear();
    const std::string out = CShaderCache::ExpandIncludes(cycle, chunks);
    // Expansion of a cycle gives up and returns text with an include still in it, rather than
    // running forever.
    EXPECT_NE(out.find("#include"), std::string::npos);
    EXPECT_TRUE(reports.Contains("shader include expansion stopped after")) << cycle;
  }
}

// ---- keys and prefixes: a line-by-line transcription of the rules ----

std::string F(float v) {
  // Six significant digits: 0.123456789 becomes 0.123457, 1 stays without a decimal point and 1e-7
  // becomes 1e-07. The decimal sign follows the C locale, so the expected texts rely on one that
  // writes a point.
  char t[32];
  std::snprintf(t, sizeof t, "%g", static_cast<double>(v));
  return t;
}

// The order of the calls is the key's format. Moving one here without the same move in
// MakeProgramKey makes the sweep fail.
std::string ExpectedKey(const ProgramParameters& p) {
  std::ostringstream k;
  // A flag leaves a trace just when it is set: true gives "baseMap-" and false gives nothing.
  auto flag = [&](const char* l, bool b) {
    if (b) k << l << "-";
  };
  // A number is written even when it is 0, as in "envMapMode:0-", and also when the map it belongs
  // to is absent.
  auto num = [&](const char* l, int v) { k << l << ":" << v << "-"; };
  // No separator follows the material name, so the next entry joins it directly: material mat with
  // vertexTex set reads "matvertexTex-".
  k << p.shaderName << "-" << p.precision << "-" << p.materialName;
  flag("vertexTex", p.vertexTex);
  flag("baseMap", p.baseMap);
  flag("envMap", p.envMap);
  num("envMapMode", p.envMapMode);
  num("envMapCubeUV", p.envMapCubeUV);
  flag("lightMap", p.lightMap);
  flag("aoMap", p.aoMap);
  flag("emissiveMap", p.emissiveMap);
  num("emissiveMapEncoding", p.emissiveMapEncoding);
  flag("bumpMap", p.bumpMap);
  flag("normalMap", p.normalMap);
  flag("displacementMap", p.displacementMap);
  flag("roughnessMap", p.roughnessMap);
  flag("metalnessMap", p.metalnessMap);
  flag("specularMap", p.specularMap);
  flag("alphaMap", p.alphaMap);
  flag("gradientMap", p.gradientMap);
  num("combine", p.combine);
  flag("vertexColors", p.vertexColors);
  flag("fog", p.fog);
  flag("useFog", p.useFog);
  flag("fogExp", p.fogExp);
  flag("flatShading", p.flatShading);
  flag("sizeAttenuation", p.sizeAttenuation);
  flag("logarithmicDepthBuffer", p.logarithmicDepthBuffer);
  flag("skinning", p.skinning);
  num("maxBones", p.maxBones);
  flag("useVertexTexture", p.useVertexTexture);
  flag("morphTargets", p.morphTargets);
  flag("morphNormals", p.morphNormals);
  flag("dithering", p.dithering);
  flag("shadowMapEnabled", p.shadowMapEnabled);
  num("shadowMapType", p.shadowMapType);
  flag("toneMapping", p.toneMapping);
  flag("physicallyCorrectLights", p.physicallyCorrectLights);
  flag("premultipliedAlpha", p.premultipliedAlpha);
  flag("alphaTest", p.alphaTest);
  flag("bIsTransparent", p.bIsTransparent);
  num("ShaderMode", p.ShaderMode);
  flag("doubleSided", p.doubleSided);
  flag("flipSided", p.flipSided);
  num("depthPacking", p.depthPacking);
  num("numDirLights", p.numDirLights);
  num("numPointLights", p.numPointLights);
  num("numSpotLights", p.numSpotLights);
  flag("_ScrollingEffectMask", p._ScrollingEffectMask);
  num("_ScrollingEffectMaskMapEncoding", p._ScrollingEffectMaskMapEncoding);
  return k.str();
}

// Takes the parameters in the order of the expected text. Skinning, morphing, displacement and
// size attenuation appear in this prefix and not in the fragment one.
std::string ExpectedVertexPrefix(const ProgramParameters& p) {
  std::ostringstream s;
  s << "precision " << p.precision << " float;\n";
  s << "precision " << p.precision << " int;\n";
  s << "#define SHADER_NAME " << p.shaderName << "\n";
  if (p.vertexTex) s << "#define VERTEX_TEXTURES\n";
  // No ".0" is added here, so a gamma factor of 1 is written as 1, unlike the alpha test value in
  // the fragment prefix.
  s << "#define GAMMA_FACTOR " << F(p.gammaFactor) << "\n";
  s << "#define MAX_BONES " << p.maxBones << "\n";
  // USE_FOG needs both fog and useFog, while FOG_EXP2 depends on useFog and fogExp. With fog off
  // and the other two on, FOG_EXP2 stands alone.
  if (p.fog && p.useFog) s << "#define USE_FOG\n";
  if (p.useFog && p.fogExp) s << "#define FOG_EXP2\n";
  if (p.baseMap) s << "#define USE_MAP\n";
  if (p.envMap) s << "#define USE_ENVMAP\n";
  if (p.lightMap) s << "#define USE_LIGHTMAP\n";
  if (p.aoMap) s << "#define USE_AOMAP\n";
  if (p.emission) s << "#define _EMISSION\n";
  if (p.emissiveMap) s << "#define USE_EMISSIVEMAP\n";
  if (p.bumpMap) s << "#define USE_BUMPMAP\n";
  if (p.normalMap) s << "#define USE_NORMALMAP\n";
  // A displacement map counts only together with vertex textures, as it is sampled in the vertex
  // stage.
  if (p.displacementMap && p.vertexTex) s << "#define USE_DISPLACEMENTMAP\n";
  if (p.specularMap) s << "#define USE_SPECULARMAP\n";
  if (p.roughnessMap) s << "#define USE_ROUGHNESSMAP\n";
  if (p.metalnessMap) s << "#define USE_METALNESSMAP\n";
  if (p.alphaMap) s << "#define USE_ALPHAMAP\n";
  if (p.vertexColors) s << "#define USE_COLOR\n";
  if (p.flatShading) s << "#define FLAT_SHADED\n";
  if (p.skinning) s << "#define USE_SKINNING\n";
  if (p.useVertexTexture) s << "#define BONE_TEXTURE\n";
  if (p.morphTargets) s << "#define USE_MORPHTARGETS\n";
  // Flat shading suppresses the morphed normals even if the flag for them is set.
  if (p.morphNormals && !p.flatShading) s << "#define USE_MORPHNORMALS\n";
  if (p.doubleSided) s << "#define DOUBLE_SIDED\n";
  if (p.flipSided) s << "#define FLIP_SIDED\n";
  if (p.shadowMapEnabled) s << "#define USE_SHADOWMAP\n";
  if (p.sizeAttenuation) s << "#define USE_SIZEATTENUATION\n";
  if (p.logarithmicDepthBuffer) s << "#define USE_LOGDEPTHBUF\n";
  if (p._ScrollingEffectMask) s << "#define _USE_SCROLLEFFECT_ON\n";
  // The blank line is part of the expected text and ends the prefix.
  s << "#define NUM_CLIPPING_PLANES 0\n\n";
  return s.str();
}

std::string ExpectedFragmentPrefix(const ProgramParameters& p) {
  std::ostringstream s;
  s << "precision " << p.precision << " float;\n";
  s << "precision " << p.precision << " int;\n";
  s << "#define SHADER_NAME " << p.shaderName << "\n";
  if (p.standard) s << "#define STANDARD\n";
  // Mode 1 without alphaTest writes no define, and neither do modes 0 and 4, which the sweep also
  // draws.
  if (p.ShaderMode == 1 && p.alphaTest) {
    std::string v = F(p.alphaTestValue);
    // GLSL ES does not convert integers to floats implicitly, so 1 has to become 1.0. A value such
    // as 1e-07 is already a float literal and stays as it is.
    if (v.find('.') == std::string::npos && v.find('e') == std::string::npos) v += ".0";
    s << "#define ALPHATEST " << v << "\n";
  } else if (p.ShaderMode == 2) {
    s << "#define TRANSPARENT\n";
  } else if (p.ShaderMode == 3) {
    s << "#define FADE\n";
  }
  s << "#define GAMMA_FACTOR " << F(p.gammaFactor) << "\n";
  if (p.fog && p.useFog) s << "#define USE_FOG\n";
  if (p.useFog && p.fogExp) s << "#define FOG_EXP2\n";
  if (p.baseMap) s << "#define USE_MAP\n";
  if (p.envMap) s << "#define USE_ENVMAP\n";
  // This line depends on the mode alone and appears even without an environment map. The blending
  // line below does require the map.
  if (p.envMapMode == 1) s << "#define ENVMAP_MODE_REFLECTION\n";
  if (p.envMap) {
    const char* names[] = {"ENVMAP_BLENDING_NONE", "ENVMAP_BLENDING_MULTIPLY", "ENVMAP_BLENDING_MIX",
                           "ENVMAP_BLENDING_ADD"};
    // Values outside 0 to 3 fall back to the first name; the sweep draws -1, 4 and 5 to reach this
    // case.
    s << "#define " << (p.envMapBlending >= 0 && p.envMapBlending <= 3 ? names[p.envMapBlending] : names[0]) << "\n";
  }
  if (p.lightMap) s << "#define USE_LIGHTMAP\n";
  if (p.aoMap) s << "#define USE_AOMAP\n";
  if (p.emission) s << "#define _EMISSION\n";
  if (p.emissiveMap) s << "#define USE_EMISSIVEMAP\n";
  if (p.bumpMap) s << "#define USE_BUMPMAP\n";
  if (p.normalMap) s << "#define USE_NORMALMAP\n";
  if (p.specularMap) s << "#define USE_SPECULARMAP\n";
  if (p.roughnessMap) s << "#define USE_ROUGHNESSMAP\n";
  if (p.metalnessMap) s << "#define USE_METALNESSMAP\n";
  if (p.alphaMap) s << "#define USE_ALPHAMAP\n";
  if (p.vertexColors) s << "#define USE_COLOR\n";
  // The gradient map is defined for the fragment stage and has no line in the vertex prefix.
  if (p.gradientMap) s << "#define USE_GRADIENTMAP\n";
  if (p.flatShading) s << "#define FLAT_SHADED\n";
  if (p.doubleSided) s << "#define DOUBLE_SIDED\n";
  if (p.flipSided) s << "#define FLIP_SIDED\n";
  if (p.shadowMapEnabled) s << "#define USE_SHADOWMAP\n";
  if (p.premultipliedAlpha) s << "#define PREMULTIPLIED_ALPHA\n";
  if (p.physicallyCorrectLights) s << "#define PHYSICALLY_CORRECT_LIGHTS\n";
  if (p.logarithmicDepthBuffer) s << "#define USE_LOGDEPTHBUF\n";
  if (p._ScrollingEffectMask) s << "#define _USE_SCROLLEFFECT_ON\n";
  if (p.dithering) s << "#define DITHERING\n";
  s << "#define NUM_CLIPPING_PLANES 0\n\n";
  return s.str();
}

TEST(ProgramTextTest, SeededSweepMatchesTranscription) {
  // A fixed seed, and the standard fixes the generator's output, so a failing index can be
  // reproduced. Adding or moving a draw changes the cases that follow it.
  std::mt19937 rng(85);
  auto bit = [&] { return (rng() & 1u) != 0; };
  // Both ends are included: small(0, 2) gives 0, 1 or 2.
  auto small = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  // Chosen for their printed forms: 0 and 1 have no decimal point, 1e-7 prints with an exponent
  // and 0.123456789 is rounded to six digits.
  const float kFloats[] = {0.0f, 1.0f, 0.25f, 0.5f, 1e-7f, 2.2f, 0.123456789f};
  for (int i = 0; i < 400; ++i) {
    ProgramParameters p;
    p.shaderName = "glimmerix/id" + std::to_string(i % 3);
    p.materialName = i % 2 ? "mat" : "";
    // One case in five uses the lower precision, so the precision cannot be hard-coded in the
    // texts.
    p.precision = i % 5 ? "highp" : "mediump";
    p.gammaFactor = kFloats[rng() % 7];
    // The pointers refer to this pass's p, so the table is rebuilt for each case. A new flag has
    // to be listed here, or the sweep leaves it at its default.
    bool* flags[] = {&p.vertexTex, &p.baseMap, &p.envMap, &p.lightMap, &p.aoMap, &p.emission, &p.emissiveMap,
                     &p._ScrollingEffectMask, &p.bumpMap, &p.normalMap, &p.displacementMap, &p.roughnessMap,
                     &p.metalnessMap, &p.specularMap, &p.alphaMap, &p.gradientMap, &p.vertexColors, &p.fog,
                     &p.useFog, &p.fogExp, &p.flatShading, &p.sizeAttenuation, &p.logarithmicDepthBuffer,
                     &p.skinning, &p.useVertexTexture, &p.morphTargets, &p.morphNormals, &p.dithering,
                     &p.shadowMapEnabled, &p.toneMapping, &p.physicallyCorrectLights, &p.premultipliedAlpha,
                     &p.alphaTest, &p.bIsTransparent, &p.doubleSided, &p.flipSided, &p.standard};
    for (bool* f : flags) *f = bit();
    p.envMapMode = small(0, 2);
    p.envMapBlending = small(-1, 5);
    p.envMapCubeUV = small(0, 1);
    p.emissiveMapEncoding = small(3000, 3007);
    p._ScrollingEffectMaskMapEncoding = small(3000, 3007);
    p.combine = small(0, 2);
    p.maxBones = small(0, 120);
    p.numDirLights = small(0, 3);
    p.numPointLights = small(0, 3);
    p.numSpotLights = small(0, 1);
    p.shadowMapType = small(0, 2);
    p.depthPacking = small(3200, 3201);
    // Modes 1 to 3 have their own branches in the fragment prefix; 0 and 4 test the values on
    // either side.
    p.ShaderMode = small(0, 4);
    p.alphaTestValue = kFloats[rng() % 7];
    // The first mismatch ends the test, and the index in the message names the case.
    ASSERT_EQ(CShaderCache::MakeProgramKey(p), ExpectedKey(p)) << i;
    ASSERT_EQ(CShaderCache::BuildVertexPrefix(p), ExpectedVertexPrefix(p)) << i;
    ASSERT_EQ(CShaderCache::BuildFragmentPrefix(p), ExpectedFragmentPrefix(p)) << i;
  }
}

// The defines are GLSL whatever the application's locale: under a German
// LC_NUMERIC "%g" writes "2,2", which a shader reads as two arguments.
TEST(ProgramTextTest, FloatDefinesIgnoreTheApplicationLocale) {
  dz_test::CommaNumbers comma;
  // Without such a locale the number format could not change and the test would prove nothing, so
  // it is skipped rather than passed.
  if (!comma.active()) GTEST_SKIP() << "no comma locale (localedef missing)";
  CShaderCache cache;
  StandardMaterialDef def;
  def.shader_id = BuildShaderFolderPrefix() + "glim_standard_cutout";
  def.render_mode = 1;
  def.alpha_test = 1;
  def.alpha_test_ref = 0.25f;
  ProgramParameters p = cache.MakeStandardParameters(def, 0, 0);
  // 2.2f is slightly more than 2.2 as a double; six significant digits bring it back to "2.2".
  p.gammaFactor = 2.2f;
  const std::string fragment = CShaderCache::BuildFragmentPrefix(p);
  // The closing newline is part of the search, so extra digits or a decimal comma would not match.
  EXPECT_NE(fragment.find("#define ALPHATEST 0.25\n"), std::string::npos) << fragment;
  EXPECT_NE(fragment.find("#define GAMMA_FACTOR 2.2\n"), std::string::npos) << fragment;
  EXPECT_NE(CShaderCache::BuildVertexPrefix(p).find("#define GAMMA_FACTOR 2.2\n"), std::string::npos);
}

TEST(ProgramTextTest, DefinitionsToParametersAndPrefixCases) {
  CShaderCache cache;
  StandardMaterialDef def;
  def.shader_id = BuildShaderFolderPrefix() + "glim_standard_cutout";
  def.render_mode = 1;
  // Cutout without an alpha-test threshold: no ALPHATEST line.
  ProgramParameters p = cache.MakeStandardParameters(def, 1, 2);
  // alpha_test has not been set at this point. A threshold define would make the shader discard
  // fragments, so the whole word must be missing.
  EXPECT_EQ(CShaderCache::BuildFragmentPrefix(p).find("ALPHATEST"), std::string::npos);
  EXPECT_EQ(p.vertexShaderName, "glim_standard_cutout_vert");
  EXPECT_EQ(p.fragmentShaderName, "glim_standard_cutout_frag");
  // The two counts passed in end up as the directional and the point light count, in that order;
  // different values would reveal a swap.
  EXPECT_EQ(p.numDirLights, 1);
  EXPECT_EQ(p.numPointLights, 2);
  def.alpha_test = 1;
  // 1.0 checks that the decimal part is added, and 0.25 that a value which already has one is left
  // alone.
  for (const auto& c : {std::make_pair(1.0f, "#define ALPHATEST 1.0\n"), std::make_pair(0.25f, "#define ALPHATEST 0.25\n")}) {
    def.alpha_test_ref = c.first;
    EXPECT_NE(CShaderCache::BuildFragmentPrefix(cache.MakeStandardParameters(def, 0, 0)).find(c.second),
              std::string::npos);
  }
  // Environment map without reflection mode: blending line only; a blending
  // value outside the table blends nothing.
  def.is_env_map = 1;
  def.env_reflection_mode = 0;
  // 7 lies outside the four blending names, so the prefix must fall back to ENVMAP_BLENDING_NONE.
  def.env_blend_mode = 7;
  const std::string fragment = CShaderCache::BuildFragmentPrefix(cache.MakeStandardParameters(def, 0, 0));
  EXPECT_NE(fragment.find("#define ENVMAP_BLENDING_NONE\n"), std::string::npos);
  EXPECT_EQ(fragment.find("ENVMAP_MODE_REFLECTION"), std::string::npos);
  // A lookup that gave an empty name for the unknown value would leave a define without an
  // identifier, which does not compile.
  EXPECT_EQ(fragment.find("#define \n"), std::string::npos);
  // Displacement never reaches the vertex prefix: vertex textures are off.
  CTexture* marker = reinterpret_cast<CTexture*>(&def);  // presence only, never dereferenced
  def.displacement_map = marker;
  EXPECT_EQ(CShaderCache::BuildVertexPrefix(cache.MakeStandardParameters(def, 0, 0)).find("USE_DISPLACEMENTMAP"),
            std::string::npos);
  // The marker is not a real texture, so it is taken out before the definition is used again.
  def.displacement_map = nullptr;
  // A negative fourth emissive component turns emission off.
  def.emissive[3] = -1.0f;
  EXPECT_FALSE(cache.MakeStandardParameters(def, 0, 0).emission);
  // Unknown shader id: no chunk names.
  def.shader_id = "other/glim_standard_cutout";
  // The folder is part of the id. The same file name under another folder is unknown and gives an
  // empty chunk name instead of a near match.
  EXPECT_EQ(cache.MakeStandardParameters(def, 0, 0).vertexShaderName, "");
  EXPECT_FALSE(cache.HasShaderName("other/glim_standard_cutout"));
  EXPECT_TRUE(cache.HasShaderName("glimmerix/glim_standard_glsl"));

  // Distinct counts show which argument fills which line. The spot, area and hemisphere counts are
  // written as 0, so the names are still defined for the chunks that use them.
  EXPECT_EQ(CShaderCache::LightCountBlock(2, 3),
            "#define NUM_DIR_LIGHTS 2\n#define NUM_POINT_LIGHTS 3\n#define NUM_SPOT_LIGHTS 0\n"
            "#define NUM_RECT_AREA_LIGHTS 0\n#define NUM_HEMI_LIGHTS 0\n");
}

TEST(ProgramTextTest, HelperTables) {
  // Pairs an encoding number with the whole function expected for it. 3003 and the unknown 9 give
  // an empty string, so no function is declared for them.
  struct Encoding {
    int code;
    const char* decode;
  } encodings[] = {
      {3000, "vec4 f( vec4 value ) { return LinearToLinear( value ); }\n"},
      {3001, "vec4 f( vec4 value ) { return sRGBToLinear( value ); }\n"},
      {3002, "vec4 f( vec4 value ) { return RGBEToLinear( value ); }\n"},
      {3003, ""},
      {3004, "vec4 f( vec4 value ) { return RGBMToLinear( value, 7.0 ); }\n"},
      {3005, "vec4 f( vec4 value ) { return RGBMToLinear( value, 16.0 ); }\n"},
      {3006, "vec4 f( vec4 value ) { return RGBDToLinear( value, 256.0 ); }\n"},
      {3007, "vec4 f( vec4 value ) { return GammaToLinear( value, float( GAMMA_FACTOR ) ); }\n"},
      {9, ""},
  };
  for (const Encoding& e : encodings) EXPECT_EQ(CShaderCache::GetTexelDecodingFunction("f", e.code), e.decode);
  // The encoder has to use the same range as the decoder for its number, here 16.0 for 3005;
  // otherwise a round trip would change the value.
  EXPECT_EQ(CShaderCache::GetTexelEncodingFunction("g", 3005), "vec4 g( vec4 value ) { return LinearToRGBM( value, 16.0 ); }\n");
  EXPECT_EQ(CShaderCache::GetTexelEncodingFunction("g", 3003), "");
  EXPECT_EQ(CShaderCache::GetShadowMapTypeName(1), "PCFShadowMap");
  EXPECT_EQ(CShaderCache::GetShadowMapTypeName(2), "PCFSoftShadowMap");
  // An unknown shadow map type falls back to the basic name instead of an empty one.
  EXPECT_EQ(CShaderCache::GetShadowMapTypeName(7), "BasicShadowMap");
  EXPECT_EQ(CShaderCache::GetCombineName(1), "MixOperation");
  EXPECT_EQ(CShaderCache::GetCombineName(2), "AddOperation");
  EXPECT_EQ(CShaderCache::GetCombineName(0), "MultiplyOperation");
  EXPECT_EQ(CShaderCache::GetDepthPackingName(3201), "RGBADepthPacking");
  EXPECT_EQ(CShaderCache::GetDepthPackingName(3200), "BasicDepthPacking");
  EXPECT_EQ(CShaderCache::GetTextureEncoding(), 3001);
  std::string key;
  // Each call appends to the same string as label, colon, value and dash, so the three calls build
  // one key. Small values keep their exponent form.
  CShaderCache::AppendKeyFloat(key, "v", 1.0f);
  CShaderCache::AppendKeyFloat(key, "w", 0.5f);
  CShaderCache::AppendKeyFloat(key, "x", 1e-7f);
  EXPECT_EQ(key, "v:1-w:0.5-x:1e-07-");
  std::string text = "a NUM_DIR_LIGHTS b";
  // The result tells whether something was replaced. The second call below finds no placeholder
  // left and returns false.
  EXPECT_TRUE(CShaderCache::ReplaceFirst("NUM_DIR_LIGHTS", text, 4));
  EXPECT_EQ(text, "a 4 b");
  EXPECT_FALSE(CShaderCache::ReplaceFirst("NUM_DIR_LIGHTS", text, 4));
  // The name of the directional count appears twice, and both places must change: it becomes 1 and
  // the other counts become 0.
  EXPECT_EQ(CShaderCache::ReplaceLightNums("NUM_DIR_LIGHTS NUM_POINT_LIGHTS NUM_SPOT_LIGHTS NUM_HEMI_LIGHTS "
                                           "NUM_RECT_AREA_LIGHTS NUM_DIR_LIGHTS"),
            "1 0 0 0 0 1");
}

TEST(ProgramTextTest, DumpShaderWritesOnlySafeNamesInTheWorkingFolder) {
  const std::string dir = gxtest::ScratchDir();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // DumpShader writes relative to the working folder, so the whole process moves into the scratch
  // folder and goes back at the end of the test.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  gxtest::ReportCapture reports;
  CShaderCache::DumpShader("prog_1-a.b", "void main() {}");
  // A second dump under the same name is appended, so both texts are expected in the file, each
  // behind its separator line.
  CShaderCache::DumpShader("prog_1-a.b", "second");
  std::ifstream in("prog_1-a.b.glsl");
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(),
            "\n================================\nvoid main() {}\n\n================================\nsecond\n");
  EXPECT_EQ(reports.Count("==== de3rido error ==== dump shader file to: ./prog_1-a.b.glsl"), 2);
  // Path separators, a bare "..", an empty name and a space must each be refused, with a failure
  // report for every one.
  for (const char* bad : {"../escape", "a/b", "..", "", "x y"}) {
    reports.Clear();
    CShaderCache::DumpShader(bad, "text");
    EXPECT_TRUE(reports.Contains("open shader dump file failed")) << bad;
  }
  // Looks at the place where "../escape" would have landed, so that a report alone does not count
  // as a refusal.
  std::ifstream escaped(dir + "/../escape.glsl");
  EXPECT_FALSE(escaped.good());
  ASSERT_EQ(chdir(old), 0);
}

TEST(EngineNamesTest, ConstantsAndParticlePrograms) {
  // These strings are pinned exactly because they are compared as text; changing a letter would
  // break the match with the names they stand for.
  EXPECT_STREQ(kRootBoneName, "Bip001");
  EXPECT_STREQ(kMainTextureSlot, "mainTexture");
  EXPECT_STREQ(kShadeTextureSlot, "shadeTexture");
  EXPECT_STREQ(kGeometricNodeMarker, "$_Geometric");
  EXPECT_EQ(BuildShaderFolderPrefix(), "glimmerix/");
  struct Case {
    std::string name;
    const char* vertex;
    const char* fragment;
  } cases[] = {
      {"particles/additive", "vs_particle_shader", "ps_particle_blend_shader"},
      {"particles/alpha blended", "vs_particle_shader", "ps_particle_blend_shader"},
      {"particles/multiply", "vs_particle_shader", "ps_particle_multiply_shader"},
      {"particles/alpha blended premultiply", "vs_particle_shader", "ps_particle_blend_premultiply_shader"},
      {"glimmerix/particle_add_uvanimation", "vs_particle_add_uv_anim_shader", "ps_particle_add_shader"},
  };
  for (const Case& c : cases) {
    // Starts with null pointers, so the names checked below can only come from the lookup.
    ParticleProgramNames names{};
    // The pointers are compared as strings next, so a failed lookup has to end the test here.
    ASSERT_TRUE(LookupParticleProgram(c.name, &names)) << c.name;
    EXPECT_STREQ(names.vertex, c.vertex);
    EXPECT_STREQ(names.fragment, c.fragment);
    // A row whose text the built-in store lacks would build an empty program.
    EXPECT_FALSE(dovoradad::GetBuiltinScriptString(names.vertex).empty()) << names.vertex;
    EXPECT_FALSE(dovoradad::GetBuiltinScriptString(names.fragment).empty()) << names.fragment;
  }
  // The lookup is case-sensitive and takes the full name: capital letters or a missing folder give
  // no match.
  EXPECT_FALSE(LookupParticleProgram("Particles/Additive", nullptr));
  EXPECT_FALSE(LookupParticleProgram("particle_add_uvanimation", nullptr));
}

}  // namespace
}  // namespace gxrender
