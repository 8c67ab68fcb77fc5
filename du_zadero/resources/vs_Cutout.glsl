// Cut-out pass of the person clone: full-frame quad; the mask is looked up
// through transMat so that it lines up with a turned frame.
attribute vec4 position;
uniform mat3 transMat;
varying vec2 textureCoordinate;
varying vec2 maskCoordinate;
void main() {
    gl_Position = position;
    textureCoordinate = position.xy * 0.5 + 0.5;
    vec3 p = vec3(position.xy, 1.0) * transMat;
    maskCoordinate = p.xy * 0.5 + 0.5;
}
