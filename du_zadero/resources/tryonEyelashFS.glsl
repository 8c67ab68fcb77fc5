// Eyelashes: the colour at weight x strength, premultiplied, blended over the
// frame.
#include <tryonMask>
uniform sampler2D uMaskTex;
uniform vec3 uTarColor;
uniform float uStrength;
void main() {
  float a = clamp(tryonMaskWeight(uMaskTex, vStandardPos, uMaskOffset, uMaskScale, uMaskSize) * uStrength, 0.0, 1.0);
  gl_FragColor = vec4(uTarColor * a, a);
}
