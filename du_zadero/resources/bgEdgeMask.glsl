// Edge band of the figure mask (drawn at twice the frame size): the spread
// between the largest and smallest mask value within halfErodeSize mask
// pixels, so the band follows the outline on both sides.
precision highp float;
varying vec2 vTexCoord;
uniform sampler2D bgMask;
uniform vec2 pixelSize;
uniform float halfErodeSize;
void main() {
    vec2 d = pixelSize * halfErodeSize;
    float lo = 1.0;
    float hi = 0.0;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            float s = texture2D(bgMask, vTexCoord + d * vec2(float(i), float(j))).r;
            lo = min(lo, s);
            hi = max(hi, s);
        }
    }
    float edge = clamp(hi - lo, 0.0, 1.0);
    gl_FragColor = vec4(edge, edge, edge, 1.0);
}
