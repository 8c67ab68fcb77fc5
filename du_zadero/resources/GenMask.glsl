// Softens the edge of a face mask: the mean of the (2k + 1) x (2k + 1)
// texels around each texel (k = uKernelSz, at most 4). The mean is one half
// on the shape's outline, and the face mesh ends there: it is stretched so
// that the partner's face fades in from nothing at the outline to all of it
// k texels inside, with no step where the mesh stops.
precision mediump float;
varying vec2 vTexCoord;
uniform sampler2D uSrcTex;
uniform int uKernelSz;
uniform float uKernelNum;
uniform vec2 uPixelSz;
void main() {
    float k = float(uKernelSz);
    float sum = 0.0;
    for (int y = -4; y <= 4; ++y) {
        for (int x = -4; x <= 4; ++x) {
            float fx = float(x);
            float fy = float(y);
            if (fx < -k || fx > k || fy < -k || fy > k) continue;
            sum += texture2D(uSrcTex, vTexCoord + vec2(fx, fy) * uPixelSz).r;
        }
    }
    float m = smoothstep(0.5, 1.0, sum / uKernelNum);
    gl_FragColor = vec4(m, m, m, 1.0);
}
