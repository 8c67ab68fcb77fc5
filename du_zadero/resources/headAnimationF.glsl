// The frame through the head mask, premultiplied for a (one, one - source
// alpha) blend: only the head shows.
precision highp float;
uniform sampler2D colorTex;
uniform sampler2D maskTex;
varying vec2 vUvColor;
varying vec2 vUvMask;
void main() {
    vec4 color = texture2D(colorTex, vUvColor);
    float m = texture2D(maskTex, vUvMask).r;
    gl_FragColor = vec4(color.rgb * m, m);
}
