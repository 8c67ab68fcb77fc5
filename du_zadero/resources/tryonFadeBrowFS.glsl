// Brow fade: the old brow gives way to the skin colour sampled between the
// brows, by the mask's weight.
#include <tryonMask>
uniform sampler2D uMaskTex;
uniform vec2 uSkinTexCoord;
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  vec3 skin = texture2D(uSrcTex, uSkinTexCoord).rgb;
  float a = tryonMaskWeight(uMaskTex, vStandardPos, uMaskOffset, uMaskScale, uMaskSize);
  gl_FragColor = vec4(mix(src.rgb, skin, clamp(a, 0.0, 1.0)), src.a);
}
