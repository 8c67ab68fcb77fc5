attribute vec4 position;
attribute vec2 inputTextureCoordinate;
varying vec2 coordinate;
void main() {
    gl_Position = position;
    coordinate = inputTextureCoordinate;
}
