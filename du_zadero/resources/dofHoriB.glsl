// Depth-of-field horizontal pass for one channel (b): nine equal taps
// uRadius / 4 pixels apart; the result is in red.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uHDRTex;
uniform vec2 uOffsetStep;
uniform float uRadius;
void main() {
  float sum = 0.0;
  for (int k = -4; k <= 4; ++k) {
    vec2 offset = vec2(float(k) * uRadius * 0.25 * uOffsetStep.x, 0.0);
    sum += texture2D(uHDRTex, vTexCoord + offset).b;
  }
  gl_FragColor = vec4(sum / 9.0, 0.0, 0.0, 1.0);
}
