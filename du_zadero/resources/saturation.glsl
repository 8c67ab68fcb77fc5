precision mediump float;
varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform float saturationDegree;

void main() {
  vec4 c = texture2D(inputImageTexture, vTexCoord);
  float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  gl_FragColor = vec4(mix(vec3(luma), c.rgb, 1.0 + saturationDegree), c.a);
}
