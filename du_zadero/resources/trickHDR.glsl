// Depth-of-field pass 1: bright colours boosted, c * (1 + 0.5 uStrength c).
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uSrcTex;
uniform float uStrength;
void main() {
  vec4 c = texture2D(uSrcTex, vTexCoord);
  gl_FragColor = vec4(clamp(c.rgb * (1.0 + 0.5 * uStrength * c.rgb), 0.0, 1.0), c.a);
}
