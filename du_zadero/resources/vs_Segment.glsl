// 2D sticker behind the figure: the quad as in "vs_Blendes2", plus the
// figure mask's coordinate, the frame position turned by reverseMat into the
// mask's orientation.
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform mat3 posTransMat;
uniform mat3 reverseMat;
varying vec2 textureCoordinate;
varying vec2 srcCoordinate;
varying vec2 maskCoordinate;
void main() {
    vec3 p = vec3(position.xy, 1.0);
    vec2 ndc = vec2(dot(p, posTransMat[0]), dot(p, posTransMat[1]));
    gl_Position = vec4(ndc, position.z, position.w);
    textureCoordinate = inputTextureCoordinate.xy + posTransMat[2].xy;
    srcCoordinate = ndc * 0.5 + 0.5;
    maskCoordinate = (reverseMat * vec3(ndc, 1.0)).xy * 0.5 + 0.5;
}
