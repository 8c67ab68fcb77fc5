// Grid warp of the face stretch kind: each grid vertex is moved by the
// rigid moving-least-squares map of the control points (pixels), faded out
// away from the faces and across the frame's edges, so the
// content at a source point is drawn at its destination; the texture
// coordinate stays.
#include <faceStretchWarp>

void main() {
    vec2 moved = stretchFramed((aPosition * 0.5 + 0.5) * uTexSize, 1.0);
    gl_Position = vec4(moved * uTexelStep * 2.0 - 1.0, 0.0, 1.0);
    vTexCoord = aTexCoord;
}
