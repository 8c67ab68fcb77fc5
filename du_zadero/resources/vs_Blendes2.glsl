// 2D sticker quad drawn with a blend mode (one quad): the placement matrix
// takes the corner (x, y, 1) to the frame and offsets the texture coordinate.
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform mat3 posTransMat;
varying vec2 textureCoordinate;
varying vec2 srcCoordinate;
void main() {
    vec3 p = vec3(position.xy, 1.0);
    vec2 ndc = vec2(dot(p, posTransMat[0]), dot(p, posTransMat[1]));
    gl_Position = vec4(ndc, position.z, position.w);
    textureCoordinate = inputTextureCoordinate.xy + posTransMat[2].xy;
    srcCoordinate = ndc * 0.5 + 0.5;
}
