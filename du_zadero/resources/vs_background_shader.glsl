attribute vec3 position;
attribute vec2 texCoord0;
uniform mat4 modelMatrix;
varying vec2 vTexCoord;
// The full-screen quad, turned and flipped by the model matrix.
void main() {
  vTexCoord = texCoord0;
  gl_Position = modelMatrix * vec4(position, 1.0);
}
