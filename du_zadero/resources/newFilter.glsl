// Colour table pass: the source colour looked up in a square 512 x 512 table
// of 8 x 8 tiles of 64 x 64 (blue picks the tile, red and green the texel;
// two tiles mixed by the blue fraction), mixed with the source by uStrength.
precision highp float;
varying vec2 coordinate;
uniform sampler2D uSrcTex;
uniform sampler2D uTableTex;
uniform float uStrength;
void main() {
  vec4 c = texture2D(uSrcTex, coordinate);
  float blue = c.b * 63.0;
  vec2 q1;
  q1.y = floor(floor(blue) * 0.125);
  q1.x = floor(blue) - 8.0 * q1.y;
  vec2 q2;
  q2.y = floor(ceil(blue) * 0.125);
  q2.x = ceil(blue) - 8.0 * q2.y;
  vec2 t = 0.123 * c.rg + 0.000976563;
  vec3 l1 = texture2D(uTableTex, q1 * 0.125 + t).rgb;
  vec3 l2 = texture2D(uTableTex, q2 * 0.125 + t).rgb;
  vec3 table = mix(l1, l2, fract(blue));
  gl_FragColor = vec4(mix(c.rgb, table, uStrength), c.a);
}
