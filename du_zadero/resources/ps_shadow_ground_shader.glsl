#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D shadowmapTex;
uniform float shadowIntensity;
varying vec4 vLightPosition;
// Black at shadowIntensity where a caster lies between the light and the
// ground; transparent elsewhere and outside the map.
void main() {
  vec3 c = vLightPosition.xyz / vLightPosition.w * 0.5 + 0.5;
  float shade = 0.0;
  if (c.x >= 0.0 && c.x <= 1.0 && c.y >= 0.0 && c.y <= 1.0 && c.z <= 1.0) {
    vec4 texel = texture2D(shadowmapTex, c.xy);
    float stored = texel.b + texel.a / 255.0;
    if (c.z - 0.005 > stored) shade = shadowIntensity;
  }
  gl_FragColor = vec4(0.0, 0.0, 0.0, shade);
}
