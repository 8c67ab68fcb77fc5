precision mediump float;
uniform sampler2D texture0;
uniform vec4 matColorDiffuse;
uniform vec4 tintColor;
varying vec4 vColor;
varying vec2 vUv;
void main() {
  vec4 texel = texture2D(texture0, vUv) * vColor;
  vec4 c = 2.0 * texel * tintColor * matColorDiffuse;
  gl_FragColor = vec4(c.rgb * c.a, c.a);
}
