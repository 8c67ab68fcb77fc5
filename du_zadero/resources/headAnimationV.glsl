// Head copies: the head quad in frame pixels, moved and mapped to clip
// space by uTransformMat; the frame and the head mask follow the quad.
attribute vec2 aPosition;
attribute vec2 aUvColor;
attribute vec2 aUvMask;
uniform mat3 uTransformMat;
varying vec2 vUvColor;
varying vec2 vUvMask;
void main() {
    vec3 p = uTransformMat * vec3(aPosition, 1.0);
    gl_Position = vec4(p.xy, 0.0, 1.0);
    vUvColor = aUvColor;
    vUvMask = aUvMask;
}
