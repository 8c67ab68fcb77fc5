// Plain background edge: the frame as it is, the edge band looked up turned
// by the frame rotation about the centre (rotVal = (sin, cos)).
attribute vec4 aPosition;
attribute vec2 aTexCoord;
uniform vec2 rotVal;
varying vec2 vTexCoord;
varying vec2 vMaskCoord;
void main() {
    gl_Position = aPosition;
    vTexCoord = aTexCoord;
    vec2 c = aTexCoord - 0.5;
    vMaskCoord = vec2(rotVal.y * c.x - rotVal.x * c.y, rotVal.x * c.x + rotVal.y * c.y) + 0.5;
}
