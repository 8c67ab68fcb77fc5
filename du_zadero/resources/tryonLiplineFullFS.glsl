// Full lip line: the whole lip mask in the colour, where the mouth is not
// covered.
#include <tryonMask>
uniform sampler2D uMaskLipFullTex;
uniform vec3 uTargetColor;
uniform float uStrength;
#include <tryonLipOcclusion>
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  float a = tryonMaskWeight(uMaskLipFullTex, vStandardPos, uMaskOffset, uMaskScale, uMaskSize) * uStrength;
  a *= 1.0 - tryonLipOcclusion(vTexCoord);
  gl_FragColor = vec4(mix(src.rgb, uTargetColor, clamp(a, 0.0, 1.0)), src.a);
}
