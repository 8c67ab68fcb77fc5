// Hair mask erosion: the mask read through uHairSegRot.
attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform mat3 uHairSegRot;
varying vec2 vTexCoord;
void main() {
  gl_Position = aPosition;
  vTexCoord = (uHairSegRot * vec3(aTexCoord, 1.0)).xy;
}
