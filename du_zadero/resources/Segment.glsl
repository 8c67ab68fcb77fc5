// 2D sticker behind the figure, premultiplied: the figure mask (red) takes
// the sticker away where the person is.
precision highp float;
#include <placedMask>
varying vec2 textureCoordinate;
varying vec2 maskCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D maskTexture;
// The turned coordinate into the mask placed there (identity for a mask of
// the whole frame).
uniform mat3 uMaskPlace;
uniform float userAlpha;
uniform float blendOpacity;
void main() {
    vec4 sticker = texture2D(inputImageTexture, textureCoordinate);
    // Outside the box of a mask of part of the frame there is no figure.
    vec2 p = (uMaskPlace * vec3(maskCoordinate, 1.0)).xy;
    float keep = 1.0 - placedMask(maskTexture, p);
    float a = sticker.a * userAlpha * blendOpacity * keep;
    gl_FragColor = vec4(sticker.rgb * a, a);
}
