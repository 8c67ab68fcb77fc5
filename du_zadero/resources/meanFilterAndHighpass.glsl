// Smoothing mean chain, pass 2: the horizontal five-tap mean of blurTexture
// (the vertical mean of the source) completes the box mean M; rgb = M,
// alpha = the high-pass energy min(1, 256 d^2), d^2 the mean of |src - M|^2
// over four samples of the full-size source at the centres of the quarters
// of this work texel (footprintOffset = a quarter texel), so the detail
// level sqrt(alpha) = 16 d reaches 0.9, where the last pass hardly blurs,
// at a colour difference of about 0.06. The work texture is smaller than the
// frame: one sample at the texel centre would miss the detail of the pixels
// it stands for, and on a small face, where the mean's steps are below a
// texel, eyes and lips would read as flat and be blurred away.
precision highp float;
uniform sampler2D inputImageTexture;
uniform sampler2D blurTexture;
uniform vec2 footprintOffset;
varying highp vec2 vTexCoord;
varying highp vec4 vStepOne;
varying highp vec4 vStepTwo;
float energy(vec3 mean, vec2 at) {
  vec3 diff = texture2D(inputImageTexture, at).rgb - mean;
  return dot(diff, diff);
}
void main() {
  vec3 mean = texture2D(blurTexture, vTexCoord).rgb;
  mean += texture2D(blurTexture, vStepOne.xy).rgb;
  mean += texture2D(blurTexture, vStepOne.zw).rgb;
  mean += texture2D(blurTexture, vStepTwo.xy).rgb;
  mean += texture2D(blurTexture, vStepTwo.zw).rgb;
  mean *= 0.2;
  vec2 o = footprintOffset;
  float e = energy(mean, vTexCoord + o) + energy(mean, vTexCoord - o) +
            energy(mean, vTexCoord + vec2(o.x, -o.y)) + energy(mean, vTexCoord + vec2(-o.x, o.y));
  gl_FragColor = vec4(mean, min(1.0, 64.0 * e));
}
