// Blend functions: f(layer colour, colour below, opacity) =
// mix(below, B(below, layer), opacity), B the compositing definition of the
// mode (W3C where it has one). "#define blendFun(x, y, o) <name>(...)"
// selects one.
float bmLum(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
vec3 bmClipColor(vec3 c) {
    float l = bmLum(c);
    float n = min(min(c.r, c.g), c.b);
    float x = max(max(c.r, c.g), c.b);
    if (n < 0.0) c = l + (c - l) * l / (l - n);
    if (x > 1.0) c = l + (c - l) * (1.0 - l) / (x - l);
    return c;
}
vec3 bmSetLum(vec3 c, float l) { return bmClipColor(c + (l - bmLum(c))); }
float bmSat(vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }
vec3 bmSetSat(vec3 c, float s) {
    float n = min(min(c.r, c.g), c.b);
    float x = max(max(c.r, c.g), c.b);
    return x > n ? (c - n) * s / (x - n) : vec3(0.0);
}
float bmColorDodge(float b, float s) {
    if (b == 0.0) return 0.0;
    if (s >= 1.0) return 1.0;
    return min(1.0, b / (1.0 - s));
}
float bmColorBurn(float b, float s) {
    if (b >= 1.0) return 1.0;
    if (s <= 0.0) return 0.0;
    return 1.0 - min(1.0, (1.0 - b) / s);
}
float bmHardLight(float b, float s) {
    return s <= 0.5 ? b * 2.0 * s : b + (2.0 * s - 1.0) - b * (2.0 * s - 1.0);
}
float bmSoftLight(float b, float s) {
    if (s <= 0.5) return b - (1.0 - 2.0 * s) * b * (1.0 - b);
    float d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : sqrt(b);
    return b + (2.0 * s - 1.0) * (d - b);
}
float bmVividLight(float b, float s) {
    return s <= 0.5 ? bmColorBurn(b, 2.0 * s) : bmColorDodge(b, 2.0 * (s - 0.5));
}
float bmPinLight(float b, float s) {
    return s <= 0.5 ? min(b, 2.0 * s) : max(b, 2.0 * s - 1.0);
}
float bmDivide(float b, float s) { return s <= 0.0 ? 1.0 : min(1.0, b / s); }
#define BM_CHANNELS(fn, bmX, bmY) vec3(fn((bmX).r, (bmY).r), fn((bmX).g, (bmY).g), fn((bmX).b, (bmY).b))

vec3 normal(vec3 s, vec3 b, float o) { return mix(b, s, o); }
vec3 screen(vec3 s, vec3 b, float o) { return mix(b, b + s - b * s, o); }
vec3 linearDodge(vec3 s, vec3 b, float o) { return mix(b, min(b + s, 1.0), o); }
vec3 multiply(vec3 s, vec3 b, float o) { return mix(b, b * s, o); }
vec3 colorBurn(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmColorBurn, b, s), o); }
vec3 linearBurn(vec3 s, vec3 b, float o) { return mix(b, max(b + s - 1.0, 0.0), o); }
vec3 darkerColor(vec3 s, vec3 b, float o) { return mix(b, bmLum(s) < bmLum(b) ? s : b, o); }
vec3 lighten(vec3 s, vec3 b, float o) { return mix(b, max(b, s), o); }
// Each pixel shows the layer with probability o, else the colour below.
vec3 dissolve(vec3 s, vec3 b, float o) {
    float r = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    return r < o ? s : b;
}
vec3 colorDodge(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmColorDodge, b, s), o); }
vec3 darken(vec3 s, vec3 b, float o) { return mix(b, min(b, s), o); }
vec3 lighterColor(vec3 s, vec3 b, float o) { return mix(b, bmLum(s) > bmLum(b) ? s : b, o); }
vec3 overlay(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmHardLight, s, b), o); }
vec3 softLight(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmSoftLight, b, s), o); }
vec3 hardLight(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmHardLight, b, s), o); }
vec3 vividLight(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmVividLight, b, s), o); }
vec3 linearLight(vec3 s, vec3 b, float o) { return mix(b, clamp(b + 2.0 * s - 1.0, 0.0, 1.0), o); }
vec3 pinLight(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmPinLight, b, s), o); }
vec3 hardMix(vec3 s, vec3 b, float o) { return mix(b, step(1.0, b + s), o); }
vec3 difference(vec3 s, vec3 b, float o) { return mix(b, abs(b - s), o); }
vec3 exclusion(vec3 s, vec3 b, float o) { return mix(b, b + s - 2.0 * b * s, o); }
vec3 subtract(vec3 s, vec3 b, float o) { return mix(b, max(b - s, 0.0), o); }
vec3 divide(vec3 s, vec3 b, float o) { return mix(b, BM_CHANNELS(bmDivide, b, s), o); }
vec3 hue(vec3 s, vec3 b, float o) { return mix(b, bmSetLum(bmSetSat(s, bmSat(b)), bmLum(b)), o); }
vec3 saturation(vec3 s, vec3 b, float o) {
    return mix(b, bmSetLum(bmSetSat(b, bmSat(s)), bmLum(b)), o);
}
vec3 color(vec3 s, vec3 b, float o) { return mix(b, bmSetLum(s, bmLum(b)), o); }
vec3 luminance(vec3 s, vec3 b, float o) { return mix(b, bmSetLum(b, bmLum(s)), o); }
