// Mouth occlusion at a frame texture coordinate: the coordinate turned with
// the frame, in frame pixels, then into the occlusion mask placed at
// uLipOccOffset with uLipOccScale frame pixels per mask pixel. 0 where there
// is no mask.
uniform sampler2D uLipOccTex;
uniform vec2 uLipOccOffset;
uniform vec2 uLipOccSize;
uniform vec2 uLipOccScale;
uniform mat3 uLipOccRotate;
uniform float uOccWidth;
uniform float uOccHeight;
float tryonLipOcclusion(vec2 frameCoord) {
  if (uLipOccSize.x < 1.0 || uLipOccSize.y < 1.0 || uLipOccScale.x == 0.0 || uLipOccScale.y == 0.0)
    return 0.0;
  vec2 turned = (uLipOccRotate * vec3(frameCoord, 1.0)).xy;
  vec2 uv = (turned * vec2(uOccWidth, uOccHeight) - uLipOccOffset) / (uLipOccScale * uLipOccSize);
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 0.0;
  return texture2D(uLipOccTex, uv).r;
}
