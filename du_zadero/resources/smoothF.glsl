// Smoothing, last pass. blurTex holds the mean colour M and the local
// high-pass energy e. The detail level t = sqrt(e) picks the blur amount b
// along the curve through (frequencyRangeValue[i], frequencyRangeBlur[i])
// (flat before the first and after the third point); the smoothed colour
// mix(src, M, b) is mixed in by strength times the weight, then sharpened
// by `sharpen` times the weight times the four-neighbour Laplacian.
precision highp float;
uniform sampler2D inputImageTexture;
uniform sampler2D blurTex;
uniform float strength;
uniform float sharpen;
uniform vec4 frequencyRangeValue;
uniform vec4 frequencyRangeBlur;
varying vec2 vTexCoord;
varying vec4 vNeighbours1;
varying vec4 vNeighbours2;
varying float vWeight;
void main() {
  vec4 src = texture2D(inputImageTexture, vTexCoord);
  vec4 blur = texture2D(blurTex, vTexCoord);
  float t = sqrt(blur.a);
  float b = frequencyRangeBlur.x;
  if (t > frequencyRangeValue.x) {
    float s1 = clamp((t - frequencyRangeValue.x) / max(frequencyRangeValue.y - frequencyRangeValue.x, 1e-4), 0.0, 1.0);
    b = mix(frequencyRangeBlur.x, frequencyRangeBlur.y, s1);
  }
  if (t > frequencyRangeValue.y) {
    float s2 = clamp((t - frequencyRangeValue.y) / max(frequencyRangeValue.z - frequencyRangeValue.y, 1e-4), 0.0, 1.0);
    b = mix(frequencyRangeBlur.y, frequencyRangeBlur.z, s2);
  }
  if (t > frequencyRangeValue.z) b = frequencyRangeBlur.w;
  vec3 smoothed = mix(src.rgb, blur.rgb, b);
  vec3 colour = mix(src.rgb, smoothed, clamp(strength * vWeight, 0.0, 1.0));
  vec3 around = texture2D(inputImageTexture, vNeighbours1.xy).rgb +
                texture2D(inputImageTexture, vNeighbours1.zw).rgb +
                texture2D(inputImageTexture, vNeighbours2.xy).rgb +
                texture2D(inputImageTexture, vNeighbours2.zw).rgb;
  colour += sharpen * clamp(vWeight, 0.0, 1.0) * (4.0 * src.rgb - around);
  gl_FragColor = vec4(clamp(colour, 0.0, 1.0), src.a);
}
