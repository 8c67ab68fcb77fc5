// Edge band of the figure mask (drawn at twice the frame size): the spread
// between the largest and smallest mask value within halfErodeSize mask
// pixels, so the band follows the outline on both sides. The mask is read
// through its placement (uMaskPlace: upright frame coordinate to mask
// coordinate); outside the box of a mask of part of the frame there is no
// figure. The neighbourhood stops at the frame's edge, where a whole-frame
// mask repeats its edge.
precision highp float;
#include <placedMask>
varying vec2 vTexCoord;
uniform sampler2D bgMask;
uniform vec2 pixelSize;
uniform float halfErodeSize;
uniform mat3 uMaskPlace;
void main() {
    vec2 d = pixelSize * halfErodeSize;
    float lo = 1.0;
    float hi = 0.0;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            vec2 f = clamp(vTexCoord + d * vec2(float(i), float(j)), 0.0, 1.0);
            vec2 p = (uMaskPlace * vec3(f, 1.0)).xy;
            float s = placedMask(bgMask, p);
            lo = min(lo, s);
            hi = max(hi, s);
        }
    }
    float edge = clamp(hi - lo, 0.0, 1.0);
    gl_FragColor = vec4(edge, edge, edge, 1.0);
}
