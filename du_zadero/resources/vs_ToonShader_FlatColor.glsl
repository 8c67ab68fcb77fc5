attribute vec3 position;
attribute vec3 normal;
attribute vec2 uv;
#ifdef USE_SKINNING
// Packed palette: bone b is rows 3b..3b+2 of its affine matrix.
attribute vec4 skinIndex;
attribute vec4 skinWeight;
uniform vec4 skinningMatrix[180];
#endif
uniform mat4 modelMatrix;
uniform mat4 worldNormalMatrix;
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 matlightMVP;
varying vec2 vUv;
varying vec3 vWorldNormal;
varying vec4 vShadowCoord;
void main() {
  vec4 p = vec4(position, 1.0);
  vec3 n = normal;
#ifdef USE_SKINNING
  int b0 = int(skinIndex.x) * 3;
  int b1 = int(skinIndex.y) * 3;
  int b2 = int(skinIndex.z) * 3;
  int b3 = int(skinIndex.w) * 3;
  vec4 r0 = skinningMatrix[b0] * skinWeight.x + skinningMatrix[b1] * skinWeight.y + skinningMatrix[b2] * skinWeight.z + skinningMatrix[b3] * skinWeight.w;
  vec4 r1 = skinningMatrix[b0 + 1] * skinWeight.x + skinningMatrix[b1 + 1] * skinWeight.y + skinningMatrix[b2 + 1] * skinWeight.z + skinningMatrix[b3 + 1] * skinWeight.w;
  vec4 r2 = skinningMatrix[b0 + 2] * skinWeight.x + skinningMatrix[b1 + 2] * skinWeight.y + skinningMatrix[b2 + 2] * skinWeight.z + skinningMatrix[b3 + 2] * skinWeight.w;
  p = vec4(dot(r0, p), dot(r1, p), dot(r2, p), 1.0);
  n = vec3(dot(r0.xyz, n), dot(r1.xyz, n), dot(r2.xyz, n));
#endif
  vUv = uv;
  vWorldNormal = (worldNormalMatrix * vec4(n, 0.0)).xyz;
  vShadowCoord = matlightMVP * (modelMatrix * p);
  gl_Position = projectionMatrix * (modelViewMatrix * p);
}
