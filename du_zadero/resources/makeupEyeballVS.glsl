// Eyeball layer vertex stage: aPosition the eyeball ring in frame NDC (z the
// face's 0.1 * index), aTexCoord its standard-face coordinate.
attribute vec3 aPosition;
attribute vec2 aTexCoord;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
void main() {
    gl_Position = vec4(aPosition.xy, 0.0, 1.0);
    vFaceTexCoord = aPosition.xy * 0.5 + 0.5;
    vTexCoord = aTexCoord;
}
