// Hair mask filter: the hair mask turned to the frame, and the neighbours'
// coordinates.
attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform mat3 uHairSegRot;
uniform float widthOffset;
uniform float heightOffset;
varying vec2 vTexCoord;
varying vec2 vStep;
void main() {
  gl_Position = aPosition;
  vTexCoord = (uHairSegRot * vec3(aTexCoord, 1.0)).xy;
  vStep = vec2(widthOffset, heightOffset);
}
