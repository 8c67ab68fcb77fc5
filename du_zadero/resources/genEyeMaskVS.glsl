// Eye mask vertex stage: eye-band triangles in frame NDC with their
// standard-face coordinates.
attribute vec3 aPosition;
attribute vec2 aStandardFaceUV;
varying vec2 vStandardFaceUV;
void main() {
    gl_Position = vec4(aPosition.xy, 0.0, 1.0);
    vStandardFaceUV = aStandardFaceUV;
}
