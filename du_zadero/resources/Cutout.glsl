// The frame where the figure mask marks the person, transparent black
// elsewhere, premultiplied by the mask for a (one, one - source alpha) draw.
precision highp float;
uniform sampler2D inputImageTexture;
uniform sampler2D maskTexture;
varying vec2 textureCoordinate;
varying vec2 maskCoordinate;
void main() {
    vec4 color = texture2D(inputImageTexture, textureCoordinate);
    float m = texture2D(maskTexture, maskCoordinate).r;
    gl_FragColor = vec4(color.rgb * m, m);
}
