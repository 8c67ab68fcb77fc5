// Texture maps, texture coordinates, vertex colour and alpha. Every map's
// code sits under its USE_ define; vUv carries the transformed coordinate.
#include "shader_chunk_texts.h"

namespace gxrender {
namespace {

// Supplies GLSL source pieces for texturing, colour and alpha as a table of named strings, handed
// out by the accessor at the end. Nothing here runs on the CPU: the conditionals sit inside raw
// strings, so the GLSL preprocessor resolves them rather than the C++ one. Declaration pieces must
// land at global scope and statement pieces inside main, after whatever they read. The pieces
// share state only through shader variables such as diffuseColor, vUv and reflectedLight, so the
// order in which a shader joins them decides the result.
const ShaderChunkText kSurfaceTexts[] = {
    {"alphamap_fragment", R"(
#ifdef USE_ALPHAMAP
  diffuseColor.a *= texture2D(alphaMap, vUv).g;
#endif
)"},
    {"alphamap_pars_fragment", R"(
#ifdef USE_ALPHAMAP
uniform sampler2D alphaMap;
#endif
)"},
    {"alphatest_fragment", R"(
#ifdef ALPHATEST
  if (diffuseColor.a < ALPHATEST) discard;
#endif
)"},
    {"aomap_fragment", R"(
#ifdef USE_AOMAP
  float ambientOcclusion = (texture2D(aoMap, vUv2).r - 1.0) * aoMapIntensity + 1.0;
  reflectedLight.indirectDiffuse *= ambientOcclusion;
#if defined(USE_ENVMAP) && defined(PHYSICAL)
  float aoDotNV = saturate(dot(geometry.normal, geometry.viewDir));
  reflectedLight.indirectSpecular *= computeSpecularOcclusion(aoDotNV, ambientOcclusion, material.specularRoughness);
#endif
#endif
)"},
    {"aomap_pars_fragment", R"(
#ifdef USE_AOMAP
uniform sampler2D aoMap;
uniform float aoMapIntensity;
#endif
)"},
    {"bumpmap_pars_fragment", R"(
#ifdef USE_BUMPMAP
uniform sampler2D bumpMap;
uniform float bumpScale;
// Height derivatives along the screen axes, from forward differences.
vec2 dHdxy_fwd() {
  vec2 dSTdx = dFdx(vUv);
  vec2 dSTdy = dFdy(vUv);
  float hll = bumpScale * texture2D(bumpMap, vUv).x;
  float dBx = bumpScale * texture2D(bumpMap, vUv + dSTdx).x - hll;
  float dBy = bumpScale * texture2D(bumpMap, vUv + dSTdy).x - hll;
  return vec2(dBx, dBy);
}
vec3 perturbNormalArb(vec3 surfPos, vec3 surfNorm, vec2 dHdxy) {
  vec3 vSigmaX = vec3(dFdx(surfPos.x), dFdx(surfPos.y), dFdx(surfPos.z));
  vec3 vSigmaY = vec3(dFdy(surfPos.x), dFdy(surfPos.y), dFdy(surfPos.z));
  vec3 vN = surfNorm;
  vec3 R1 = cross(vSigmaY, vN);
  vec3 R2 = cross(vN, vSigmaX);
  float fDet = dot(vSigmaX, R1);
  fDet *= (float(gl_FrontFacing) * 2.0 - 1.0);
  vec3 vGrad = sign(fDet) * (dHdxy.x * R1 + dHdxy.y * R2);
  return normalize(abs(fDet) * surfNorm - vGrad);
}
#endif
)"},
    {"color_fragment", R"(
#ifdef USE_COLOR
  diffuseColor.rgb *= vColor;
#endif
)"},
    // The fragment and vertex declarations are one text.
    {"color_pars_fragment", R"(
#ifdef USE_COLOR
varying vec3 vColor;
#endif
)"},
    {"color_pars_vertex", R"(
#ifdef USE_COLOR
varying vec3 vColor;
#endif
)"},
    {"color_vertex", R"(
#ifdef USE_COLOR
  vColor.xyz = color.xyz;
#endif
)"},
    {"displacementmap_pars_vertex", R"(
#ifdef USE_DISPLACEMENTMAP
uniform sampler2D displacementMap;
uniform float displacementScale;
uniform float displacementBias;
#endif
)"},
    {"displacementmap_vertex", R"(
#ifdef USE_DISPLACEMENTMAP
  transformed += normalize(objectNormal) * (texture2D(displacementMap, uv).x * displacementScale + displacementBias);
#endif
)"},
    {"emissivemap_fragment", R"(
#ifdef USE_EMISSIVEMAP
  totalEmissiveRadiance = texture2D(emissiveMap, vUv).rgb;
#endif
)"},
    {"emissivemap_pars_fragment", R"(
#ifdef USE_EMISSIVEMAP
uniform sampler2D emissiveMap;
#endif
)"},
    {"gradientmap_pars_fragment", R"(
#ifdef TOON
uniform sampler2D gradientMap;
// Cel steps from a gradient texture, or two hard bands without one.
vec3 getGradientIrradiance(vec3 normal, vec3 lightDirection) {
  float dotNL = dot(normal, lightDirection);
  vec2 coord = vec2(dotNL * 0.5 + 0.5, 0.0);
#ifdef USE_GRADIENTMAP
  return texture2D(gradientMap, coord).rgb;
#else
  return (coord.x < 0.7) ? vec3(0.7) : vec3(1.0);
#endif
}
#endif
)"},
    {"lightmap_fragment", R"(
#ifdef USE_LIGHTMAP
  reflectedLight.indirectDiffuse += PI * texture2D(lightMap, vUv2).xyz * lightMapIntensity;
#endif
)"},
    {"lightmap_pars_fragment", R"(
#ifdef USE_LIGHTMAP
uniform sampler2D lightMap;
uniform float lightMapIntensity;
#endif
)"},
    // The texel is taken as stored (no colour-space conversion); alpha is
    // the texel's, 1 without a map.
    {"map_fragment", R"(
#ifdef USE_MAP
  vec4 texelColor = texture2D(map, vUv);
  diffuseColor *= texelColor;
  float alpha = texelColor.a;
#else
  float alpha = 1.0;
#endif
)"},
    {"map_pars_fragment", R"(
#ifdef USE_MAP
uniform sampler2D map;
#endif
)"},
    {"map_particle_fragment", R"(
#ifdef USE_MAP
  vec2 particleUv = (uvTransform * vec3(gl_PointCoord.x, 1.0 - gl_PointCoord.y, 1.0)).xy;
  vec4 mapTexel = texture2D(map, particleUv);
  diffuseColor *= mapTexel;
#endif
)"},
    {"map_particle_pars_fragment", R"(
#ifdef USE_MAP
uniform mat3 uvTransform;
uniform sampler2D map;
#endif
)"},
    {"metalnessmap_fragment", R"(
float metalnessFactor = metalness;
float smoothnessFactor = smoothness;
#ifdef USE_METALNESSMAP
  vec4 texelMetalness = texture2D(metalnessMap, vUv);
  metalnessFactor *= texelMetalness.r;
  smoothnessFactor *= texelMetalness.a;
#endif
)"},
    {"metalnessmap_pars_fragment", R"(
#ifdef USE_METALNESSMAP
uniform sampler2D metalnessMap;
#endif
)"},
    {"normalmap_pars_fragment", R"(
#ifdef USE_NORMALMAP
uniform sampler2D normalMap;
uniform vec2 normalScale;
#endif
)"},
    {"roughnessmap_fragment", R"(
float roughnessFactor = roughness;
#ifdef USE_ROUGHNESSMAP
  vec4 texelRoughness = texture2D(roughnessMap, vUv);
  roughnessFactor *= texelRoughness.r;
#endif
)"},
    {"roughnessmap_pars_fragment", R"(
#ifdef USE_ROUGHNESSMAP
uniform sampler2D roughnessMap;
#endif
)"},
    {"specularmap_fragment", R"(
float specularStrength;
#ifdef SPECULAR_SETUP
  vec3 specColor = specular;
#else
  vec3 specColor = vec3(0.0);
#endif
#ifdef USE_SPECULARMAP
  specColor = texture2D(specularMap, vUv).rgb;
#endif
)"},
    {"specularmap_pars_fragment", R"(
#ifdef USE_SPECULARMAP
uniform sampler2D specularMap;
#endif
)"},
    {"uv2_pars_fragment", R"(
#if defined(USE_LIGHTMAP) || defined(USE_AOMAP)
varying vec2 vUv2;
#endif
)"},
    {"uv2_pars_vertex", R"(
#if defined(USE_LIGHTMAP) || defined(USE_AOMAP)
attribute vec2 uv2;
varying vec2 vUv2;
#endif
)"},
    {"uv2_vertex", R"(
#if defined(USE_LIGHTMAP) || defined(USE_AOMAP)
  vUv2 = uv2;
#endif
)"},
    {"uv_pars_fragment", R"(
#if defined(USE_MAP) || defined(USE_BUMPMAP) || defined(USE_NORMALMAP) || defined(USE_SPECULARMAP) || defined(USE_ALPHAMAP) || defined(USE_EMISSIVEMAP) || defined(USE_ROUGHNESSMAP) || defined(USE_METALNESSMAP) || defined(_USE_SCROLLEFFECT_ON)
varying vec2 vUv;
#endif
)"},
    {"uv_pars_vertex", R"(
#if defined(USE_MAP) || defined(USE_BUMPMAP) || defined(USE_NORMALMAP) || defined(USE_SPECULARMAP) || defined(USE_ALPHAMAP) || defined(USE_EMISSIVEMAP) || defined(USE_ROUGHNESSMAP) || defined(USE_METALNESSMAP) || defined(_USE_SCROLLEFFECT_ON)
varying vec2 vUv;
uniform mat3 uvTransform;
#endif
)"},
    {"uv_vertex", R"(
#if defined(USE_MAP) || defined(USE_BUMPMAP) || defined(USE_NORMALMAP) || defined(USE_SPECULARMAP) || defined(USE_ALPHAMAP) || defined(USE_EMISSIVEMAP) || defined(USE_ROUGHNESSMAP) || defined(USE_METALNESSMAP) || defined(_USE_SCROLLEFFECT_ON)
  vUv = (uvTransform * vec3(uv, 1.0)).xy;
#endif
)"},
    {"scrolling_mask_uniform_varying_declare_vert", R"(
#ifdef _USE_SCROLLEFFECT_ON
uniform vec2 scrolling_mask_uv_offset;
varying vec2 scrolling_mask_uv;
#endif
)"},
    {"scrolling_mask_varying_calculate_vert", R"(
#ifdef _USE_SCROLLEFFECT_ON
  scrolling_mask_uv = vUv + scrolling_mask_uv_offset;
#endif
)"},
    {"scrolling_mask_sampler_varying_declare_frag", R"(
#ifdef _USE_SCROLLEFFECT_ON
varying vec2 scrolling_mask_uv;
uniform vec3 _ScrollingEffectColor;
uniform sampler2D _ScrollingEffectMask;
#endif
)"},
    {"scrolling_mask_color_calculate_frag", R"(
#ifdef _USE_SCROLLEFFECT_ON
  float scrollingMaskFactor = texture2D(_ScrollingEffectMask, scrolling_mask_uv).r;
  outgoingLight = mix(outgoingLight, _ScrollingEffectColor, scrollingMaskFactor);
#endif
)"},
};

}  // namespace

// Pairs the table with its entry count. The count is the array's total size over the size of one
// entry, so an added or removed piece is counted without editing a number. This works only where
// the real array is visible; applied to a pointer, the same division would give a wrong count. The
// array has static storage and therefore outlives every caller.
ShaderChunkTable SurfaceChunkTexts() {
  return {kSurfaceTexts, sizeof kSurfaceTexts / sizeof kSurfaceTexts[0]};
}

}  // namespace gxrender
