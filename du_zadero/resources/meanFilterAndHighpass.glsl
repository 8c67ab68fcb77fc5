// Smoothing mean chain, pass 2: the horizontal five-tap mean of blurTexture
// (the vertical mean of the source) completes the box mean M; rgb = M,
// alpha = the high-pass energy min(1, 16 |src - M|^2).
precision highp float;
uniform sampler2D inputImageTexture;
uniform sampler2D blurTexture;
varying highp vec2 vTexCoord;
varying highp vec4 vStepOne;
varying highp vec4 vStepTwo;
void main() {
  vec3 mean = texture2D(blurTexture, vTexCoord).rgb;
  mean += texture2D(blurTexture, vStepOne.xy).rgb;
  mean += texture2D(blurTexture, vStepOne.zw).rgb;
  mean += texture2D(blurTexture, vStepTwo.xy).rgb;
  mean += texture2D(blurTexture, vStepTwo.zw).rgb;
  mean *= 0.2;
  vec3 diff = texture2D(inputImageTexture, vTexCoord).rgb - mean;
  gl_FragColor = vec4(mean, min(1.0, 16.0 * dot(diff, diff)));
}
