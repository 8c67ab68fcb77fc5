// Three-dimensional colour table over Y, Cr, Cb: N x N^2 texels (N in
// uTableSide), the texel at column c and row r being entry r * N + c, entry
// (Y, Cr, Cb) at Y * N^2 + Cr * N + Cb. Linear filtering interpolates Cb and
// Cr inside one Y slice; the two nearest slices are mixed here.
precision highp float;
varying vec2 coordinate;
uniform sampler2D inputImageTexture;
uniform sampler2D lookupTableTexture;
uniform float intensity;
uniform float uTableSide;
#include <toneFilterColour>
#include <toneFilterMask>

vec3 slice(float index, vec2 crcb) {
    float n = uTableSide;
    vec2 at = vec2((crcb.y + 0.5) / n, (index * n + crcb.x + 0.5) / (n * n));
    return texture2D(lookupTableTexture, at).rgb;
}

void main() {
    vec4 color = texture2D(inputImageTexture, coordinate);
    vec3 ycc = toneToYcrcb(color.rgb);
    vec3 f = ycc * (uTableSide - 1.0);
    float lower = floor(f.x);
    float upper = min(lower + 1.0, uTableSide - 1.0);
    vec3 mapped = mix(slice(lower, f.yz), slice(upper, f.yz), f.x - lower);
    vec3 result = toneFromYcrcb(mix(ycc, mapped, intensity));
    gl_FragColor = vec4(toneApplyMask(result, coordinate, intensity), color.a);
}
