#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
// Fixed: the outline colour. Mixed: the outline colour lit by the surface's
// base colour by OutlineLightingMix.
uniform vec3 OutlineColor;
uniform float OutlineLightingMix;
uniform vec4 Color;
uniform sampler2D MainTex;
varying vec2 vUv;
void main() {
#ifdef OUTLINE_COLOR_MIXED
  vec3 base = texture2D(MainTex, vUv).rgb * Color.rgb;
  gl_FragColor = vec4(mix(OutlineColor, OutlineColor * base, OutlineLightingMix), 1.0);
#else
  gl_FragColor = vec4(OutlineColor, 1.0);
#endif
}
