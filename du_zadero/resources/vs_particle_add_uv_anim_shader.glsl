attribute vec3 position;
attribute vec4 color;
attribute vec2 texCoord0;
uniform mat4 matProjViewModel;
uniform vec2 uvScale;
uniform vec2 uvOffset;
uniform vec2 scroll;
uniform float Time;
varying vec4 vColor;
varying vec2 vUv;

// texCoord0 already holds the corner of the particle's sheet frame; the
// material's texture scale, offset and scroll speed move the whole sheet.
void main() {
  vColor = color;
  vUv = texCoord0 * uvScale + uvOffset + scroll * Time;
  gl_Position = matProjViewModel * vec4(position, 1.0);
}
