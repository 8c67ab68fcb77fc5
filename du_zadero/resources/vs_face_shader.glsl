attribute vec3 position;
uniform mat4 matProjViewModel;
varying vec4 vClip;
void main() {
  gl_Position = matProjViewModel * vec4(position, 1.0);
  vClip = gl_Position;
}
