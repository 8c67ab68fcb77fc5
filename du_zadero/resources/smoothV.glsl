// Smoothing, last pass: in mode 0 (face meshes) aPosition.z is the point's
// smoothing weight; the full-screen quad of mode 1 has two components and
// weight 1. Four neighbours one step away feed the light sharpening.
attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform float widthOffset;
uniform float heightOffset;
uniform float smoothMode;
varying vec2 vTexCoord;
varying vec4 vNeighbours1;
varying vec4 vNeighbours2;
varying float vWeight;
void main() {
  gl_Position = vec4(aPosition.xy, 0.0, 1.0);
  vTexCoord = aTexCoord;
  vNeighbours1 = vec4(aTexCoord - vec2(widthOffset, 0.0), aTexCoord + vec2(widthOffset, 0.0));
  vNeighbours2 = vec4(aTexCoord - vec2(0.0, heightOffset), aTexCoord + vec2(0.0, heightOffset));
  vWeight = smoothMode < 0.5 ? aPosition.z : 1.0;
}
