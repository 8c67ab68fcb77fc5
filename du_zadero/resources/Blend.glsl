#version 300 es
// 2D sticker over the frame with a blend mode, GL blending off: the sticker
// colour (straight alpha) goes through blendFun with the frame pixel below at
// opacity a = alpha x userAlpha x blendOpacity; alpha composites as "over".
precision highp float;
#include <blendMode>
in vec2 textureCoordinate;
in vec2 srcCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D srcImageTexture;
uniform float userAlpha;
uniform float blendOpacity;
out vec4 fragColor;
void main() {
    vec4 sticker = texture(inputImageTexture, textureCoordinate);
    vec4 src = texture(srcImageTexture, srcCoordinate);
    float a = sticker.a * userAlpha * blendOpacity;
    fragColor = vec4(blendFun(sticker.rgb, src.rgb, a), mix(src.a, 1.0, a));
}
