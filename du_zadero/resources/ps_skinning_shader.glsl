#ifndef USE_SKINNING
#define USE_SKINNING
#endif
precision mediump float;
uniform sampler2D texture0;
uniform sampler2D textureSpecular;
uniform sampler2D textureEmissive;
uniform sampler2D textureReflection;
uniform samplerCube textureCubeMap;
uniform sampler2D reflectMask;
uniform int usereflectMask;
#ifdef LEGACY_BUMP
uniform sampler2D textureBump;
varying vec3 vTangentModel;
#endif
uniform vec4 matColorAmbient;
uniform vec4 matColorDiffuse;
uniform vec4 matColorSpecular;
uniform vec4 matColorEmissive;
uniform float matShininess;
uniform float matOpacity;
uniform float reflectFactor;
uniform float alphaTestRef;
uniform mat3 matUpAxis;
#ifdef LEGACY_LIGHTING
uniform vec4 envirColor;
uniform vec3 light0PosModel;
uniform vec3 light1PosModel;
uniform vec3 light2PosModel;
uniform vec4 light0ColorDiffuse;
uniform vec4 light1ColorDiffuse;
uniform vec4 light2ColorDiffuse;
uniform vec4 light0ColorSpecular;
uniform vec4 light1ColorSpecular;
uniform vec4 light2ColorSpecular;
#endif
#ifdef FACEMESH_SHADER
uniform sampler2D mixTexture;
uniform float mixAlpha;
varying vec2 vMixUv;
#endif
varying vec2 vUv;
varying vec3 vNormalModel;
varying vec3 vViewModel;
#ifdef LEGACY_LIGHTING
// A light's model-space position is taken as the direction towards it.
void addLight(vec3 toLight, vec4 diffuseColor, vec4 specularColor, vec3 n, vec3 v,
              inout vec3 diffuse, inout vec3 specular) {
  vec3 l = normalize(toLight);
  diffuse += diffuseColor.rgb * max(dot(n, l), 0.0);
  vec3 h = normalize(l + v);
  specular += specularColor.rgb * pow(max(dot(n, h), 0.0), max(matShininess, 1.0));
}
#endif
void main() {
  vec4 base = texture2D(texture0, vUv) * matColorDiffuse;
  if (base.a < alphaTestRef) discard;
  vec3 n = normalize(vNormalModel);
#ifdef LEGACY_BUMP
  vec3 t = normalize(vTangentModel - n * dot(n, vTangentModel));
  vec3 b = cross(n, t);
  vec3 m = texture2D(textureBump, vUv).xyz * 2.0 - 1.0;
  n = normalize(t * m.x + b * m.y + n * m.z);
#endif
  vec3 v = normalize(vViewModel);
  vec3 specularColor = texture2D(textureSpecular, vUv).rgb * matColorSpecular.rgb;
#ifdef LEGACY_LIGHTING
  vec3 diffuseLight = matColorAmbient.rgb * envirColor.rgb;
  vec3 specularLight = vec3(0.0);
  addLight(light0PosModel, light0ColorDiffuse, light0ColorSpecular, n, v, diffuseLight, specularLight);
  addLight(light1PosModel, light1ColorDiffuse, light1ColorSpecular, n, v, diffuseLight, specularLight);
  addLight(light2PosModel, light2ColorDiffuse, light2ColorSpecular, n, v, diffuseLight, specularLight);
  vec3 color = base.rgb * diffuseLight + specularColor * specularLight;
#else
  vec3 color = base.rgb;
#endif
  float reflectAmount = reflectFactor;
  if (usereflectMask == 1) reflectAmount *= texture2D(reflectMask, vUv).r;
  vec3 r = reflect(-v, n);
  color += textureCube(textureCubeMap, matUpAxis * r).rgb * texture2D(textureReflection, vUv).rgb * reflectAmount;
  color += texture2D(textureEmissive, vUv).rgb + matColorEmissive.rgb;
  float alpha = base.a * matOpacity;
#ifdef FACEMESH_SHADER
  vec4 layer = texture2D(mixTexture, vMixUv);
  color = mix(color, layer.rgb, layer.a * mixAlpha);
#endif
  // Premultiplied: transparent legacy materials blend with (ONE, 1 - SRC_ALPHA).
  gl_FragColor = vec4(color * alpha, alpha);
}
