// One mask on the standard face: the frame becomes TRYON_PAINT(frame,
// colour) by weight x strength.
#include <tryonMask>
uniform sampler2D uMaskTex;
uniform vec3 uTarColor;
uniform float uStrength;
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  float a = tryonMaskWeight(uMaskTex, vStandardPos, uMaskOffset, uMaskScale, uMaskSize) * uStrength;
  gl_FragColor = vec4(mix(src.rgb, TRYON_PAINT(src.rgb, uTarColor), clamp(a, 0.0, 1.0)), src.a);
}
