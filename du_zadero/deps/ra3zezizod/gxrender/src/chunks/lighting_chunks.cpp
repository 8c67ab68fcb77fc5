// BRDFs, light records, the physically based material set-up and the light
// loops. Shading geometry is in world space: position worldPos, view
// direction -normalize(eyeVec).
#include "shader_chunk_texts.h"

namespace gxrender {
namespace {

// Use lights_physical_fragment before lights_fragment_begin, which reads material and adds direct
// light to reflectedLight, declared by the including shader. Then lights_fragment_maps adds
// light-map and probe light to irradiance and radiance, and lights_fragment_end applies both once;
// adding to them later has no effect. The NUM_ light counts need a value, even 0, before
// compiling. Metalness 0 leaves 0.779 of the base colour as diffuse, metalness 1 none; with
// TRANSPARENT, alpha 0.5 at metalness 0 becomes 0.221 + 0.5 * 0.779 = 0.61, keeping reflections
// visible. Shadow taps sit at -3, -1, 1 and 3 texels per axis plus the centre: 12 lit of 17 gives
// 0.71.
const ShaderChunkText kLightingTexts[] = {
    {"bsdfs", R"(
float punctualLightIntensityToIrradianceFactor(const in float lightDistance, const in float cutoffDistance,
                                               const in float decayExponent) {
  if (decayExponent > 0.0) {
    return pow(saturate(-lightDistance / cutoffDistance + 1.0), decayExponent);
  }
  return 1.0;
}
vec3 BRDF_Diffuse_Lambert(const in vec3 diffuseColor) { return RECIPROCAL_PI * diffuseColor; }
// Schlick's Fresnel with the spherical-Gaussian exponent.
vec3 F_Schlick(const in vec3 specularColor, const in float dotLH) {
  float fresnel = exp2((-5.55473 * dotLH - 6.98316) * dotLH);
  return (1.0 - specularColor) * fresnel + specularColor;
}
float G_GGX_Smith(const in float alpha, const in float dotNL, const in float dotNV) {
  float a2 = pow2(alpha);
  float gl = dotNL + sqrt(a2 + (1.0 - a2) * pow2(dotNL));
  float gv = dotNV + sqrt(a2 + (1.0 - a2) * pow2(dotNV));
  return 1.0 / (gl * gv);
}
float G_GGX_SmithCorrelated(const in float alpha, const in float dotNL, const in float dotNV) {
  float a2 = pow2(alpha);
  float gv = dotNL * sqrt(a2 + (1.0 - a2) * pow2(dotNV));
  float gl = dotNV * sqrt(a2 + (1.0 - a2) * pow2(dotNL));
  return 0.5 / max(gv + gl, EPSILON);
}
float D_GGX(const in float alpha, const in float dotNH) {
  float a2 = pow2(alpha);
  float denom = pow2(dotNH) * (a2 - 1.0) + 1.0;
  return RECIPROCAL_PI * a2 / pow2(denom);
}
vec3 BRDF_Specular_GGX(const in IncidentLight incidentLight, const in GeometricContext geometry,
                       const in vec3 specularColor, const in float roughness) {
  float alpha = pow2(roughness);
  vec3 halfDir = normalize(incidentLight.direction + geometry.viewDir);
  float dotNL = saturate(dot(geometry.normal, incidentLight.direction));
  float dotNV = saturate(dot(geometry.normal, geometry.viewDir));
  float dotNH = saturate(dot(geometry.normal, halfDir));
  float dotLH = saturate(dot(incidentLight.direction, halfDir));
  vec3 F = F_Schlick(specularColor, dotLH);
  float G = G_GGX_SmithCorrelated(alpha, dotNL, dotNV);
  float D = D_GGX(alpha, dotNH);
  return F * (G * D);
}
// Split-sum environment term from an analytic fit of the preintegrated BRDF.
vec3 BRDF_Specular_GGX_Environment(const in GeometricContext geometry, const in vec3 specularColor,
                                   const in float roughness) {
  float dotNV = saturate(dot(geometry.normal, geometry.viewDir));
  const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
  const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
  vec4 r = roughness * c0 + c1;
  float a004 = min(r.x * r.x, exp2(-9.28 * dotNV)) * r.x + r.y;
  vec2 AB = vec2(-1.04, 1.04) * a004 + r.zw;
  return specularColor * AB.x + AB.y;
}
float G_BlinnPhong_Implicit() { return 0.25; }
float D_BlinnPhong(const in float shininess, const in float dotNH) {
  return RECIPROCAL_PI * (shininess * 0.5 + 1.0) * pow(dotNH, shininess);
}
vec3 BRDF_Specular_BlinnPhong(const in IncidentLight incidentLight, const in GeometricContext geometry,
                              const in vec3 specularColor, const in float shininess) {
  vec3 halfDir = normalize(incidentLight.direction + geometry.viewDir);
  float dotNH = saturate(dot(geometry.normal, halfDir));
  float dotLH = saturate(dot(incidentLight.direction, halfDir));
  vec3 F = F_Schlick(specularColor, dotLH);
  return F * (G_BlinnPhong_Implicit() * D_BlinnPhong(shininess, dotNH));
}
float GGXRoughnessToBlinnExponent(const in float ggxRoughness) { return 2.0 / pow2(ggxRoughness + 0.0001) - 2.0; }
float BlinnExponentToGGXRoughness(const in float blinnExponent) { return sqrt(2.0 / (blinnExponent + 2.0)); }
float BRDF_DisneyDiffuse(float NdotV, float NdotL, float LdotH, float perceptualRoughness) {
  float fd90 = 0.5 + 2.0 * LdotH * LdotH * perceptualRoughness;
  return (1.0 + (fd90 - 1.0) * Pow5(1.0 - NdotL)) * (1.0 + (fd90 - 1.0) * Pow5(1.0 - NdotV));
}
float SmithJointGGXVisibilityTerm_GX(float NdotL, float NdotV, float a) {
  float lambdaV = NdotL * (NdotV * (1.0 - a) + a);
  float lambdaL = NdotV * (NdotL * (1.0 - a) + a);
  return 0.5 / (lambdaV + lambdaL + 1e-5);
}
vec3 FresnelTerm_GX(vec3 F0, float cosA) { return F0 + (1.0 - F0) * Pow5(1.0 - cosA); }
float GGXTerm_GX(float NdotH, float r) {
  float a2 = r * r;
  float d = (NdotH * a2 - NdotH) * NdotH + 1.0;
  return 0.31830988618 * a2 / (d * d + 1e-7);
}
)"},
    {"lights_pars_begin", R"(
uniform vec3 ambientLightColor;
vec3 getAmbientLightIrradiance(const in vec3 ambientLightColor) {
  vec3 irradiance = ambientLightColor;
#ifndef PHYSICALLY_CORRECT_LIGHTS
  irradiance *= PI;
#endif
  return irradiance;
}
#if NUM_DIR_LIGHTS > 0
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
void getDirectionalDirectLightIrradiance(const in DirectionalLight directionalLight,
                                         const in GeometricContext geometry, out IncidentLight directLight) {
  directLight.color = directionalLight.color;
  directLight.direction = normalize(directionalLight.direction);
  directLight.visible = true;
  directLight.intensity = directionalLight.intensity;
}
#endif
#if NUM_POINT_LIGHTS > 0
struct PointLight {
  vec3 position;
  vec3 color;
  float range;
  float intensity;
  int shadow;
  float shadowBias;
  float shadowRadius;
  vec2 shadowMapSize;
  float shadowCameraNear;
  float shadowCameraFar;
};
uniform PointLight pointLights[NUM_POINT_LIGHTS];
// No distance attenuation; beyond its range a point light is black.
void getPointDirectLightIrradiance(const in PointLight pointLight, const in GeometricContext geometry,
                                   out IncidentLight directLight) {
  vec3 lVector = pointLight.position - geometry.position;
  directLight.direction = normalize(lVector);
  directLight.color = length(lVector) > pointLight.range ? vec3(0.0) : pointLight.color;
  directLight.intensity = pointLight.intensity;
  directLight.visible = (directLight.color != vec3(0.0));
}
#endif
#if NUM_SPOT_LIGHTS > 0
struct SpotLight {
  vec3 position;
  vec3 direction;
  vec3 color;
  float distance;
  float decay;
  float coneCos;
  float penumbraCos;
  int shadow;
  float shadowBias;
  float shadowRadius;
  vec2 shadowMapSize;
};
uniform SpotLight spotLights[NUM_SPOT_LIGHTS];
void getSpotDirectLightIrradiance(const in SpotLight spotLight, const in GeometricContext geometry,
                                  out IncidentLight directLight) {
  vec3 lVector = spotLight.position - geometry.position;
  directLight.direction = normalize(lVector);
  float angleCos = dot(directLight.direction, spotLight.direction);
  directLight.intensity = 1.0;
  if (angleCos > spotLight.coneCos) {
    float spotEffect = smoothstep(spotLight.coneCos, spotLight.penumbraCos, angleCos);
    directLight.color = spotLight.color * spotEffect *
                        punctualLightIntensityToIrradianceFactor(length(lVector), spotLight.distance, spotLight.decay);
    directLight.visible = true;
  } else {
    directLight.color = vec3(0.0);
    directLight.visible = false;
  }
}
#endif
#if NUM_RECT_AREA_LIGHTS > 0
struct RectAreaLight {
  vec3 color;
  vec3 position;
  vec3 halfWidth;
  vec3 halfHeight;
};
uniform RectAreaLight rectAreaLights[NUM_RECT_AREA_LIGHTS];
#endif
#if NUM_HEMI_LIGHTS > 0
struct HemisphereLight {
  vec3 direction;
  vec3 skyColor;
  vec3 groundColor;
};
uniform HemisphereLight hemisphereLights[NUM_HEMI_LIGHTS];
vec3 getHemisphereLightIrradiance(const in HemisphereLight hemiLight, const in GeometricContext geometry) {
  float hemiDiffuseWeight = 0.5 * dot(geometry.normal, hemiLight.direction) + 0.5;
  vec3 irradiance = mix(hemiLight.groundColor, hemiLight.skyColor, hemiDiffuseWeight);
#ifndef PHYSICALLY_CORRECT_LIGHTS
  irradiance *= PI;
#endif
  return irradiance;
}
#endif
)"},
    // Smoothness and a specular colour drive the direct light.
    {"lights_physical_pars_fragment", R"(
struct PhysicalMaterial {
  vec3 diffuseColor;
  float specularRoughness;
  vec3 specularColor;
  float smoothness;
#ifndef STANDARD
  float clearCoat;
  float clearCoatRoughness;
#endif
};
#define MAXIMUM_SPECULAR_COEFFICIENT 0.16
#define DEFAULT_SPECULAR_COEFFICIENT 0.220916301
float clearCoatDHRApprox(const in float roughness, const in float dotNL) {
  return DEFAULT_SPECULAR_COEFFICIENT + (1.0 - DEFAULT_SPECULAR_COEFFICIENT) * (pow(1.0 - dotNL, 5.0) * pow(1.0 - roughness, 2.0));
}
float SpecularStrengthGX(vec3 specular) { return max(max(specular.r, specular.g), specular.b); }
vec3 EnergyConservationBetweenDiffuseAndSpecularGX(vec3 albedo, vec3 specColor, out float oneMinusReflectivity) {
  oneMinusReflectivity = 1.0 - SpecularStrengthGX(specColor);
  return albedo * oneMinusReflectivity;
}
#if NUM_RECT_AREA_LIGHTS > 0
// Approximated by a point light at the rectangle's centre scaled by its area.
void RE_Direct_RectArea_Physical(const in RectAreaLight rectAreaLight, const in GeometricContext geometry,
                                 const in PhysicalMaterial material, inout ReflectedLight reflectedLight) {
  vec3 lVector = rectAreaLight.position - geometry.position;
  vec3 L = normalize(lVector);
  float area = 4.0 * length(cross(rectAreaLight.halfWidth, rectAreaLight.halfHeight));
  float dotNL = saturate(dot(geometry.normal, L));
  vec3 irradiance = rectAreaLight.color * dotNL * area / max(dot(lVector, lVector), EPSILON);
  reflectedLight.directDiffuse += irradiance * BRDF_Diffuse_Lambert(material.diffuseColor);
}
#endif
void RE_Direct_Physical(const in IncidentLight directLight, const in GeometricContext geometry,
                        const in PhysicalMaterial material, inout ReflectedLight reflectedLight) {
  float perceptualRoughness = 1.0 - material.smoothness;
  vec3 N = geometry.normal;
  vec3 V = geometry.viewDir;
  vec3 L = directLight.direction;
  float nl = saturate(dot(N, L));
  vec3 H = normalize(L + V);
  float nh = saturate(dot(N, H));
  float nv = abs(dot(N, V));
  float lh = saturate(dot(L, H));
  vec3 radiance = directLight.color * directLight.intensity;
  float diffuseTerm = BRDF_DisneyDiffuse(nv, nl, lh, perceptualRoughness) * nl;
  reflectedLight.directDiffuse += saturate(material.diffuseColor * radiance * diffuseTerm);
  float r = max(perceptualRoughness * perceptualRoughness, 0.002);
  float s = SmithJointGGXVisibilityTerm_GX(nl, nv, r) * GGXTerm_GX(nh, r) * PI;
  s = sqrt(max(1e-4, s));
  s = max(0.0, s * nl);
  reflectedLight.directSpecular += saturate(s * radiance * FresnelTerm_GX(material.specularColor, lh));
}
void RE_IndirectDiffuse_Physical(const in vec3 irradiance, const in GeometricContext geometry,
                                 const in PhysicalMaterial material, inout ReflectedLight reflectedLight) {
  reflectedLight.indirectDiffuse += irradiance * BRDF_Diffuse_Lambert(material.diffuseColor);
}
void RE_IndirectSpecular_Physical(const in vec3 radiance, const in vec3 clearCoatRadiance,
                                  const in GeometricContext geometry, const in PhysicalMaterial material,
                                  inout ReflectedLight reflectedLight) {
#ifndef STANDARD
  float dotNV = saturate(dot(geometry.normal, geometry.viewDir));
  float clearCoatDHR = material.clearCoat * clearCoatDHRApprox(material.clearCoatRoughness, dotNV);
#else
  float clearCoatDHR = 0.0;
#endif
  reflectedLight.indirectSpecular +=
      (1.0 - clearCoatDHR) * radiance * BRDF_Specular_GGX_Environment(geometry, material.specularColor, material.specularRoughness);
#ifndef STANDARD
  reflectedLight.indirectSpecular += clearCoatRadiance * material.clearCoat *
      BRDF_Specular_GGX_Environment(geometry, vec3(DEFAULT_SPECULAR_COEFFICIENT), material.clearCoatRoughness);
#endif
}
#define RE_Direct RE_Direct_Physical
#define RE_Direct_RectArea RE_Direct_RectArea_Physical
#define RE_IndirectDiffuse RE_IndirectDiffuse_Physical
#define RE_IndirectSpecular RE_IndirectSpecular_Physical
#define Material_BlinnShininessExponent(material) GGXRoughnessToBlinnExponent(material.specularRoughness)
#define Material_ClearCoat_BlinnShininessExponent(material) GGXRoughnessToBlinnExponent(material.clearCoatRoughness)
float computeSpecularOcclusion(const in float dotNV, const in float ambientOcclusion, const in float roughness) {
  return saturate(pow(dotNV + ambientOcclusion, exp2(-16.0 * roughness - 1.0)) - 1.0 + ambientOcclusion);
}
)"},
    // Specular set-up or metalness set-up; transparent materials premultiply.
    {"lights_physical_fragment", R"(
  PhysicalMaterial material;
  float oneMinusReflectivity;
#ifdef SPECULAR_SETUP
  oneMinusReflectivity = 1.0 - max(max(specColor.r, specColor.g), specColor.b);
  material.diffuseColor = diffuseColor.rgb * oneMinusReflectivity;
  material.specularColor = specColor;
#else
  oneMinusReflectivity = (1.0 - DEFAULT_SPECULAR_COEFFICIENT) - metalnessFactor * (1.0 - DEFAULT_SPECULAR_COEFFICIENT);
  material.diffuseColor = diffuseColor.rgb * oneMinusReflectivity;
#ifdef STANDARD
  material.specularColor = mix(vec3(DEFAULT_SPECULAR_COEFFICIENT), diffuseColor.rgb, metalnessFactor);
#else
  material.specularColor = mix(vec3(MAXIMUM_SPECULAR_COEFFICIENT * pow2(reflectivity)), diffuseColor.rgb, metalnessFactor);
  material.clearCoat = saturate(clearCoat);
  material.clearCoatRoughness = clamp(clearCoatRoughness, 0.04, 1.0);
#endif
#endif
  material.smoothness = smoothnessFactor;
  material.specularRoughness = clamp(roughnessFactor, 0.04, 1.0);
#ifdef TRANSPARENT
  material.diffuseColor *= alpha;
  alpha = 1.0 - oneMinusReflectivity + alpha * oneMinusReflectivity;
#endif
)"},
    {"lights_phong_pars_fragment", R"(
varying vec3 vViewPosition;
#ifndef FLAT_SHADED
varying vec3 vNormal;
#endif
struct BlinnPhongMaterial {
  vec3 diffuseColor;
  vec3 specularColor;
  float specularShininess;
  float specularStrength;
};
void RE_Direct_BlinnPhong(const in IncidentLight directLight, const in GeometricContext geometry,
                          const in BlinnPhongMaterial material, inout ReflectedLight reflectedLight) {
  float dotNL = saturate(dot(geometry.normal, directLight.direction));
  vec3 irradiance = dotNL * directLight.color * directLight.intensity;
#ifndef PHYSICALLY_CORRECT_LIGHTS
  irradiance *= PI;
#endif
  reflectedLight.directDiffuse += irradiance * BRDF_Diffuse_Lambert(material.diffuseColor);
  reflectedLight.directSpecular += irradiance * material.specularStrength *
      BRDF_Specular_BlinnPhong(directLight, geometry, material.specularColor, material.specularShininess);
}
void RE_IndirectDiffuse_BlinnPhong(const in vec3 irradiance, const in GeometricContext geometry,
                                   const in BlinnPhongMaterial material, inout ReflectedLight reflectedLight) {
  reflectedLight.indirectDiffuse += irradiance * BRDF_Diffuse_Lambert(material.diffuseColor);
}
#define RE_Direct RE_Direct_BlinnPhong
#define RE_IndirectDiffuse RE_IndirectDiffuse_BlinnPhong
#define Material_LightProbeLOD(material) (0)
)"},
    {"lights_phong_fragment", R"(
  BlinnPhongMaterial material;
  material.diffuseColor = diffuseColor.rgb;
  material.specularColor = specular;
  material.specularShininess = shininess;
  material.specularStrength = specularStrength;
)"},
    // Point and directional lights go straight to the physical direct model;
    // the one shadow map darkens the first directional light.
    {"lights_fragment_begin", R"(
  GeometricContext geometry;
  geometry.position = worldPos;
#ifdef USE_NORMALMAP
  geometry.normal = normalize(normal);
#else
  geometry.normal = normalize(wNormal);
#endif
  geometry.viewDir = -normalize(eyeVec);
  IncidentLight directLight;
#if NUM_POINT_LIGHTS > 0
  for (int i = 0; i < NUM_POINT_LIGHTS; i++) {
    getPointDirectLightIrradiance(pointLights[i], geometry, directLight);
    RE_Direct_Physical(directLight, geometry, material, reflectedLight);
  }
#endif
#if (NUM_SPOT_LIGHTS > 0) && defined(RE_Direct)
  for (int i = 0; i < NUM_SPOT_LIGHTS; i++) {
    getSpotDirectLightIrradiance(spotLights[i], geometry, directLight);
    RE_Direct(directLight, geometry, material, reflectedLight);
  }
#endif
#if NUM_DIR_LIGHTS > 0
  for (int i = 0; i < NUM_DIR_LIGHTS; i++) {
    getDirectionalDirectLightIrradiance(directionalLights[i], geometry, directLight);
#ifdef USE_SHADOWMAP
    if (i == 0) directLight.color *= getShadowAttenuation();
#endif
    RE_Direct_Physical(directLight, geometry, material, reflectedLight);
  }
#endif
#if (NUM_RECT_AREA_LIGHTS > 0) && defined(RE_Direct_RectArea)
  for (int i = 0; i < NUM_RECT_AREA_LIGHTS; i++) {
    RE_Direct_RectArea(rectAreaLights[i], geometry, material, reflectedLight);
  }
#endif
#if defined(RE_IndirectDiffuse)
  vec3 irradiance = getAmbientLightIrradiance(ambientLightColor);
#if NUM_HEMI_LIGHTS > 0
  for (int i = 0; i < NUM_HEMI_LIGHTS; i++) {
    irradiance += getHemisphereLightIrradiance(hemisphereLights[i], geometry);
  }
#endif
#endif
#if defined(RE_IndirectSpecular)
  vec3 radiance = vec3(0.0);
  vec3 clearCoatRadiance = vec3(0.0);
#endif
)"},
    {"lights_fragment_maps", R"(
#if defined(RE_IndirectDiffuse)
#ifdef USE_LIGHTMAP
  vec3 lightMapIrradiance = texture2D(lightMap, vUv2).xyz * lightMapIntensity;
#ifndef PHYSICALLY_CORRECT_LIGHTS
  lightMapIrradiance *= PI;
#endif
  irradiance += lightMapIrradiance;
#endif
#if defined(USE_ENVMAP) && defined(PHYSICAL)
  irradiance += getLightProbeIndirectIrradiance(geometry, maxMipLevel);
#endif
#endif
#if defined(USE_ENVMAP) && defined(RE_IndirectSpecular)
  radiance += getLightProbeIndirectRadiance(geometry, Material_BlinnShininessExponent(material), maxMipLevel);
#ifndef STANDARD
  clearCoatRadiance += getLightProbeIndirectRadiance(geometry, Material_ClearCoat_BlinnShininessExponent(material), maxMipLevel);
#endif
#endif
)"},
    {"lights_fragment_end", R"(
#if defined(RE_IndirectDiffuse)
  RE_IndirectDiffuse(irradiance, geometry, material, reflectedLight);
#endif
#if defined(RE_IndirectSpecular)
  RE_IndirectSpecular(radiance, clearCoatRadiance, geometry, material, reflectedLight);
#endif
)"},
    {"normal_fragment_begin", R"(
#ifdef FLAT_SHADED
  vec3 fdx = vec3(dFdx(worldPos.x), dFdx(worldPos.y), dFdx(worldPos.z));
  vec3 fdy = vec3(dFdy(worldPos.x), dFdy(worldPos.y), dFdy(worldPos.z));
  vec3 normal = normalize(cross(fdx, fdy));
#else
  vec3 normal = normalize(wNormal);
#ifdef DOUBLE_SIDED
  normal = normal * (float(gl_FrontFacing) * 2.0 - 1.0);
#endif
#endif
)"},
    // The tangent-space normal goes through the world-space frame rows.
    {"normal_fragment_maps", R"(
#ifdef USE_NORMALMAP
  vec3 mapN = texture2D(normalMap, vUv).xyz * 2.0 - 1.0;
  mapN.xy *= normalScale;
  mapN.z = sqrt(max(0.0, 1.0 - dot(mapN.xy, mapN.xy)));
  normal = normalize(vec3(dot(TBN0.xyz, mapN), dot(TBN1.xyz, mapN), dot(TBN2.xyz, mapN)));
#elif defined(USE_BUMPMAP)
  normal = perturbNormalArb(worldPos, normal, dHdxy_fwd());
#endif
)"},
    // One shadow map of 1024 texels: 17 depth comparisons averaged.
    {"shadowmap_pars_fragment", R"(
#ifdef USE_SHADOWMAP
uniform sampler2D shadowMap;
varying vec4 vDirectionalShadowCoord;
float unpackShadowDepth(vec4 rgba) {
  return dot(rgba, vec4(1.0 / 16777216.0, 1.0 / 65536.0, 1.0 / 256.0, 1.0));
}
float shadowTap(vec4 coord, vec2 offset) {
  vec4 s = coord / coord.w;
  s = (s + 1.0) / 2.0;
  float depth = unpackShadowDepth(texture2D(shadowMap, s.xy + offset / 1024.0));
  return depth > s.z - 0.0005 ? 1.0 : 0.0;
}
float getShadowAttenuation() {
  float sum = shadowTap(vDirectionalShadowCoord, vec2(0.0));
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      sum += shadowTap(vDirectionalShadowCoord, vec2(float(x) * 2.0 - 3.0, float(y) * 2.0 - 3.0));
    }
  }
  return sum / 17.0;
}
#endif
)"},
    {"shadowmask_pars_fragment", R"(
float getShadowMask() {
  float shadow = 1.0;
#ifdef USE_SHADOWMAP
  shadow *= getShadowAttenuation();
#endif
  return shadow;
}
)"},
};

}  // namespace

// The array has static storage, so the returned pointer outlives the call and the caller has
// nothing to free. Dividing the sizes works only on the array itself, not on a pointer to it, so
// the count has to be taken here, where the array's full type is visible.
ShaderChunkTable LightingChunkTexts() {
  return {kLightingTexts, sizeof kLightingTexts / sizeof kLightingTexts[0]};
}

}  // namespace gxrender
