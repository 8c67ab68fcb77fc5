// Try-on mesh: frame NDC positions, frame texture coordinates and the same
// point on the 750 x 1334 standard face (in standard pixels).
attribute vec2 aPosition;
attribute vec2 aTexCoord;
attribute vec2 aStandardFaceTexCoord;
uniform vec2 uStandardSize;
varying vec2 vTexCoord;
varying vec2 vStandardPos;
void main() {
  gl_Position = vec4(aPosition, 0.0, 1.0);
  vTexCoord = aTexCoord;
  vStandardPos = aStandardFaceTexCoord * uStandardSize;
}
