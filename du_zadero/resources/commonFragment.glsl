precision mediump float;
uniform sampler2D inputImageTexture;
varying vec2 coordinate;
void main() {
    vec4 color = texture2D(inputImageTexture, coordinate);
#ifdef DISABLE_BLEND
    // Opaque output: the pass replaces what is below whatever the blending.
    color.a = 1.0;
#endif
    gl_FragColor = color;
}
