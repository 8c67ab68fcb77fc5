// Try-on mesh without frame texture coordinates: they follow from the
// position.
attribute vec2 aPosition;
attribute vec2 aStandardFaceTexCoord;
uniform vec2 uStandardSize;
varying vec2 vTexCoord;
varying vec2 vStandardPos;
void main() {
  gl_Position = vec4(aPosition, 0.0, 1.0);
  vTexCoord = aPosition * 0.5 + 0.5;
  vStandardPos = aStandardFaceTexCoord * uStandardSize;
}
