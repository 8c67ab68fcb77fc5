// Cut-out pass of the person clone: full-frame quad; the mask is looked up
// through transMat so that it lines up with a turned frame. transMat turns by
// the frame's quarter turns; taken as a column vector's matrix, a quarter
// turn reads the mask at (1 - v, u), as the mask fill and the background edge
// read the same figure mask.
attribute vec4 position;
uniform mat3 transMat;
varying vec2 textureCoordinate;
varying vec2 maskCoordinate;
void main() {
    gl_Position = position;
    textureCoordinate = position.xy * 0.5 + 0.5;
    vec3 p = transMat * vec3(position.xy, 1.0);
    maskCoordinate = p.xy * 0.5 + 0.5;
}
