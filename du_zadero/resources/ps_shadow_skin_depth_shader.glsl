#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D texture0;
uniform float alphaTestRef;
varying vec2 vUv;
// Light-space depth in blue (high byte) and alpha (low byte); the cleared
// map (blue and alpha 1) reads as farther than any caster.
void main() {
  if (alphaTestRef > 0.0 && texture2D(texture0, vUv).a < alphaTestRef) discard;
  float d = clamp(gl_FragCoord.z, 0.0, 1.0) * 255.0;
  float high = floor(d);
  gl_FragColor = vec4(0.0, 0.0, high / 255.0, d - high);
}
