// Bokeh pass 1: the source with the figure mask (read at the turned
// coordinate, 0 outside the mask's box) as its alpha.
precision highp float;
#include <placedMask>
varying vec2 vTexCoord;
uniform sampler2D uSrcTex;
uniform sampler2D uMaskTex;
uniform vec2 uOffsetStep;
uniform mat3 uSegRot;
void main() {
  vec2 maskCoord = (uSegRot * vec3(vTexCoord, 1.0)).xy;
  // A mask of part of the frame: no figure outside its box.
  float figure = placedMask(uMaskTex, maskCoord);
  gl_FragColor = vec4(texture2D(uSrcTex, vTexCoord).rgb, figure);
}
