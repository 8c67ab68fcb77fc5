// Vertex-stage pieces: object position and normal, morph targets, the two
// skinning schemes, projection, clipping, fog, depth and shadow coordinates.
// GLSL ES 1.00 has no matrix-from-matrix constructor, so the upper 3x3 of a
// 4x4 matrix is applied as m * vec4(v, 0.0).
#include "shader_chunk_texts.h"

namespace gxrender {
namespace {

// Supplies the GLSL pieces that carry a vertex from its attributes to clip space, as a table of
// named strings returned by the accessor at the end. Position travels in transformed and the
// normal in objectNormal; morphing and skinning change them in place before projection derives
// mvPosition and gl_Position. Fog, clipping, lighting and logarithmic depth read those results, so
// they belong after project_vertex. Environment and shadow pieces also need a worldPosition that
// the enclosing shader has set.
const ShaderChunkText kVertexTexts[] = {
    {"begin_vertex", R"(
  vec3 transformed = vec3(position);
)"},
    {"beginnormal_vertex", R"(
  vec3 objectNormal = vec3(normal);
)"},
    {"clipping_planes_pars_vertex", R"(
#if NUM_CLIPPING_PLANES > 0 && !defined(PHYSICAL) && !defined(PHONG)
varying vec3 vViewPosition;
#endif
)"},
    {"clipping_planes_vertex", R"(
#if NUM_CLIPPING_PLANES > 0 && !defined(PHYSICAL) && !defined(PHONG)
  vViewPosition = -mvPosition.xyz;
#endif
)"},
    {"defaultnormal_vertex", R"(
  vec3 transformedNormal = normalMatrix * objectNormal;
#ifdef FLIP_SIDED
  transformedNormal = -transformedNormal;
#endif
  vec3 worldNormal = (worldNormalMatrix * vec4(objectNormal, 0.0)).xyz;
)"},
    {"envmap_pars_vertex", R"(
#if defined(USE_ENVMAP) && !defined(PHYSICAL) && !defined(PHONG) && !defined(USE_BUMPMAP) && !defined(USE_NORMALMAP)
varying vec3 vReflect;
uniform float refractionRatio;
#endif
)"},
    {"envmap_vertex", R"(
#if defined(USE_ENVMAP) && !defined(PHYSICAL) && !defined(PHONG) && !defined(USE_BUMPMAP) && !defined(USE_NORMALMAP)
  vec3 cameraToVertex = normalize(worldPosition.xyz - cameraPosition);
  vec3 worldNormalEnv = normalize((modelMatrix * vec4(objectNormal, 0.0)).xyz);
#ifdef ENVMAP_MODE_REFLECTION
  vReflect = reflect(cameraToVertex, worldNormalEnv);
#else
  vReflect = refract(cameraToVertex, worldNormalEnv, refractionRatio);
#endif
#endif
)"},
    {"fog_pars_vertex", R"(
#ifdef USE_FOG
varying float fogDepth;
#endif
)"},
    {"fog_vertex", R"(
#ifdef USE_FOG
  fogDepth = -mvPosition.z;
#endif
)"},
    // Per-vertex Lambert light of the front and back faces.
    {"lights_lambert_vertex", R"(
  vec3 diffuse = vec3(1.0);
  GeometricContext geometry;
  geometry.position = mvPosition.xyz;
  geometry.normal = normalize(transformedNormal);
  geometry.viewDir = normalize(-mvPosition.xyz);
  vec3 lambertNormal = geometry.normal;
  vLightFront = vec3(0.0);
#ifdef DOUBLE_SIDED
  vLightBack = vec3(0.0);
#endif
  IncidentLight directLight;
  float dotNL;
  vec3 directLightColor_Diffuse;
#if NUM_DIR_LIGHTS > 0
  for (int i = 0; i < NUM_DIR_LIGHTS; i++) {
    getDirectionalDirectLightIrradiance(directionalLights[i], geometry, directLight);
    dotNL = dot(geometry.normal, directLight.direction);
    directLightColor_Diffuse = PI * directLight.color * directLight.intensity;
    vLightFront += saturate(dotNL) * directLightColor_Diffuse;
#ifdef DOUBLE_SIDED
    vLightBack += saturate(-dotNL) * directLightColor_Diffuse;
#endif
  }
#endif
#if NUM_POINT_LIGHTS > 0
  for (int i = 0; i < NUM_POINT_LIGHTS; i++) {
    getPointDirectLightIrradiance(pointLights[i], geometry, directLight);
    dotNL = dot(geometry.normal, directLight.direction);
    directLightColor_Diffuse = PI * directLight.color * directLight.intensity;
    vLightFront += saturate(dotNL) * directLightColor_Diffuse;
#ifdef DOUBLE_SIDED
    vLightBack += saturate(-dotNL) * directLightColor_Diffuse;
#endif
  }
#endif
)"},
    {"logdepthbuf_pars_vertex", R"(
#ifdef USE_LOGDEPTHBUF
#ifdef USE_LOGDEPTHBUF_EXT
varying float vFragDepth;
#endif
uniform float logDepthBufFC;
#endif
)"},
    {"logdepthbuf_vertex", R"(
#ifdef USE_LOGDEPTHBUF
#ifdef USE_LOGDEPTHBUF_EXT
  vFragDepth = 1.0 + gl_Position.w;
#else
  gl_Position.z = log2(max(1e-6, gl_Position.w + 1.0)) * logDepthBufFC - 1.0;
  gl_Position.z *= gl_Position.w;
#endif
#endif
)"},
    // Relative morph targets: each target holds an offset from the base.
    {"morphnormal_vertex", R"(
#ifdef USE_MORPHNORMALS
  objectNormal += morphNormal0 * morphTargetInfluences[0];
  objectNormal += morphNormal1 * morphTargetInfluences[1];
  objectNormal += morphNormal2 * morphTargetInfluences[2];
  objectNormal += morphNormal3 * morphTargetInfluences[3];
#endif
)"},
    {"morphtarget_pars_vertex", R"(
#ifdef USE_MORPHTARGETS
#ifndef USE_MORPHNORMALS
uniform float morphTargetInfluences[8];
#else
uniform float morphTargetInfluences[4];
#endif
#endif
)"},
    {"morphtarget_vertex", R"(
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
)"},
    {"project_vertex", R"(
  vec4 mvPosition = modelViewMatrix * vec4(transformed, 1.0);
  gl_Position = projectionMatrix * mvPosition;
)"},
    // One shadow-casting directional light: the fragment stage takes its
    // coordinate from this varying.
    {"shadowmap_pars_vertex", R"(
#ifdef USE_SHADOWMAP
uniform mat4 directionalShadowMatrix;
varying vec4 vDirectionalShadowCoord;
#endif
)"},
    {"shadowmap_vertex", R"(
#ifdef USE_SHADOWMAP
  vDirectionalShadowCoord = directionalShadowMatrix * worldPosition;
#endif
)"},
    // Bone matrices of the full 4x4 palette with bind matrices.
    {"skinbase_vertex", R"(
#ifdef USE_SKINNING
  mat4 boneMatX = getBoneMatrix(skinIndex.x);
  mat4 boneMatY = getBoneMatrix(skinIndex.y);
  mat4 boneMatZ = getBoneMatrix(skinIndex.z);
  mat4 boneMatW = getBoneMatrix(skinIndex.w);
#endif
)"},
    {"skinning_pars_vertex", R"(
#ifdef USE_SKINNING
uniform mat4 bindMatrix;
uniform mat4 bindMatrixInverse;
uniform mat4 boneMatrices[MAX_BONES];
mat4 getBoneMatrix(const in float i) {
  return boneMatrices[int(i)];
}
#endif
)"},
    {"skinning_vertex", R"(
#ifdef USE_SKINNING
  vec4 skinVertex = bindMatrix * vec4(transformed, 1.0);
  vec4 skinned = vec4(0.0);
  skinned += boneMatX * skinVertex * skinWeight.x;
  skinned += boneMatY * skinVertex * skinWeight.y;
  skinned += boneMatZ * skinVertex * skinWeight.z;
  skinned += boneMatW * skinVertex * skinWeight.w;
  transformed = (bindMatrixInverse * skinned).xyz;
#endif
)"},
    // Skinned normals come from skin_end_vert.
    {"skinnormal_vertex", R"(
#ifdef USE_SKINNING
#endif
)"},
    // The roots compute worldPosition themselves.
    {"worldpos_vertex", R"(
#if defined(USE_ENVMAP) || defined(DISTANCE) || defined(USE_SHADOWMAP)
#endif
)"},
    // Packed palette: bone b is rows 3b..3b+2 of an affine 3x4 matrix.
    {"skin_params_vert", R"(
#ifdef USE_SKINNING
uniform vec4 skinningMatrix[180];
#endif
)"},
    {"skin_begin_vert", R"(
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
)"},
    {"skin_end_vert", R"(
#ifdef USE_SKINNING
  transformed = (tempmat * vec4(transformed, 1.0)).xyz;
  vec3 skinnedNormal = normalize((tempmat * vec4(objectNormal, 0.0)).xyz);
  worldNormal = normalize((worldNormalMatrix * vec4(skinnedNormal, 0.0)).xyz);
#endif
)"},
};

}  // namespace

// Returns the vertex table with a count computed from the array itself, so the two cannot drift
// apart when pieces are added: three entries of 16 bytes would give 48 / 16 = 3. The array is
// private to this source file, which makes this function the way for other code to reach it.
// Position in the table does not set the order in the shader; for instance, defaultnormal_vertex
// is listed ahead of the morphnormal_vertex piece whose result it should read.
ShaderChunkTable VertexChunkTexts() {
  return {kVertexTexts, sizeof kVertexTexts / sizeof kVertexTexts[0]};
}

}  // namespace gxrender
