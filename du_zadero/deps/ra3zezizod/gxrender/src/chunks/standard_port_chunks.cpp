// The port of the standard shader (forward base pass, BRDF1, gamma space,
// one directional light). Its texts keep the identifiers that exported
// material values are named by and map them onto the engine's uniforms.
#include "shader_chunk_texts.h"

namespace gxrender {
namespace {

// Keeps a complete forward lighting shader as GLSL text in one constant table and returns it as a
// pointer and a count. Two root programs pull in the shared pieces by name with include lines. The
// vertex program morphs, skins and projects the vertex, then passes a world tangent frame, the
// world position and an ambient colour on as varyings. The fragment program turns maps and
// uniforms into a material, a light and an indirect term, and one lighting function combines them.
// Both stages include the same uniform and varying pieces, so an edit there changes both.
#define GLIM_PORT_TYPE_MACROS \
  "#define half4   vec4\n#define half3   vec3\n#define float3 vec3\n#define half   float\n#define fixed   float\n" \
  "#ifndef NUM_DIR_LIGHTS\n#define NUM_DIR_LIGHTS 1\n#endif\n"

// Include order inside the roots matters. GLIM_VERTEX_STAGE must be defined before
// glim_engine_input, which tests it to leave out the light array. That piece must in turn precede
// glim_uniform_variables, whose shadow functions use shadowMap, viewMatrix and
// directionalShadowMatrix. In the fragment root, textureCubeMip and the
// Unity_GlossyEnvironmentData struct have to exist before glim_shader_util, which uses both when
// USE_ENVMAP is set.
const ShaderChunkText kStandardPortTexts[] = {
    {"glim_engine_input_vertex_data", R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec2 uv;
#ifdef USE_COLOR
attribute vec3 color;
#endif
#ifdef USE_MORPHTARGETS
attribute vec3 morphTarget0;
attribute vec3 morphTarget1;
attribute vec3 morphTarget2;
attribute vec3 morphTarget3;
#ifdef USE_MORPHNORMALS
attribute vec3 morphNormal0;
attribute vec3 morphNormal1;
attribute vec3 morphNormal2;
attribute vec3 morphNormal3;
#else
attribute vec3 morphTarget4;
attribute vec3 morphTarget5;
attribute vec3 morphTarget6;
attribute vec3 morphTarget7;
#endif
#endif
#ifdef USE_SKINNING
attribute vec4 skinIndex;
attribute vec4 skinWeight;
#endif
attribute vec3 tangent;
attribute vec3 bitangent;
#define Bitangent ((modelMatrix * vec4(bitangent, 0.0)).xyz)
)"},
    // Declared identically in both stages.
    {"glim_engine_input", R"(
uniform mat4 modelMatrix;
uniform mat4 worldNormalMatrix;
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 viewMatrix;
uniform mat3 normalMatrix;
uniform vec3 cameraPosition;
#ifdef USE_MORPHTARGETS
#ifdef USE_MORPHNORMALS
uniform float morphTargetInfluences[4];
#else
uniform float morphTargetInfluences[8];
#endif
#endif
#ifdef USE_SKINNING
uniform vec4 skinningMatrix[180];
#endif
#ifdef _USE_SCROLLEFFECT_ON
uniform vec2 scrolling_mask_uv_offset;
#endif
uniform vec3 occuPos;
uniform vec3 diffuse;
uniform float roughness;
uniform float metalness;
uniform float smoothness;
uniform float opacity;
#define _Color vec4(diffuse, opacity)
#define _Metallic metalness
#define _Glossiness smoothness
#ifdef _EMISSION
uniform vec3 emissive;
#ifdef USE_EMISSIVEMAP
uniform sampler2D emissiveMap;
#define emissivemap emissiveMap
#endif
#endif
#ifdef _EMISSIONCUBE
uniform samplerCube _EmissionMapCube;
uniform vec4 _EmissionMapCubeFactor;
#endif
uniform float imageWidth;
uniform float imageHeight;
uniform sampler2D segmentMask;
uniform int useOccu;
#ifndef STANDARD
uniform float clearCoat;
uniform float clearCoatRoughness;
#endif
// The vertex stage has no light counts of the scene: only the fragment
// stage declares the light array, so the two declarations cannot disagree.
#if NUM_DIR_LIGHTS > 0 && !defined(GLIM_VERTEX_STAGE)
struct DirectionalLight {
  vec3 direction;
  vec3 color;
  float intensity;
  int shadow;
  float shadowBias;
  float shadowRadius;
  vec2 shadowMapSize;
};
uniform DirectionalLight directionalLights[NUM_DIR_LIGHTS];
#define _WorldSpaceLightPos0 vec4(directionalLights[0].direction, 0.0)
#define _LightColor0 vec4(directionalLights[0].color * directionalLights[0].intensity, 1.0)
#else
#define _WorldSpaceLightPos0 vec4(0.0, 0.0, 1.0, 0.0)
#define _LightColor0 vec4(0.0)
#endif
#ifdef USE_MAP
uniform sampler2D map;
#define _MainTex map
#endif
uniform float aoMapIntensity;
#define _OcclusionStrength aoMapIntensity
#ifdef USE_ENVMAP
uniform samplerCube envMap;
#define unity_SpecCube0 envMap
#define UNITY_SPECCUBE_BOX_PROJECTION
#endif
uniform lowp vec4 unity_IndirectSpecColor;
#ifdef USE_NORMALMAP
uniform sampler2D normalMap;
uniform vec2 normalScale;
#define _BumpMap normalMap
#define _BumpScale normalScale.x
#endif
#ifdef USE_METALNESSMAP
uniform sampler2D metalnessMap;
#define _MetallicGlossMap metalnessMap
#endif
#ifdef USE_SHADOWMAP
uniform mat4 directionalShadowMatrix;
uniform sampler2D shadowMap;
#endif
vec3 ObjectToWorldNormal(vec3 n) { return (worldNormalMatrix * vec4(n, 0.0)).xyz; }
// A reflection probe around the origin whose box is far away.
const vec4 unity_SpecCube0_BoxMax = vec4(1000.0, 1000.0, 1000.0, 1.0);
const vec4 unity_SpecCube0_BoxMin = vec4(-1000.0, -1000.0, -1000.0, 1.0);
const vec4 unity_SpecCube0_ProbePosition = vec4(0.0, 0.0, 0.0, 0.0);
const vec4 unity_SpecCube0_HDR = vec4(1.0, 1.0, 0.0, 0.0);
)"},
    // Varyings of both stages and the filtered, distance-faded shadow.
    {"glim_uniform_variables", R"(
varying vec3 eyeVec;
varying vec3 vertPos;
varying vec3 facePos;
varying vec3 faceNormal;
varying vec4 TBN0;
varying vec4 TBN1;
varying vec4 TBN2;
varying vec2 vUv;
varying vec4 ambientOrLightmapUV;
#ifdef USE_COLOR
varying vec3 vColor;
#endif
#ifndef FLAT_SHADED
varying vec3 wNormal;
varying vec3 vNormal;
#endif
#if NUM_CLIPPING_PLANES > 0 && !defined(PHYSICAL) && !defined(PHONG)
varying vec3 vViewPosition;
#endif
#ifdef _USE_SCROLLEFFECT_ON
varying vec2 scrolling_mask_uv;
uniform vec3 _ScrollingEffectColor;
uniform sampler2D _ScrollingEffectMask;
#endif
uniform mat3 uvTransform;
#ifdef USE_SHADOWMAP
uniform vec4 _LightShadowData;
uniform vec4 unity_ShadowFadeCenterAndType;
varying vec4 _ShadowCoord;
uniform vec3 cameraPos;
uniform float cameraNear;
uniform vec3 cameraFront;
uniform float cameraFOV;
uniform float shadowDist;
uniform float shadowStrength;
#define TRANSFER_SHADOW_Coord _ShadowCoord = directionalShadowMatrix * (modelMatrix * vec4(position.xyz, 1.0))
#define UNITY_LIGHT_ATTENUATION(destName) float destName = LightAttenuation()
float unpackShadowDepth(vec4 rgba) {
  return dot(rgba, vec4(1.0 / 16777216.0, 1.0 / 65536.0, 1.0 / 256.0, 1.0));
}
float shadowLookup(vec4 coord, vec2 offset) {
  vec4 s = coord / coord.w;
  s = (s + 1.0) / 2.0;
  float depth = unpackShadowDepth(texture2D(shadowMap, s.xy + offset / 1024.0));
  return depth > s.z - 0.0005 ? 1.0 : 0.0;
}
float shadowPCF(vec4 coord) {
  float sum = shadowLookup(coord, vec2(0.0));
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      sum += shadowLookup(coord, vec2(float(x) * 2.0 - 3.0, float(y) * 2.0 - 3.0));
    }
  }
  return sum / 17.0;
}
// Distance from the centre of the shadowed region in front of the camera.
float ComputeShadowFadeDistance(vec3 p, float z) {
  float sphereDist = distance(p, cameraPos + normalize(cameraFront) * 0.26666 * shadowDist);
  return mix(z, sphereDist, 1.0);
}
// Zero at full shadow strength, so the filtered shadow stands.
float ComputeShadowFade(float d) {
  return clamp(d * (1.0 - shadowStrength) * -(2.0 + cameraFOV / 180.0 * 2.0), 0.0, 1.0);
}
float LightAttenuation() {
  vec3 p = vec3(TBN0.w, TBN1.w, TBN2.w);
  vec4 coord = directionalShadowMatrix * vec4(p, 1.0);
  float zDist = dot(cameraPos - p, viewMatrix[2].xyz);
  float fade = ComputeShadowFade(ComputeShadowFadeDistance(p, zDist));
  return mix(shadowPCF(coord), 1.0, fade);
}
#else
#define UNITY_LIGHT_ATTENUATION(destName)
#define TRANSFER_SHADOW_Coord
#endif
)"},
    // Vertex-side ambient from second-order spherical harmonics.
    {"glim_shader_base", R"(
#define UNITY_PI 3.14159265359
#define UNITY_INV_PI 0.31830988618
uniform vec4 unity_SHAr;
uniform vec4 unity_SHAg;
uniform vec4 unity_SHAb;
uniform vec4 unity_SHBr;
uniform vec4 unity_SHBg;
uniform vec4 unity_SHBb;
uniform vec4 unity_SHC;
vec3 UnityWorldSpaceViewDir(vec3 worldPos) { return cameraPosition - worldPos; }
vec3 UnityWorldSpaceLightDir(vec3 worldPos) { return _WorldSpaceLightPos0.xyz - worldPos * _WorldSpaceLightPos0.w; }
vec3 SHEvalLinearL0L1(vec4 n) {
  return vec3(dot(unity_SHAr, n), dot(unity_SHAg, n), dot(unity_SHAb, n));
}
vec3 SHEvalLinearL2(vec4 n) {
  vec4 b = n.xyzz * n.yzzx;
  vec3 x1 = vec3(dot(unity_SHBr, b), dot(unity_SHBg, b), dot(unity_SHBb, b));
  float c = n.x * n.x - n.y * n.y;
  return x1 + unity_SHC.rgb * c;
}
vec3 ShadeSH9(vec4 n) { return max(vec3(0.0), SHEvalLinearL0L1(n) + SHEvalLinearL2(n)); }
vec3 LinearToGammaSpace(vec3 linRGB) {
  linRGB = max(linRGB, vec3(0.0));
  return max(1.055 * pow(linRGB, vec3(0.416666667)) - 0.055, vec3(0.0));
}
vec4 VertexGIForward(vec3 posWorld, vec3 normalWorld) {
  return vec4(LinearToGammaSpace(ShadeSH9(vec4(normalWorld, 1.0))), 0.0);
}
)"},
    // Fragment-side lighting functions of BRDF1.
    {"glim_shader_util", R"(
#ifndef saturate
#define saturate(a) clamp(a, 0.0, 1.0)
#endif
#define UNITY_PI 3.14159265359
float Pow5(float x) { float x2 = x * x; return x2 * x2 * x; }
vec3 BoxProjectedCubemapDirection(vec3 worldRefl, vec3 worldPos, vec4 cubemapCenter, vec4 boxMin, vec4 boxMax) {
#ifdef UNITY_SPECCUBE_BOX_PROJECTION
  if (cubemapCenter.w > 0.0) {
    vec3 nrdir = normalize(worldRefl);
    vec3 rbmax = (boxMax.xyz - worldPos) / nrdir;
    vec3 rbmin = (boxMin.xyz - worldPos) / nrdir;
    vec3 rbminmax = vec3(nrdir.x > 0.0 ? rbmax.x : rbmin.x, nrdir.y > 0.0 ? rbmax.y : rbmin.y,
                         nrdir.z > 0.0 ? rbmax.z : rbmin.z);
    float fa = min(min(rbminmax.x, rbminmax.y), rbminmax.z);
    worldPos -= cubemapCenter.xyz;
    worldRefl = worldPos + nrdir * fa;
  }
#endif
  return worldRefl;
}
float perceptualRoughnessToMipmapLevel(float perceptualRoughness) { return perceptualRoughness * 6.0; }
vec3 DecodeHDR(vec4 data, vec4 decodeInstructions) {
  float alpha = decodeInstructions.w * (data.a - 1.0) + 1.0;
  return (decodeInstructions.x * alpha) * data.rgb;
}
vec3 UnpackNormal(vec4 packednormal) { return packednormal.xyz * 2.0 - 1.0; }
vec3 FresnelTerm_GX(vec3 F0, float cosA) { return F0 + (1.0 - F0) * Pow5(1.0 - cosA); }
vec3 FresnelLerp(vec3 F0, vec3 F90, float cosA) { return mix(F0, F90, Pow5(1.0 - cosA)); }
float GGXTerm_GX(float NdotH, float r) {
  float a2 = r * r;
  float d = (NdotH * a2 - NdotH) * NdotH + 1.0;
  return 0.31830988618 * a2 / (d * d + 1e-7);
}
float SmithJointGGXVisibilityTerm_GX(float NdotL, float NdotV, float a) {
  float lambdaV = NdotL * (NdotV * (1.0 - a) + a);
  float lambdaL = NdotV * (NdotL * (1.0 - a) + a);
  return 0.5 / (lambdaV + lambdaL + 1e-5);
}
float BRDF_DisneyDiffuse(float NdotV, float NdotL, float LdotH, float perceptualRoughness) {
  float fd90 = 0.5 + 2.0 * LdotH * LdotH * perceptualRoughness;
  return (1.0 + (fd90 - 1.0) * Pow5(1.0 - NdotL)) * (1.0 + (fd90 - 1.0) * Pow5(1.0 - NdotV));
}
vec3 Emission(vec2 uv) {
#ifdef _EMISSION
#ifdef USE_EMISSIVEMAP
  return texture2D(emissivemap, uv).rgb * emissive;
#else
  return emissive;
#endif
#else
  return vec3(0.0);
#endif
}
vec3 DiffuseAndSpecularFromMetallic(vec3 albedo, float metallic, out vec3 specColor, out float oneMinusReflectivity) {
  specColor = mix(vec3(0.220916301), albedo, metallic);
  oneMinusReflectivity = 0.779083699 - metallic * 0.779083699;
  return albedo * oneMinusReflectivity;
}
#ifdef USE_ENVMAP
vec3 Unity_GlossyEnvironment(samplerCube tex, vec4 hdr, Unity_GlossyEnvironmentData glossIn) {
  float r = glossIn.roughness;
  r = r * (1.7 - 0.7 * r);
  float mip = perceptualRoughnessToMipmapLevel(r);
  vec4 rgbm = textureCubeMip(tex, glossIn.reflUVW, mip + mix(-6.0, 6.0, mip / 6.0));
  return DecodeHDR(rgbm, hdr);
}
#endif
)"},
    {"glim_standard_glsl_vert", GLIM_PORT_TYPE_MACROS R"(#define PHYSICAL
#define GLIM_VERTEX_STAGE
#include <glim_engine_input_vertex_data>
#include <glim_engine_input>
#include <glim_uniform_variables>
#include <glim_shader_base>
void main() {
#if defined(USE_MAP) || defined(USE_BUMPMAP) || defined(USE_NORMALMAP) || defined(USE_ALPHAMAP) || defined(USE_EMISSIVEMAP) || defined(USE_ROUGHNESSMAP) || defined(USE_METALNESSMAP)
  vUv = (uvTransform * vec3(uv, 1.0)).xy;
#endif
#ifdef USE_COLOR
  vColor = color;
#endif
  vec3 objectNormal = normal;
#ifdef USE_MORPHNORMALS
  objectNormal += morphNormal0 * morphTargetInfluences[0];
  objectNormal += morphNormal1 * morphTargetInfluences[1];
  objectNormal += morphNormal2 * morphTargetInfluences[2];
  objectNormal += morphNormal3 * morphTargetInfluences[3];
#endif
#ifdef USE_SKINNING
  int skinBone0 = int(skinIndex.x) * 3;
  int skinBone1 = int(skinIndex.y) * 3;
  int skinBone2 = int(skinIndex.z) * 3;
  int skinBone3 = int(skinIndex.w) * 3;
  vec4 skinRow0 = skinningMatrix[skinBone0] * skinWeight.x + skinningMatrix[skinBone1] * skinWeight.y +
                  skinningMatrix[skinBone2] * skinWeight.z + skinningMatrix[skinBone3] * skinWeight.w;
  vec4 skinRow1 = skinningMatrix[skinBone0 + 1] * skinWeight.x + skinningMatrix[skinBone1 + 1] * skinWeight.y +
                  skinningMatrix[skinBone2 + 1] * skinWeight.z + skinningMatrix[skinBone3 + 1] * skinWeight.w;
  vec4 skinRow2 = skinningMatrix[skinBone0 + 2] * skinWeight.x + skinningMatrix[skinBone1 + 2] * skinWeight.y +
                  skinningMatrix[skinBone2 + 2] * skinWeight.z + skinningMatrix[skinBone3 + 2] * skinWeight.w;
  mat4 tempmat = mat4(vec4(skinRow0.x, skinRow1.x, skinRow2.x, 0.0),
                      vec4(skinRow0.y, skinRow1.y, skinRow2.y, 0.0),
                      vec4(skinRow0.z, skinRow1.z, skinRow2.z, 0.0),
                      vec4(skinRow0.w, skinRow1.w, skinRow2.w, 1.0));
#endif
  vec3 transformedNormal = normalMatrix * objectNormal;
#ifdef FLIP_SIDED
  transformedNormal = -transformedNormal;
#endif
  vec3 worldNormal = ObjectToWorldNormal(objectNormal);
#ifndef FLAT_SHADED
  vNormal = normalize(transformedNormal);
#endif
  vec3 transformed = vec3(position);
#ifdef USE_MORPHTARGETS
  transformed += morphTarget0 * morphTargetInfluences[0];
  transformed += morphTarget1 * morphTargetInfluences[1];
  transformed += morphTarget2 * morphTargetInfluences[2];
  transformed += morphTarget3 * morphTargetInfluences[3];
#ifndef USE_MORPHNORMALS
  transformed += morphTarget4 * morphTargetInfluences[4];
  transformed += morphTarget5 * morphTargetInfluences[5];
  transformed += morphTarget6 * morphTargetInfluences[6];
  transformed += morphTarget7 * morphTargetInfluences[7];
#endif
#endif
#ifdef USE_SKINNING
  transformed = (tempmat * vec4(transformed, 1.0)).xyz;
  worldNormal = normalize(ObjectToWorldNormal(normalize((tempmat * vec4(objectNormal, 0.0)).xyz)));
#endif
  vec4 mvPosition = modelViewMatrix * vec4(transformed, 1.0);
  gl_Position = projectionMatrix * mvPosition;
  vertPos = (modelMatrix * vec4(transformed, 1.0)).xyz;
  facePos = (modelMatrix * vec4(occuPos, 1.0)).xyz;
  faceNormal = (modelMatrix * vec4(0.0, 0.0, -1.0, 0.0)).xyz;
  vec4 worldPosition = modelMatrix * vec4(transformed, 1.0);
  worldNormal = normalize(worldNormal);
  vec3 worldTangent = normalize((modelMatrix * vec4(tangent, 0.0)).xyz);
  vec3 worldBinormal = normalize(cross(worldNormal, worldTangent));
  TBN0 = vec4(worldTangent.x, worldBinormal.x, worldNormal.x, worldPosition.x);
  TBN1 = vec4(worldTangent.y, worldBinormal.y, worldNormal.y, worldPosition.y);
  TBN2 = vec4(worldTangent.z, worldBinormal.z, worldNormal.z, worldPosition.z);
#ifndef FLAT_SHADED
  wNormal = normalize(worldNormal);
#endif
  eyeVec = normalize(worldPosition.xyz - cameraPosition);
#ifdef _USE_SCROLLEFFECT_ON
  scrolling_mask_uv = vUv + scrolling_mask_uv_offset;
#endif
  ambientOrLightmapUV = VertexGIForward(worldPosition.xyz, worldNormal);
  TRANSFER_SHADOW_Coord;
}
)"},
    {"glim_standard_glsl_frag", GLIM_PORT_TYPE_MACROS R"(#ifdef SHADER_EXTENTION_LOD
#define textureCubeMip textureCubeLodEXT
#else
#define textureCubeMip textureCube
#endif
#include <glim_engine_input>
#include <glim_uniform_variables>
#if NUM_CLIPPING_PLANES > 0
uniform vec4 clippingPlanes[NUM_CLIPPING_PLANES];
#endif
struct IncidentLight {
  vec3 color;
  vec3 direction;
  float intensity;
  bool visible;
};
struct ReflectedLight {
  vec3 directDiffuse;
  vec3 directSpecular;
  vec3 indirectDiffuse;
  vec3 indirectSpecular;
};
struct GeometricContext {
  vec3 position;
  vec3 normal;
  vec3 viewDir;
};
struct UnityLight {
  half3 color;
  half3 dir;
};
struct UnityIndirect {
  half3 diffuse;
  half3 specular;
};
struct UnityGI {
  UnityLight light;
  UnityIndirect indirect;
};
struct PhysicalMaterial {
  vec3 diffuseColor;
  float specularRoughness;
  vec3 specularColor;
#ifndef STANDARD
  float clearCoat;
  float clearCoatRoughness;
#endif
  float smoothness;
  float metalness;
  float oneMinusReflectivity;
};
struct Unity_GlossyEnvironmentData {
  half roughness;
  half3 reflUVW;
};
struct UnityGIInput {
  UnityLight light;
  float3 worldPos;
  half3 worldViewDir;
  half atten;
  half3 ambient;
};
#include <glim_shader_util>
half3 Glim_BRDF1_PBS_Y(PhysicalMaterial m, vec3 normal, vec3 viewDir, UnityLight light, UnityIndirect gi) {
  float pr = 1.0 - m.smoothness;
  vec3 halfDir = normalize(light.dir + viewDir);
  float nv = abs(dot(normal, viewDir));
  float nl = saturate(dot(normal, light.dir));
  float nh = saturate(dot(normal, halfDir));
  float lh = saturate(dot(light.dir, halfDir));
  float diffuseTerm = BRDF_DisneyDiffuse(nv, nl, lh, pr) * nl;
  float r = pr * pr;
  float s = SmithJointGGXVisibilityTerm_GX(nl, nv, r) * GGXTerm_GX(nh, r) * UNITY_PI;
  s = max(0.0, sqrt(max(1e-4, s)) * nl);
  float surfaceReduction = 1.0 - 0.28 * r * pr;
  float grazing = saturate(m.smoothness + 1.0 - m.oneMinusReflectivity);
  return m.diffuseColor * (gi.diffuse + light.color * diffuseTerm) +
         s * light.color * FresnelTerm_GX(m.specularColor, lh) +
         surfaceReduction * gi.specular * FresnelLerp(m.specularColor, vec3(grazing), nv);
}
void main() {
#if NUM_CLIPPING_PLANES > 0
  for (int i = 0; i < NUM_CLIPPING_PLANES; i++) {
    vec4 plane = clippingPlanes[i];
    if (dot(vViewPosition, plane.xyz) > plane.w) discard;
  }
#endif
  vec4 diffuseColor = _Color;
  float alpha = _Color.a;
#ifdef USE_MAP
  vec4 texel = texture2D(_MainTex, vUv);
#ifdef ALPHATEST
  if (texel.a < ALPHATEST) discard;
#endif
  diffuseColor *= texel;
  alpha = diffuseColor.a;
#endif
#ifdef USE_COLOR
  diffuseColor.rgb *= vColor;
#endif
  float metallicValue = _Metallic;
  float glossiness = _Glossiness;
  float occlusion = _OcclusionStrength;
#ifdef USE_METALNESSMAP
  vec4 metallicGloss = texture2D(_MetallicGlossMap, vUv);
  metallicValue *= metallicGloss.r;
  glossiness *= metallicGloss.g;
  occlusion *= metallicGloss.a;
#endif
  vec3 specColor;
  float oneMinusReflectivity;
  diffuseColor.rgb = DiffuseAndSpecularFromMetallic(diffuseColor.rgb, metallicValue, specColor, oneMinusReflectivity);
#ifdef USE_NORMALMAP
  vec3 n = UnpackNormal(texture2D(_BumpMap, vUv));
  n.xy *= _BumpScale;
  n.z = sqrt(max(0.0, 1.0 - dot(n.xy, n.xy)));
  vec3 normal = normalize(vec3(dot(TBN0.xyz, n), dot(TBN1.xyz, n), dot(TBN2.xyz, n)));
#else
  vec3 normal = normalize(vec3(TBN0.z, TBN1.z, TBN2.z));
#endif
  PhysicalMaterial material;
  material.diffuseColor = diffuseColor.rgb;
  material.specularColor = specColor;
  material.smoothness = glossiness;
  material.metalness = metallicValue;
  material.specularRoughness = 1.0 - glossiness * glossiness;
  material.oneMinusReflectivity = (1.0 - 0.220916301) * (1.0 - metallicValue);
#ifndef STANDARD
  material.clearCoat = clearCoat;
  material.clearCoatRoughness = clearCoatRoughness;
#endif
  GeometricContext geometry;
  geometry.normal = normal;
  geometry.viewDir = -normalize(eyeVec);
  geometry.position = vec3(TBN0.w, TBN1.w, TBN2.w);
  UnityLight mainLight;
  mainLight.dir = normalize(_WorldSpaceLightPos0.xyz);
  mainLight.color = _LightColor0.rgb;
#ifdef USE_SHADOWMAP
  float atten = LightAttenuation();
#else
  float atten = 1.0;
#endif
  UnityIndirect gi;
  gi.diffuse = ambientOrLightmapUV.rgb * occlusion;
#ifdef USE_ENVMAP
  Unity_GlossyEnvironmentData glossIn;
  glossIn.roughness = 1.0 - glossiness;
  glossIn.reflUVW = BoxProjectedCubemapDirection(reflect(-geometry.viewDir, normal), geometry.position,
                                                 unity_SpecCube0_ProbePosition, unity_SpecCube0_BoxMin,
                                                 unity_SpecCube0_BoxMax);
  gi.specular = Unity_GlossyEnvironment(unity_SpecCube0, unity_SpecCube0_HDR, glossIn) * occlusion;
#else
  gi.specular = unity_IndirectSpecColor.rgb * occlusion;
#endif
  mainLight.color *= atten;
  vec3 color = Glim_BRDF1_PBS_Y(material, normal, geometry.viewDir, mainLight, gi);
  color += Emission(vUv);
#ifdef _EMISSIONCUBE
  color += textureCube(_EmissionMapCube, reflect(-geometry.viewDir, normal), -6.0).rgb * _EmissionMapCubeFactor.rgb;
#endif
  gl_FragColor = vec4(color, alpha);
}
)"},
};

#undef GLIM_PORT_TYPE_MACROS

}  // namespace

// Unlike the root table, nothing is built here: the entries are literals in a constant array, so
// the returned pointers stay valid for the whole run and the call costs next to nothing. The
// caller gets a view and must not free it.
ShaderChunkTable StandardPortChunkTexts() {
  // The division gives the entry count, seven at present, and follows the array when entries are
  // added. It works only while kStandardPortTexts is a real array in this scope; on a pointer the
  // result would be wrong.
  return {kStandardPortTexts, sizeof kStandardPortTexts / sizeof kStandardPortTexts[0]};
}

}  // namespace gxrender
