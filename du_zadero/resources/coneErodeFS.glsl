// Erosion by a cone: each tap k steps out counts with weight 1 - k/4, so a
// pixel keeps its mask only as far as the mask holds around it.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uMaskTex;
uniform vec2 uTexelStep;
void main() {
  float m = texture2D(uMaskTex, vTexCoord).r;
  for (int k = 1; k <= 3; ++k) {
    float w = 1.0 - float(k) / 4.0;
    vec2 d = uTexelStep * float(k);
    float around = min(min(texture2D(uMaskTex, vTexCoord + vec2(d.x, 0.0)).r,
                           texture2D(uMaskTex, vTexCoord - vec2(d.x, 0.0)).r),
                       min(texture2D(uMaskTex, vTexCoord + vec2(0.0, d.y)).r,
                           texture2D(uMaskTex, vTexCoord - vec2(0.0, d.y)).r));
    m = min(m, mix(1.0, around, w));
  }
  gl_FragColor = vec4(m, m, m, 1.0);
}
