precision mediump float;
varying vec2 vTexCoord;
varying vec2 vMaskTexCoord;
uniform sampler2D uTexSrc;
uniform sampler2D uReddenTable;
uniform sampler2D uWhitenTable;
uniform sampler2D uMask;
uniform float uWhitenDegree;
uniform float uReddenDegree;
uniform float uMaskOn;

// Tables are 256 x 1: texel i holds each channel's output for level i.
vec3 lookupLevels(sampler2D table, vec3 c) {
  vec3 u = (floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5) + 0.5) / 256.0;
  return vec3(texture2D(table, vec2(u.r, 0.5)).r, texture2D(table, vec2(u.g, 0.5)).g,
              texture2D(table, vec2(u.b, 0.5)).b);
}

void main() {
  vec4 c = texture2D(uTexSrc, vTexCoord);
  float mask = texture2D(uMask, vMaskTexCoord).r;
  vec3 rgb = clamp(mix(c.rgb, lookupLevels(uReddenTable, c.rgb), uReddenDegree), 0.0, 1.0);
  float whiten = uWhitenDegree * (1.0 - uMaskOn + uMaskOn * mask);
  rgb = mix(rgb, lookupLevels(uWhitenTable, rgb), whiten);
  gl_FragColor = vec4(rgb, c.a);
}
