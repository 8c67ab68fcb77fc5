// Face reshape retouch blur: a 5-tap Gaussian (9 texels through linear
// filtering) along (widthOffset, heightOffset); with isBlur 0 the input
// passes unchanged.
precision mediump float;
varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform float widthOffset;
uniform float heightOffset;
uniform int isBlur;
void main() {
  vec4 centre = texture2D(inputImageTexture, vTexCoord);
  if (isBlur == 0) {
    gl_FragColor = centre;
    return;
  }
  vec2 step = vec2(widthOffset, heightOffset);
  vec4 sum = centre * 0.2270270270;
  sum += (texture2D(inputImageTexture, vTexCoord + step * 1.3846153846) +
          texture2D(inputImageTexture, vTexCoord - step * 1.3846153846)) * 0.3162162162;
  sum += (texture2D(inputImageTexture, vTexCoord + step * 3.2307692308) +
          texture2D(inputImageTexture, vTexCoord - step * 3.2307692308)) * 0.0702702703;
  gl_FragColor = sum;
}
