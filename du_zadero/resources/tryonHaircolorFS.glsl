// Hair colour. The hair's shade (solution 1: through the brightness-blended
// lookup table; solution 2: the luminance itself) is bent by the mid-tone
// exponent, lifted by the highlight and carries the target colour; the
// eroded mask and the strength mix it over the sharpened frame.
precision highp float;
varying vec2 vTexCoord;
varying vec2 vMaskCoord;
uniform sampler2D uSrcTex;
uniform sampler2D uMaskTex;
#ifdef HAIRCOLOR_SOLUTION1
uniform sampler2D uTableTex;
#endif
uniform vec3 uTarColor;
uniform float uStrength;
uniform float uMidtone;
uniform float uHighlight;
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  float lum = dot(src.rgb, vec3(0.2989, 0.587, 0.114));
#ifdef HAIRCOLOR_SOLUTION1
  float shade = texture2D(uTableTex, vec2(lum, 0.5)).r;
#else
  float shade = lum;
#endif
  shade = pow(clamp(shade, 0.0, 1.0), 1.0 / max(uMidtone, 0.01));
  vec3 tinted = clamp(uTarColor * 2.0 * shade / max(uHighlight, 0.01), 0.0, 1.0);
  float a = clamp(texture2D(uMaskTex, vMaskCoord).r * uStrength, 0.0, 1.0);
  gl_FragColor = vec4(mix(src.rgb, tinted, a), src.a);
}
