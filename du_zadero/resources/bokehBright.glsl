// Bokeh pass 3: the blurred background with its highlights glowing: colours
// whose luma passes 0.75 are brightened by up to half.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uFilterTex;
uniform vec2 uOffsetStep;
void main() {
  vec3 c = texture2D(uFilterTex, vTexCoord).rgb;
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  float glow = smoothstep(0.75, 1.0, luma) * 0.5;
  gl_FragColor = vec4(clamp(c * (1.0 + glow), 0.0, 1.0), 1.0);
}
