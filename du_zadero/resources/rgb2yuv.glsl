precision highp float;
uniform sampler2D uTexSrc;
uniform float uXOffset;
// Texel columns and rows of the pass's output (for the planar chroma passes,
// of the half it draws). The texel is found from the highp texture coordinate
// over that output: gl_FragCoord is mediump in this language, which holds
// whole numbers plus one half exactly only below 1024.
uniform vec2 uOutputSize;
varying vec2 vTexCoord;
// Full range with 7-bit weights, or with VIDEO_RANGE (the planar I420
// passes) the limited range of the CPU I420 encoder with its 20-bit weights,
// byte for byte; each output byte comes from one source pixel sampled at its
// centre, chroma from the top-left pixel of its 2x2 block. Output texels
// pack four bytes: four lumas (OUTPUT_Y), two chroma pairs (OUTPUT_NV21,
// OUTPUT_NV12) or four samples of one planar chroma row.
// The planar passes draw the lower half (OUTPUT_V, read back first: the U
// plane) and the upper half (OUTPUT_U: the V plane) of the target.
#ifdef OUTPUT_Y
#define COLUMN_STEP (2.0 * uXOffset)
#else
#define COLUMN_STEP uXOffset
#endif

vec3 rgbAt(float column, float v) {
    return floor(texture2D(uTexSrc, vec2((column + 0.5) * COLUMN_STEP, v)).rgb * 255.0 + 0.5);
}
#ifdef VIDEO_RANGE
// (w . c + bias) >> 20 with every weight split as 1024 * high + low (low in
// 0 ... 1023) and the bias as 1024 * biasHigh: each partial sum stays below
// 2^24, so the float arithmetic is exact and the floors are the integer
// shifts.
float weigh(vec3 c, vec3 high, vec3 low, float biasHigh) {
    float lowPart = floor(dot(c, low) / 1024.0);
    return clamp(floor((dot(c, high) + biasHigh + lowPart) / 1024.0), 0.0, 255.0);
}
float lumaOf(vec3 c) {
    return weigh(c, vec3(263.0, 516.0, 100.0), vec3(172.0, 98.0, 360.0), 16896.0);
}
float uOf(vec3 c) {
    return weigh(c, vec3(-152.0, -298.0, 449.0), vec3(460.0, 17.0, 548.0), 131584.0);
}
float vOf(vec3 c) {
    return weigh(c, vec3(449.0, -377.0, -73.0), vec3(548.0, 173.0, 304.0), 131584.0);
}
#else
float lumaOf(vec3 c) {
    return min(floor((38.0 * c.r + 74.0 * c.g + 16.0 * c.b + 64.0) / 128.0), 255.0);
}
float chromaOf(float sum) {
    return 128.0 + clamp(floor(sum / 128.0), -128.0, 127.0);
}
float uOf(vec3 c) { return chromaOf(-22.0 * c.r - 43.0 * c.g + 65.0 * c.b + 64.0); }
float vOf(vec3 c) { return chromaOf(67.0 * c.r - 55.0 * c.g - 12.0 * c.b + 64.0); }
#endif

void main() {
    float column = floor(vTexCoord.x * uOutputSize.x);
#ifdef OUTPUT_Y
    float c0 = 4.0 * column;
    float v = vTexCoord.y;
    gl_FragColor = vec4(lumaOf(rgbAt(c0, v)), lumaOf(rgbAt(c0 + 1.0, v)),
                        lumaOf(rgbAt(c0 + 2.0, v)), lumaOf(rgbAt(c0 + 3.0, v))) / 255.0;
#else
    // Chroma rows of this pass: its row count and the row inside it.
    float rows = uOutputSize.y;
    float local = floor(vTexCoord.y * rows);
    float v = (2.0 * local + 0.5) / (2.0 * rows);
#if defined(OUTPUT_NV21) || defined(OUTPUT_NV12)
    vec3 p0 = rgbAt(4.0 * column, v);
    vec3 p1 = rgbAt(4.0 * column + 2.0, v);
#ifdef OUTPUT_NV21
    gl_FragColor = vec4(vOf(p0), uOf(p0), vOf(p1), uOf(p1)) / 255.0;
#else
    gl_FragColor = vec4(uOf(p0), vOf(p0), uOf(p1), vOf(p1)) / 255.0;
#endif
#else
    float c0 = 8.0 * column;
    vec3 p0 = rgbAt(c0, v);
    vec3 p1 = rgbAt(c0 + 2.0, v);
    vec3 p2 = rgbAt(c0 + 4.0, v);
    vec3 p3 = rgbAt(c0 + 6.0, v);
#ifdef OUTPUT_V
    gl_FragColor = vec4(uOf(p0), uOf(p1), uOf(p2), uOf(p3)) / 255.0;
#else
    gl_FragColor = vec4(vOf(p0), vOf(p1), vOf(p2), vOf(p3)) / 255.0;
#endif
#endif
#endif
}
