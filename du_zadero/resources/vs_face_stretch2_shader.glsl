// Grid warp of the face stretch kind, second solution: the same map
// computed in units of the frame's width, for vertex units whose floats are
// short.
#include <faceStretchWarp>

void main() {
    float unit = uTexelStep.x;
    vec2 moved = stretchFramed((aPosition * 0.5 + 0.5) * uTexSize * unit, unit);
    gl_Position = vec4(moved / (uTexSize * unit) * 2.0 - 1.0, 0.0, 1.0);
    vTexCoord = aTexCoord;
}
