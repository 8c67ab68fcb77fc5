attribute vec3 position;
attribute vec3 normal;
attribute vec2 texCoord0;
#ifdef LEGACY_BUMP
attribute vec3 tangent;
varying vec3 vTangentModel;
#endif
#ifdef USE_SKINNING
// Packed palette: bone b is rows 3b..3b+2 of its affine matrix.
attribute vec4 bones;
attribute vec4 weights;
uniform vec4 skinningMatrix[180];
#endif
#ifdef FACEMESH_SHADER
attribute vec2 texCoord1;
varying vec2 vMixUv;
#endif
uniform mat4 matProjViewModel;
uniform vec3 camPosModel;
uniform float scaleUV;
uniform vec2 uvScale;
uniform vec2 uvOffset;
uniform vec2 scroll;
uniform float Time;
varying vec2 vUv;
varying vec3 vNormalModel;
varying vec3 vViewModel;
void main() {
  vec4 p = vec4(position, 1.0);
  vec3 n = normal;
#ifdef USE_SKINNING
  int b0 = int(bones.x) * 3;
  int b1 = int(bones.y) * 3;
  int b2 = int(bones.z) * 3;
  int b3 = int(bones.w) * 3;
  vec4 r0 = skinningMatrix[b0] * weights.x + skinningMatrix[b1] * weights.y + skinningMatrix[b2] * weights.z + skinningMatrix[b3] * weights.w;
  vec4 r1 = skinningMatrix[b0 + 1] * weights.x + skinningMatrix[b1 + 1] * weights.y + skinningMatrix[b2 + 1] * weights.z + skinningMatrix[b3 + 1] * weights.w;
  vec4 r2 = skinningMatrix[b0 + 2] * weights.x + skinningMatrix[b1 + 2] * weights.y + skinningMatrix[b2 + 2] * weights.z + skinningMatrix[b3 + 2] * weights.w;
  p = vec4(dot(r0, p), dot(r1, p), dot(r2, p), 1.0);
  n = vec3(dot(r0.xyz, n), dot(r1.xyz, n), dot(r2.xyz, n));
#endif
#ifdef LEGACY_BUMP
  vec3 t = tangent;
#ifdef USE_SKINNING
  t = vec3(dot(r0.xyz, t), dot(r1.xyz, t), dot(r2.xyz, t));
#endif
  vTangentModel = t;
#endif
#ifdef FACEMESH_SHADER
  vMixUv = texCoord1;
#endif
  vUv = texCoord0 * uvScale * scaleUV + uvOffset + scroll * Time;
  vNormalModel = n;
  vViewModel = camPosModel - p.xyz;
  gl_Position = matProjViewModel * p;
}
