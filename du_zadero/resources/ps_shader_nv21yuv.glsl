precision highp float;
uniform sampler2D videoFrameY;
uniform sampler2D videoFrameUV;
varying vec2 vTexCoord;
// Full-range decode with 6-bit weights. The chroma plane is a
// luminance-alpha texture of (V, U) pairs: V in .r, U in .a.
void main() {
  float y = floor(texture2D(videoFrameY, vTexCoord).r * 255.0 + 0.5);
  vec4 pair = floor(texture2D(videoFrameUV, vTexCoord) * 255.0 + 0.5) - 128.0;
  float v = pair.r;
  float u = pair.a;
  float b = floor((64.0 * y + 110.0 * u + 32.0) / 64.0);
  float g = floor((64.0 * y - 24.0 * u - 44.0 * v + 32.0) / 64.0);
  float r = floor((64.0 * y + 86.0 * v + 32.0) / 64.0);
  gl_FragColor = vec4(clamp(vec3(r, g, b), 0.0, 255.0) / 255.0, 1.0);
}
