// The mesh pushed out along its normals: in world units, or in screen units
// up to OutlineScaledMaxDistance; the vertex-colour modes scale the width by
// the colour's red channel.
attribute vec3 position;
attribute vec3 normal;
attribute vec2 uv;
attribute vec4 color;
attribute vec3 tangent;
#ifdef USE_SKINNING
attribute vec4 skinIndex;
attribute vec4 skinWeight;
uniform vec4 skinningMatrix[180];
#endif
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat3 normalMatrix;
uniform float OutlineWidth;
uniform float OutlineScaledMaxDistance;
uniform float OutlineUseSoftNormal;
uniform vec3 viewSpaceBias;
varying vec2 vUv;
void main() {
  vec4 p = vec4(position, 1.0);
  // A soft normal, when asked for, travels in the tangent attribute.
  vec3 n = mix(normal, tangent, step(0.5, OutlineUseSoftNormal));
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
  float width = OutlineWidth * 0.01;
#if defined(OUTLINE_WIDTH_WORLD_VERTEX_COLOR) || defined(OUTLINE_WIDTH_SCREEN_VERTEX_COLOR)
  width *= color.r;
#endif
#if defined(OUTLINE_WIDTH_WORLD) || defined(OUTLINE_WIDTH_WORLD_VERTEX_COLOR)
  p.xyz += normalize(n) * width;
#endif
  vec4 viewPosition = modelViewMatrix * p;
  viewPosition.xyz += viewSpaceBias;
  vec4 clip = projectionMatrix * viewPosition;
#if defined(OUTLINE_WIDTH_SCREEN) || defined(OUTLINE_WIDTH_SCREEN_VERTEX_COLOR)
  vec3 viewNormal = normalMatrix * n;
  vec2 direction = length(viewNormal.xy) > 0.0 ? normalize(viewNormal.xy) : vec2(0.0);
  clip.xy += direction * width * min(clip.w, OutlineScaledMaxDistance);
#endif
  vUv = uv;
  gl_Position = clip;
}
