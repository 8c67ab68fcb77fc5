// Lip line: the line mask, narrowed by uLineWidthRatio, inside the all-lip
// mask, where the mouth is not covered.
#include <tryonMask>
uniform sampler2D uMaskLipLineTex;
uniform sampler2D uMaskAllTex;
uniform vec3 uTargetColor;
uniform float uLineWidthRatio;
uniform float uStrength;
#include <tryonLipOcclusion>
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  float line = tryonMaskWeight(uMaskLipLineTex, vStandardPos, uMaskOffset, uMaskScale, uMaskSize);
  float lips = tryonMaskWeight(uMaskAllTex, vStandardPos, uMaskOffset, uMaskScale, uMaskSize);
  float a = smoothstep(uLineWidthRatio, 1.0, line) * lips * uStrength;
  a *= 1.0 - tryonLipOcclusion(vTexCoord);
  gl_FragColor = vec4(mix(src.rgb, uTargetColor, clamp(a, 0.0, 1.0)), src.a);
}
