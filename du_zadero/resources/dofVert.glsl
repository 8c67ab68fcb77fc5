// Depth-of-field last pass: the three horizontal results blurred vertically
// (nine equal taps uRadius / 4 pixels apart) and mixed with the source by
// the figure mask read at the turned coordinate.
precision highp float;
#include <placedMask>
varying vec2 vTexCoord;
uniform sampler2D uHoriRTex;
uniform sampler2D uHoriGTex;
uniform sampler2D uHoriBTex;
uniform sampler2D uSrcTex;
uniform sampler2D uMaskTex;
uniform vec2 uOffsetStep;
uniform float uRadius;
uniform mat3 uSegRot;
void main() {
  vec3 sum = vec3(0.0);
  for (int k = -4; k <= 4; ++k) {
    vec2 coord = vTexCoord + vec2(0.0, float(k) * uRadius * 0.25 * uOffsetStep.y);
    sum += vec3(texture2D(uHoriRTex, coord).r, texture2D(uHoriGTex, coord).r,
                texture2D(uHoriBTex, coord).r);
  }
  vec4 src = texture2D(uSrcTex, vTexCoord);
  // A mask of part of the frame: no figure outside its box.
  vec2 maskCoord = (uSegRot * vec3(vTexCoord, 1.0)).xy;
  float figure = placedMask(uMaskTex, maskCoord);
  gl_FragColor = vec4(mix(sum / 9.0, src.rgb, figure), src.a);
}
