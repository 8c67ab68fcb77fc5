#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
// Cel shading: the half-Lambert term, scaled by the shading grade and
// darkened by the shadow, picks between the shade and the lit colour in a
// band set by ShadeShift and ShadeToony.
uniform vec4 Color;
uniform float Cutoff;
uniform float ReceiveShadow;
uniform float LightColorAttenuation;
uniform float ShadingGradeRate;
uniform float ShadeShift;
uniform float ShadeToony;
uniform vec4 ShadeColor;
uniform float shadowStrength;
uniform sampler2D shadowMap;
#ifdef USE_MAINMAP
uniform sampler2D MainTex;
#endif
#ifdef USE_SHADE_TEX
uniform sampler2D ShadeTex;
#endif
#ifdef USE_RECEIVE_SHADOW_TEX
uniform sampler2D ReceiveShadowTex;
#endif
#ifdef USE_SHADE_GRADE_TEX
uniform sampler2D ShadingGraderateTex;
#endif
struct DirectionalLight {
  vec3 direction;
  vec3 color;
  float intensity;
};
uniform DirectionalLight directionalLights[1];
varying vec2 vUv;
varying vec3 vWorldNormal;
varying vec4 vShadowCoord;
float unpackShadowDepth(vec4 rgba) {
  return dot(rgba, vec4(1.0 / 16777216.0, 1.0 / 65536.0, 1.0 / 256.0, 1.0));
}
// 1 lit, 0 in shadow; outside the shadow map nothing is shadowed.
float shadowVisibility() {
  vec3 s = vShadowCoord.xyz / vShadowCoord.w * 0.5 + 0.5;
  if (s.x < 0.0 || s.x > 1.0 || s.y < 0.0 || s.y > 1.0) return 1.0;
  return unpackShadowDepth(texture2D(shadowMap, s.xy)) > s.z - 0.0005 ? 1.0 : 0.0;
}
void main() {
  vec4 lit = Color;
#ifdef USE_MAINMAP
  lit *= texture2D(MainTex, vUv);
#endif
  if (lit.a < Cutoff) discard;
  vec4 shade = ShadeColor;
#ifdef USE_SHADE_TEX
  shade *= texture2D(ShadeTex, vUv);
#endif
  float grade = ShadingGradeRate;
#ifdef USE_SHADE_GRADE_TEX
  grade *= texture2D(ShadingGraderateTex, vUv).r;
#endif
  float receive = ReceiveShadow * shadowStrength;
#ifdef USE_RECEIVE_SHADOW_TEX
  receive *= texture2D(ReceiveShadowTex, vUv).a;
#endif
  float shadow = mix(1.0, shadowVisibility(), clamp(receive, 0.0, 1.0));
  vec3 l = normalize(directionalLights[0].direction);
  float halfLambert = dot(normalize(vWorldNormal), l) * 0.5 + 0.5;
  float intensity = (halfLambert * shadow * grade) * 2.0 - 1.0;
  float t = smoothstep(ShadeShift, ShadeShift + max(1.0 - ShadeToony, 0.0001), intensity);
  vec3 color = mix(shade.rgb, lit.rgb, t);
  vec3 lightColor = directionalLights[0].color * directionalLights[0].intensity;
  float lightMax = max(max(lightColor.r, lightColor.g), lightColor.b);
  color *= mix(lightColor, vec3(lightMax), LightColorAttenuation);
  gl_FragColor = vec4(color, lit.a);
}
