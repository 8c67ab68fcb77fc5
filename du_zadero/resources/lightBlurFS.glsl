// One direction of a light blur: binomial weights (1, 4, 6, 4, 1) / 16 at
// k * (widthOffset, heightOffset), k = -2 ... 2.
precision highp float;
uniform sampler2D inputImageTexture;
uniform float widthOffset;
uniform float heightOffset;
varying vec2 vTexCoord;
void main() {
    vec2 step = vec2(widthOffset, heightOffset);
    vec4 sum = texture2D(inputImageTexture, vTexCoord) * 6.0;
    sum += (texture2D(inputImageTexture, vTexCoord - step) +
            texture2D(inputImageTexture, vTexCoord + step)) * 4.0;
    sum += texture2D(inputImageTexture, vTexCoord - 2.0 * step) +
           texture2D(inputImageTexture, vTexCoord + 2.0 * step);
    gl_FragColor = sum / 16.0;
}
