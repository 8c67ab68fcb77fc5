attribute vec3 position;
attribute vec2 texCoord0;
uniform mat4 matProjViewModel;
uniform float scaleUV;
varying vec2 vUv;
// Static shadow casters seen from the shadow light.
void main() {
  vUv = texCoord0 * (scaleUV == 0.0 ? 1.0 : scaleUV);
  gl_Position = matProjViewModel * vec4(position, 1.0);
}
