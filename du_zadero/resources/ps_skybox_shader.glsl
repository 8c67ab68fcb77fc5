precision mediump float;
uniform samplerCube textureCubeMap;
uniform sampler2D texBgMask;
uniform float frontFacingCamera;
varying vec3 vDirection;
varying vec4 vClip;
// The sky where the background mask is set (premultiplied by it for the
// blended sky box); the front camera's mask is mirrored in x.
void main() {
  vec2 uv = vClip.xy / vClip.w * 0.5 + 0.5;
  if (frontFacingCamera > 0.0) uv.x = 1.0 - uv.x;
  float mask = texture2D(texBgMask, uv).r;
  if (mask <= 0.0) discard;
  vec4 sky = textureCube(textureCubeMap, vDirection);
  gl_FragColor = vec4(sky.rgb * mask, mask);
}
