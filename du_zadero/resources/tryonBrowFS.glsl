// Brow colour: the new brow shape in the colour over the faded frame.
#include <tryonMask>
uniform sampler2D uEffectTex;
uniform vec2 uEffectSize;
uniform vec2 uEffectOffset;
uniform float uEffectScale;
uniform vec3 uTargetColor;
uniform float uStrength;
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  float a = tryonMaskWeight(uEffectTex, vStandardPos, uEffectOffset, uEffectScale, uEffectSize) * uStrength;
  gl_FragColor = vec4(mix(src.rgb, uTargetColor, clamp(a, 0.0, 1.0)), src.a);
}
