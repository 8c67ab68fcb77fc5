// Hair colour: a full-frame quad; the hair masks are read through the turn of
// the frame.
attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform mat3 uHairSegRot;
varying vec2 vTexCoord;
varying vec2 vMaskCoord;
void main() {
  gl_Position = aPosition;
  vTexCoord = aTexCoord;
  vMaskCoord = (uHairSegRot * vec3(aTexCoord, 1.0)).xy;
}
