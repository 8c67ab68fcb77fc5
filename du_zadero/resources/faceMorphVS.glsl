// Makeup layer vertex stage. aPosition: frame NDC, z = 0.1 * (face index
// mod 10); aFaceTexCoord: the frame texture coordinate of the vertex;
// aTexCoord: its standard-face coordinate (standard pixels / (750, 1334)).
attribute vec3 aPosition;
attribute vec2 aFaceTexCoord;
attribute vec2 aTexCoord;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;
void main() {
    gl_Position = vec4(aPosition.xy, 0.0, 1.0);
    vFaceTexCoord = aFaceTexCoord;
    vTexCoord = aTexCoord;
    vFaceIndex = floor(aPosition.z * 10.0 + 0.5);
}
