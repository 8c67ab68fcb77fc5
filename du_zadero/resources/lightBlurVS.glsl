// Light blur vertex stage: full-frame quad or face mesh positions in NDC.
attribute vec4 aPosition;
varying vec2 vTexCoord;
void main() {
    gl_Position = vec4(aPosition.xy, 0.0, 1.0);
    vTexCoord = aPosition.xy * 0.5 + 0.5;
}
