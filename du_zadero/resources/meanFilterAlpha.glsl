// Smoothing mean chain, passes 3 and 4: the five-tap mean of every channel
// (the mean colour and, in alpha, the high-pass energy).
precision highp float;
uniform sampler2D inputImageTexture;
varying highp vec2 vTexCoord;
varying highp vec4 vStepOne;
varying highp vec4 vStepTwo;
void main() {
  vec4 sum = texture2D(inputImageTexture, vTexCoord);
  sum += texture2D(inputImageTexture, vStepOne.xy);
  sum += texture2D(inputImageTexture, vStepOne.zw);
  sum += texture2D(inputImageTexture, vStepTwo.xy);
  sum += texture2D(inputImageTexture, vStepTwo.zw);
  gl_FragColor = sum * 0.2;
}
