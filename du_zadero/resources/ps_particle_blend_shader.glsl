precision mediump float;
uniform sampler2D texture0;
uniform vec4 matColorDiffuse;
uniform vec4 tintColor;
varying vec4 vColor;
varying vec2 vUv;
void main() {
  vec4 texel = texture2D(texture0, vUv) * vColor;
  // The tint is centred on grey: 0.5 leaves the colour as it is.
  gl_FragColor = 2.0 * texel * tintColor * matColorDiffuse;
}
