// Bokeh pass 1: the source with the figure mask (read at the turned
// coordinate) as its alpha.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uSrcTex;
uniform sampler2D uMaskTex;
uniform vec2 uOffsetStep;
uniform mat3 uSegRot;
void main() {
  vec2 maskCoord = (uSegRot * vec3(vTexCoord, 1.0)).xy;
  gl_FragColor = vec4(texture2D(uSrcTex, vTexCoord).rgb, texture2D(uMaskTex, maskCoord).r);
}
