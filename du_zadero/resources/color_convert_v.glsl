attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform mat3 texMat;
varying vec2 vTexCoord;
void main() {
    gl_Position = aPosition;
    vTexCoord = (texMat * vec3(aTexCoord, 1.0)).xy;
}
