attribute vec3 position;
uniform mat4 matProjViewModel;
varying vec3 vDirection;
varying vec4 vClip;
// The cube at the far plane, around the camera.
void main() {
  vDirection = position;
  vec4 p = matProjViewModel * vec4(position, 1.0);
  gl_Position = vec4(p.xy, p.w * 0.99999, p.w);
  vClip = gl_Position;
}
