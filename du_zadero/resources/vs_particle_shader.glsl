attribute vec3 position;
attribute vec4 color;
attribute vec2 texCoord0;
uniform mat4 matProjViewModel;
varying vec4 vColor;
varying vec2 vUv;

void main() {
  vColor = color;
  vUv = texCoord0;
  gl_Position = matProjViewModel * vec4(position, 1.0);
}
