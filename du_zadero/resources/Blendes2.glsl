// 2D sticker over the frame with a blend mode, GL blending off (see "Blend").
precision highp float;
#include <blendMode>
varying vec2 textureCoordinate;
varying vec2 srcCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D srcImageTexture;
uniform float userAlpha;
uniform float blendOpacity;
void main() {
    vec4 sticker = texture2D(inputImageTexture, textureCoordinate);
    vec4 src = texture2D(srcImageTexture, srcCoordinate);
    float a = sticker.a * userAlpha * blendOpacity;
    gl_FragColor = vec4(blendFun(sticker.rgb, src.rgb, a), mix(src.a, 1.0, a));
}
