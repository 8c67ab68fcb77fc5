// Face reshape colour pass over the face meshes: the frame position of each
// mesh point and, for the retouches and the cheek highlight, its position in
// the standard face.
attribute vec4 aPosition;
attribute vec2 aFaceTexCoord;
varying vec2 vFaceTexCoord;
#if defined(CERTAIN_BEAUTIFY) || defined(APPLE_MUSLE)
attribute vec2 aStandardFaceTexCoord;
varying vec2 vStandardFaceTexCoord;
#endif
void main() {
  gl_Position = aPosition;
  vFaceTexCoord = aFaceTexCoord;
#if defined(CERTAIN_BEAUTIFY) || defined(APPLE_MUSLE)
  vStandardFaceTexCoord = aStandardFaceTexCoord;
#endif
}
