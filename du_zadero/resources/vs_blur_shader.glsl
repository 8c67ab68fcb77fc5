// Face reshape retouch blur: one separable step over the face meshes at half
// size; positions and texture coordinates are the mesh's.
attribute vec4 aPosition;
attribute vec2 aTexCoord;
varying vec2 vTexCoord;
void main() {
  gl_Position = aPosition;
  vTexCoord = aTexCoord;
}
