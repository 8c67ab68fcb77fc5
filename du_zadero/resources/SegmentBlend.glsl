// 2D sticker behind the figure with a blend mode, GL blending off: as
// "Blendes2" with the opacity taken away where the figure mask is set.
precision highp float;
#include <blendMode>
varying vec2 textureCoordinate;
varying vec2 srcCoordinate;
varying vec2 maskCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D srcImageTexture;
uniform sampler2D maskTexture;
// The turned coordinate into the mask placed there (identity for a mask of
// the whole frame).
uniform mat3 uMaskPlace;
uniform float userAlpha;
uniform float blendOpacity;
void main() {
    vec4 sticker = texture2D(inputImageTexture, textureCoordinate);
    vec4 src = texture2D(srcImageTexture, srcCoordinate);
    // Outside the box of a mask of part of the frame there is no figure. The
    // mask is read under the test (it has no mipmaps), which keeps a
    // whole-frame mask's output as it was, bit for bit.
    vec2 p = (uMaskPlace * vec3(maskCoordinate, 1.0)).xy;
    bool inBox = all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
    float keep = 1.0 - (inBox ? texture2D(maskTexture, p).r : 0.0);
    float a = sticker.a * userAlpha * blendOpacity * keep;
    gl_FragColor = vec4(blendFun(sticker.rgb, src.rgb, a), mix(src.a, 1.0, a));
}
