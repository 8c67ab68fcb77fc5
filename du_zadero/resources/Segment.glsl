// 2D sticker behind the figure, premultiplied: the figure mask (red) takes
// the sticker away where the person is.
precision highp float;
varying vec2 textureCoordinate;
varying vec2 maskCoordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D maskTexture;
uniform float userAlpha;
uniform float blendOpacity;
void main() {
    vec4 sticker = texture2D(inputImageTexture, textureCoordinate);
    float keep = 1.0 - texture2D(maskTexture, maskCoordinate).r;
    float a = sticker.a * userAlpha * blendOpacity * keep;
    gl_FragColor = vec4(sticker.rgb * a, a);
}
