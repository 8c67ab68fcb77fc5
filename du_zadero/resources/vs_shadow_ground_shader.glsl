attribute vec3 position;
uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
uniform mat4 matlightMVP;
uniform float UpOffset;
varying vec4 vLightPosition;
// The ground plane z = 0, lifted by UpOffset.
void main() {
  vec4 p = model * vec4(position.xy, position.z + UpOffset, 1.0);
  vLightPosition = matlightMVP * p;
  gl_Position = projection * view * p;
}
