// Shared fragment pieces: constants and helpers, depth packing, colour
// encodings, tone mapping, dithering, fog, depth output and the
// environment-map look-ups.
#include "shader_chunk_texts.h"

namespace gxrender {
namespace {

// Pairs of chunk name and GLSL text. Each text starts and ends with a newline, so its # directives
// keep their own lines when joined. GLSL needs declarations before use: common comes before chunks
// using saturate, PI or LOG2, and a cube-UV probe also needs textureCubeUV and, from bsdfs,
// BlinnExponentToGGXRoughness. LOG2 is 1/ln 2, turning exp2 into e^x: density 0.1 at depth 10
// gives fog 1 - e^-1, about 0.63. In the atlas, direction (0, 1, 0) picks face 2, cell (2, 0), uv
// (0.833, 0.25). Packed depth 0.5 is stored as 0.50196 in the last channel and unpacks to 0.5.
const ShaderChunkText kCommonTexts[] = {
    // Incident lights carry an intensity; there is no random-number helper.
    {"common", R"(
#define PI 3.14159265359
#define PI2 6.28318530718
#define PI_HALF 1.5707963267949
#define RECIPROCAL_PI 0.31830988618
#define RECIPROCAL_PI2 0.15915494
#define LOG2 1.442695
#define EPSILON 1e-6
#define saturate(a) clamp(a, 0.0, 1.0)
#define whiteCompliment(a) (1.0 - saturate(a))
float pow2(const in float x) { return x * x; }
float pow3(const in float x) { return x * x * x; }
float pow4(const in float x) { float x2 = x * x; return x2 * x2; }
float Pow5(const in float x) { float x2 = x * x; return x2 * x2 * x; }
float average(const in vec3 color) { return dot(color, vec3(0.3333)); }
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
vec3 transformDirection(in vec3 dir, in mat4 matrix) { return normalize((matrix * vec4(dir, 0.0)).xyz); }
// The transpose of the rotation undoes it.
vec3 inverseTransformDirection(in vec3 dir, in mat4 matrix) { return normalize((vec4(dir, 0.0) * matrix).xyz); }
vec3 projectOnPlane(in vec3 point, in vec3 pointOnPlane, in vec3 planeNormal) {
  float distance = dot(planeNormal, point - pointOnPlane);
  return point - distance * planeNormal;
}
float sideOfPlane(in vec3 point, in vec3 pointOnPlane, in vec3 planeNormal) {
  return sign(dot(point - pointOnPlane, planeNormal));
}
vec3 linePlaneIntersect(in vec3 pointOnLine, in vec3 lineDirection, in vec3 pointOnPlane, in vec3 planeNormal) {
  return lineDirection * (dot(planeNormal, pointOnPlane - pointOnLine) / dot(planeNormal, lineDirection)) + pointOnLine;
}
mat3 transposeMat3(const in mat3 m) {
  return mat3(vec3(m[0].x, m[1].x, m[2].x), vec3(m[0].y, m[1].y, m[2].y), vec3(m[0].z, m[1].z, m[2].z));
}
float linearToRelativeLuminance(const in vec3 color) {
  return dot(vec3(0.2126, 0.7152, 0.0722), color);
}
)"},
    {"packing", R"(
vec3 packNormalToRGB(const in vec3 normal) { return normalize(normal) * 0.5 + 0.5; }
vec3 unpackRGBToNormal(const in vec3 rgb) { return 2.0 * rgb.xyz - 1.0; }
const float PackUpscale = 256.0 / 255.0;
const float UnpackDownscale = 255.0 / 256.0;
const vec3 PackFactors = vec3(256.0 * 256.0 * 256.0, 256.0 * 256.0, 256.0);
const vec4 UnpackFactors = UnpackDownscale / vec4(PackFactors, 1.0);
const float ShiftRight8 = 1.0 / 256.0;
// Depth in [0, 1) spread over four 8-bit channels, most significant last.
vec4 packDepthToRGBA(const in float v) {
  vec4 r = vec4(fract(v * PackFactors), v);
  r.yzw -= r.xyz * ShiftRight8;
  return r * PackUpscale;
}
float unpackRGBAToDepth(const in vec4 v) { return dot(v, UnpackFactors); }
float viewZToOrthographicDepth(const in float viewZ, const in float near, const in float far) {
  return (viewZ + near) / (near - far);
}
float orthographicDepthToViewZ(const in float linearClipZ, const in float near, const in float far) {
  return linearClipZ * (near - far) - near;
}
float viewZToPerspectiveDepth(const in float viewZ, const in float near, const in float far) {
  return ((near + viewZ) * far) / ((far - near) * viewZ);
}
float perspectiveDepthToViewZ(const in float invClipZ, const in float near, const in float far) {
  return (near * far) / ((far - near) * invClipZ - far);
}
)"},
    {"encodings_pars_fragment", R"(
vec4 LinearToLinear(in vec4 value) { return value; }
vec4 GammaToLinear(in vec4 value, in float gammaFactor) { return vec4(pow(value.rgb, vec3(gammaFactor)), value.a); }
vec4 LinearToGamma(in vec4 value, in float gammaFactor) { return vec4(pow(value.rgb, vec3(1.0 / gammaFactor)), value.a); }
vec4 sRGBToLinear(in vec4 value) {
  vec3 low = value.rgb * 0.0773993808;
  vec3 high = pow(value.rgb * 0.9478672986 + vec3(0.0521327014), vec3(2.4));
  return vec4(mix(high, low, vec3(lessThanEqual(value.rgb, vec3(0.04045)))), value.a);
}
vec4 LinearTosRGB(in vec4 value) {
  vec3 low = value.rgb * 12.92;
  vec3 high = pow(value.rgb, vec3(0.41666)) * 1.055 - vec3(0.055);
  return vec4(mix(high, low, vec3(lessThanEqual(value.rgb, vec3(0.0031308)))), value.a);
}
vec4 RGBEToLinear(in vec4 value) { return vec4(value.rgb * exp2(value.a * 255.0 - 128.0), 1.0); }
vec4 LinearToRGBE(in vec4 value) {
  float maxComponent = max(max(value.r, value.g), value.b);
  float fExp = clamp(ceil(log2(maxComponent)), -128.0, 127.0);
  return vec4(value.rgb / exp2(fExp), (fExp + 128.0) / 255.0);
}
vec4 RGBMToLinear(in vec4 value, in float maxRange) { return vec4(value.rgb * value.a * maxRange, 1.0); }
vec4 LinearToRGBM(in vec4 value, in float maxRange) {
  float maxRGB = max(value.r, max(value.g, value.b));
  float M = clamp(maxRGB / maxRange, 0.0, 1.0);
  M = ceil(M * 255.0) / 255.0;
  return vec4(value.rgb / (M * maxRange), M);
}
vec4 RGBDToLinear(in vec4 value, in float maxRange) { return vec4(value.rgb * ((maxRange / 255.0) / value.a), 1.0); }
vec4 LinearToRGBD(in vec4 value, in float maxRange) {
  float maxRGB = max(value.r, max(value.g, value.b));
  float D = max(maxRange / maxRGB, 1.0);
  D = min(floor(D) / 255.0, 1.0);
  return vec4(value.rgb * (D * (255.0 / maxRange)), D);
}
)"},
    // Only programs that declare an output encoding convert their colour.
    {"encodings_fragment", R"(
#ifdef OUTPUT_ENCODING
  gl_FragColor = linearToOutputTexel(gl_FragColor);
#endif
)"},
    {"tonemapping_pars_fragment", R"(
uniform float toneMappingExposure;
uniform float toneMappingWhitePoint;
vec3 LinearToneMapping(vec3 color) { return toneMappingExposure * color; }
vec3 ReinhardToneMapping(vec3 color) {
  color *= toneMappingExposure;
  return clamp(color / (vec3(1.0) + color), 0.0, 1.0);
}
vec3 FilmicCurve(vec3 x) {
  return ((x * (0.15 * x + 0.05) + 0.004) / (x * (0.15 * x + 0.5) + 0.06)) - 0.0666667;
}
vec3 Uncharted2ToneMapping(vec3 color) {
  color *= toneMappingExposure;
  return clamp(FilmicCurve(color) / FilmicCurve(vec3(toneMappingWhitePoint)), 0.0, 1.0);
}
vec3 OptimizedCineonToneMapping(vec3 color) {
  color *= toneMappingExposure;
  color = max(vec3(0.0), color - 0.004);
  return pow((color * (6.2 * color + 0.5)) / (color * (6.2 * color + 1.7) + 0.06), vec3(2.2));
}
vec3 ACESFilmicToneMapping(vec3 color) {
  color *= toneMappingExposure;
  return clamp((color * (2.51 * color + 0.03)) / (color * (2.43 * color + 0.59) + 0.14), 0.0, 1.0);
}
)"},
    {"tonemapping_fragment", R"(
#if defined(TONE_MAPPING)
  gl_FragColor.rgb = toneMapping(gl_FragColor.rgb);
#endif
)"},
    // Needs rand(), which common does not define.
    {"dithering_pars_fragment", R"(
#ifdef DITHERING
vec3 dithering(vec3 color) {
  float gridPosition = rand(gl_FragCoord.xy);
  vec3 ditherShift = vec3(0.25 / 255.0, -0.25 / 255.0, 0.25 / 255.0);
  ditherShift = mix(2.0 * ditherShift, -2.0 * ditherShift, gridPosition);
  return color + ditherShift;
}
#endif
)"},
    {"dithering_fragment", R"(
#ifdef DITHERING
  gl_FragColor.rgb = dithering(gl_FragColor.rgb);
#endif
)"},
    {"premultiplied_alpha_fragment", R"(
#ifdef PREMULTIPLIED_ALPHA
  gl_FragColor.rgb *= gl_FragColor.a;
#endif
)"},
    {"fog_pars_fragment", R"(
#ifdef USE_FOG
uniform vec4 fogColor;
varying float fogDepth;
#ifdef FOG_EXP2
uniform float fogDensity;
#else
uniform float fogNear;
uniform float fogFar;
#endif
#endif
)"},
    {"fog_fragment", R"(
#ifdef USE_FOG
#ifdef FOG_EXP2
  float fogFactor = whiteCompliment(exp2(-fogDensity * fogDensity * fogDepth * fogDepth * LOG2));
#else
  float fogFactor = smoothstep(fogNear, fogFar, fogDepth);
#endif
  gl_FragColor.rgb = mix(gl_FragColor.rgb, fogColor.rgb, fogFactor);
#endif
)"},
    {"clipping_planes_pars_fragment", R"(
#if NUM_CLIPPING_PLANES > 0
#if !defined(PHYSICAL) && !defined(PHONG)
varying vec3 vViewPosition;
#endif
uniform vec4 clippingPlanes[NUM_CLIPPING_PLANES];
#endif
)"},
    {"clipping_planes_fragment", R"(
#if NUM_CLIPPING_PLANES > 0
  for (int i = 0; i < NUM_CLIPPING_PLANES; i++) {
    vec4 plane = clippingPlanes[i];
    if (dot(vViewPosition, plane.xyz) > plane.w) discard;
  }
#endif
)"},
    {"logdepthbuf_pars_fragment", R"(
#ifdef USE_LOGDEPTHBUF
uniform float logDepthBufFC;
#ifdef USE_LOGDEPTHBUF_EXT
varying float vFragDepth;
#endif
#endif
)"},
    {"logdepthbuf_fragment", R"(
#if defined(USE_LOGDEPTHBUF) && defined(USE_LOGDEPTHBUF_EXT)
  gl_FragDepthEXT = log2(vFragDepth) * logDepthBufFC * 0.5;
#endif
)"},
    // A cube map laid out as a 3x2 atlas of faces: +X -X +Y / -Y +Z -Z.
    {"cube_uv_reflection_fragment", R"(
#ifdef ENVMAP_TYPE_CUBE_UV
vec4 textureCubeUV(sampler2D atlas, vec3 direction, float roughness) {
  vec3 a = abs(direction);
  float face;
  vec2 st;
  if (a.x >= a.y && a.x >= a.z) {
    face = direction.x > 0.0 ? 0.0 : 1.0;
    st = vec2(direction.x > 0.0 ? -direction.z : direction.z, -direction.y) / a.x;
  } else if (a.y >= a.z) {
    face = direction.y > 0.0 ? 2.0 : 3.0;
    st = vec2(direction.x, direction.y > 0.0 ? direction.z : -direction.z) / a.y;
  } else {
    face = direction.z > 0.0 ? 4.0 : 5.0;
    st = vec2(direction.z > 0.0 ? direction.x : -direction.x, -direction.y) / a.z;
  }
  vec2 cell = vec2(mod(face, 3.0), floor(face / 3.0));
  vec2 uv = (cell + (st * 0.5 + 0.5)) / vec2(3.0, 2.0);
  return texture2D(atlas, uv, roughness * 6.0);
}
#endif
)"},
    // Cube maps unless another environment type is named; the look-up
    // vectors are turned by matUpAxis.
    {"envmap_pars_fragment", R"(
#if defined(USE_ENVMAP) || defined(PHYSICAL)
uniform float reflectivity;
uniform float envMapIntensity;
#endif
#ifdef USE_ENVMAP
#if !defined(ENVMAP_TYPE_CUBE_UV) && !defined(ENVMAP_TYPE_EQUIREC) && !defined(ENVMAP_TYPE_SPHERE)
#define ENVMAP_IS_CUBE
#endif
#if !defined(PHYSICAL) && (defined(USE_BUMPMAP) || defined(USE_NORMALMAP) || defined(PHONG))
varying vec3 vWorldPosition;
#endif
#ifdef ENVMAP_IS_CUBE
uniform samplerCube envMap;
#else
uniform sampler2D envMap;
#endif
uniform float flipEnvMap;
uniform int maxMipLevel;
uniform mat3 matUpAxis;
uniform float refractionRatio;
#if !defined(USE_BUMPMAP) && !defined(USE_NORMALMAP) && !defined(PHONG) && !defined(PHYSICAL)
varying vec3 vReflect;
#endif
#endif
)"},
    {"envmap_fragment", R"(
#ifdef USE_ENVMAP
#if defined(USE_BUMPMAP) || defined(USE_NORMALMAP) || defined(PHONG)
  vec3 cameraToVertex = normalize(vWorldPosition - cameraPosition);
  vec3 envWorldNormal = inverseTransformDirection(normal, viewMatrix);
#ifdef ENVMAP_MODE_REFLECTION
  vec3 reflectVec = reflect(cameraToVertex, envWorldNormal);
#else
  vec3 reflectVec = refract(cameraToVertex, envWorldNormal, refractionRatio);
#endif
#else
  vec3 reflectVec = vReflect;
#endif
  reflectVec = matUpAxis * reflectVec;
#ifdef ENVMAP_IS_CUBE
  vec4 envColor = textureCube(envMap, vec3(flipEnvMap * reflectVec.x, reflectVec.yz));
#elif defined(ENVMAP_TYPE_EQUIREC)
  vec2 equirectUv = vec2(atan(reflectVec.z, reflectVec.x) * RECIPROCAL_PI2 + 0.5,
                         asin(clamp(reflectVec.y, -1.0, 1.0)) * RECIPROCAL_PI + 0.5);
  vec4 envColor = texture2D(envMap, equirectUv);
#elif defined(ENVMAP_TYPE_SPHERE)
  vec3 reflectView = normalize((viewMatrix * vec4(reflectVec, 0.0)).xyz + vec3(0.0, 0.0, 1.0));
  vec4 envColor = texture2D(envMap, reflectView.xy * 0.5 + 0.5);
#else
  vec4 envColor = vec4(0.0);
#endif
#ifdef ENVMAP_BLENDING_MULTIPLY
  outgoingLight = mix(outgoingLight, outgoingLight * envColor.xyz, specularStrength * reflectivity);
#elif defined(ENVMAP_BLENDING_MIX)
  outgoingLight = mix(outgoingLight, envColor.xyz, specularStrength * reflectivity);
#elif defined(ENVMAP_BLENDING_ADD)
  outgoingLight += envColor.xyz * specularStrength * reflectivity;
#endif
#endif
)"},
    // Normals and reflection vectors are already in world space. Defined
    // with any environment map: the engine's fragment roots do not define
    // PHYSICAL but still take their specular radiance from the probe.
    {"envmap_physical_pars_fragment", R"(
#ifdef USE_ENVMAP
vec3 getLightProbeIndirectIrradiance(const in GeometricContext geometry, const in int maxMIPLevel) {
  vec3 worldNormal = geometry.normal;
#ifdef ENVMAP_IS_CUBE
  vec3 queryVec = matUpAxis * vec3(flipEnvMap * worldNormal.x, worldNormal.yz);
  vec4 envMapColor = textureCube(envMap, queryVec, float(maxMIPLevel));
#elif defined(ENVMAP_TYPE_CUBE_UV)
  vec4 envMapColor = textureCubeUV(envMap, matUpAxis * worldNormal, 1.0);
#else
  vec4 envMapColor = vec4(0.0);
#endif
  return PI * envMapColor.rgb * envMapIntensity;
}
float getSpecularMIPLevel(const in float blinnShininessExponent, const in int maxMIPLevel) {
  float maxLevel = float(maxMIPLevel);
  float desired = maxLevel + 0.79248 - 0.5 * log2(pow2(blinnShininessExponent) + 1.0);
  return clamp(desired, 0.0, maxLevel);
}
vec3 getLightProbeIndirectRadiance(const in GeometricContext geometry, const in float blinnShininessExponent,
                                   const in int maxMIPLevel) {
#ifdef ENVMAP_MODE_REFLECTION
  vec3 reflectVec = reflect(-geometry.viewDir, geometry.normal);
#else
  vec3 reflectVec = refract(-geometry.viewDir, geometry.normal, refractionRatio);
#endif
  reflectVec = matUpAxis * reflectVec;
  float specularMIPLevel = getSpecularMIPLevel(blinnShininessExponent, maxMIPLevel);
#ifdef ENVMAP_IS_CUBE
  vec4 envMapColor = textureCube(envMap, vec3(flipEnvMap * reflectVec.x, reflectVec.yz), specularMIPLevel);
#elif defined(ENVMAP_TYPE_CUBE_UV)
  vec4 envMapColor = textureCubeUV(envMap, reflectVec, BlinnExponentToGGXRoughness(blinnShininessExponent));
#else
  vec4 envMapColor = vec4(0.0);
#endif
  return envMapColor.rgb * envMapIntensity;
}
#endif
)"},
};

}  // namespace

// Hands out a pointer to the static array with its entry count, so nothing is copied and the
// pointer stays valid while the program runs. The count is total size over entry size, so a chunk
// added to the array is included without another edit here.
ShaderChunkTable CommonChunkTexts() {
  return {kCommonTexts, sizeof kCommonTexts / sizeof kCommonTexts[0]};
}

}  // namespace gxrender
