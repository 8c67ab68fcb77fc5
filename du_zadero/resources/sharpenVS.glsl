// Sharpen: a full-frame quad and the taps of two small blurs, in pixels
// (width_offset, height_offset): the four diagonal half-pixel corners (each
// a bilinear mean of a 2 x 2 block: together the 3 x 3 binomial) and the
// four corners at one and a half pixels (a wider 5 x 5 ring).
attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform float width_offset;
uniform float height_offset;
varying vec2 vTexCoord;
varying vec4 vNear1;
varying vec4 vNear2;
varying vec4 vFar1;
varying vec4 vFar2;
void main() {
  gl_Position = aPosition;
  vTexCoord = aTexCoord;
  vec2 h = vec2(width_offset, height_offset) * 0.5;
  vec2 f = vec2(width_offset, height_offset) * 1.5;
  vNear1 = vec4(aTexCoord + h, aTexCoord - h);
  vNear2 = vec4(aTexCoord + vec2(h.x, -h.y), aTexCoord + vec2(-h.x, h.y));
  vFar1 = vec4(aTexCoord + f, aTexCoord - f);
  vFar2 = vec4(aTexCoord + vec2(f.x, -f.y), aTexCoord + vec2(-f.x, f.y));
}
