// Bokeh pass 4: the person from the source, the blurred and brightened
// background elsewhere, mixed by the figure mask.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uSrcTex;
uniform sampler2D uChangedAlphaTex;
uniform sampler2D uBrightFilterTex;
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  float figure = texture2D(uChangedAlphaTex, vTexCoord).a;
  vec3 background = texture2D(uBrightFilterTex, vTexCoord).rgb;
  gl_FragColor = vec4(mix(background, src.rgb, figure), src.a);
}
