// Sharpen: a full-frame quad and the four neighbours one pixel away.
attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform float width_offset;
uniform float height_offset;
varying vec2 vTexCoord;
varying vec2 vLeft;
varying vec2 vRight;
varying vec2 vUp;
varying vec2 vDown;
void main() {
  gl_Position = aPosition;
  vTexCoord = aTexCoord;
  vLeft = aTexCoord - vec2(width_offset, 0.0);
  vRight = aTexCoord + vec2(width_offset, 0.0);
  vUp = aTexCoord - vec2(0.0, height_offset);
  vDown = aTexCoord + vec2(0.0, height_offset);
}
