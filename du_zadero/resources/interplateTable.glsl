// The lookup table between the dark-hair and the light-hair tables.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D uDarkLUTTex;
uniform sampler2D uBrightLUTTex;
uniform float uRatio;
void main() {
  gl_FragColor = mix(texture2D(uDarkLUTTex, vTexCoord), texture2D(uBrightLUTTex, vTexCoord), uRatio);
}
