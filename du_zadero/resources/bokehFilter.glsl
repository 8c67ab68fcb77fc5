// Bokeh pass 2: a disc blur of radius uRadius pixels (the centre and two
// rings of eight taps at half and full radius) over the background only:
// each tap weighs 1 - its alpha (the figure mask). Where no background is
// near, the centre colour stays. Alpha: the centre's.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uChangedAlphaTex;
uniform vec2 uOffsetStep;
uniform float uRadius;
void main() {
  vec4 centre = texture2D(uChangedAlphaTex, vTexCoord);
  float w0 = 1.0 - centre.a;
  vec3 sum = centre.rgb * w0;
  float total = w0;
  for (int ring = 1; ring <= 2; ++ring) {
    float r = uRadius * 0.5 * float(ring);
    for (int k = 0; k < 8; ++k) {
      float angle = float(k) * 0.785398163;
      vec2 offset = vec2(cos(angle), sin(angle)) * r * uOffsetStep;
      vec4 s = texture2D(uChangedAlphaTex, vTexCoord + offset);
      float w = 1.0 - s.a;
      sum += s.rgb * w;
      total += w;
    }
  }
  vec3 colour = total > 0.001 ? sum / total : centre.rgb;
  gl_FragColor = vec4(colour, centre.a);
}
