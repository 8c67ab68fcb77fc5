attribute vec3 position;
attribute vec2 texCoord0;
// Bones and weights on the skinned programs' locations (6 and 7); bone b is
// rows 3b..3b+2 of its affine matrix.
attribute vec4 bones;
attribute vec4 weights;
uniform vec4 skinningMatrix[180];
uniform mat4 matProjViewModel;
uniform float scaleUV;
varying vec2 vUv;
void main() {
  int b0 = int(bones.x) * 3;
  int b1 = int(bones.y) * 3;
  int b2 = int(bones.z) * 3;
  int b3 = int(bones.w) * 3;
  vec4 r0 = skinningMatrix[b0] * weights.x + skinningMatrix[b1] * weights.y + skinningMatrix[b2] * weights.z + skinningMatrix[b3] * weights.w;
  vec4 r1 = skinningMatrix[b0 + 1] * weights.x + skinningMatrix[b1 + 1] * weights.y + skinningMatrix[b2 + 1] * weights.z + skinningMatrix[b3 + 1] * weights.w;
  vec4 r2 = skinningMatrix[b0 + 2] * weights.x + skinningMatrix[b1 + 2] * weights.y + skinningMatrix[b2 + 2] * weights.z + skinningMatrix[b3 + 2] * weights.w;
  vec4 p = vec4(position, 1.0);
  p = vec4(dot(r0, p), dot(r1, p), dot(r2, p), 1.0);
  vUv = texCoord0 * (scaleUV == 0.0 ? 1.0 : scaleUV);
  gl_Position = matProjViewModel * p;
}
