precision mediump float;
uniform sampler2D texture0;
uniform vec4 matColorDiffuse;
uniform vec4 tintColor;
varying vec4 vColor;
varying vec2 vUv;
void main() {
  vec4 texel = texture2D(texture0, vUv) * vColor;
  // Towards white where the particle is transparent.
  vec4 c = texel * matColorDiffuse;
  gl_FragColor = vec4(mix(vec3(1.0), c.rgb, c.a), 1.0);
}
