precision highp float;
uniform sampler2D uYTex;
uniform sampler2D uUVTex;
varying vec2 vTexCoord;
// Full-range decode with 6-bit weights; chroma of the nearest 2x2 block.
void main() {
    float y = floor(texture2D(uYTex, vTexCoord).r * 255.0 + 0.5);
    vec4 pair = floor(texture2D(uUVTex, vTexCoord) * 255.0 + 0.5) - 128.0;
#ifdef NV21
    float v = pair.r;
    float u = pair.a;
#else
    float u = pair.r;
    float v = pair.a;
#endif
    float b = floor((64.0 * y + 110.0 * u + 32.0) / 64.0);
    float g = floor((64.0 * y - 24.0 * u - 44.0 * v + 32.0) / 64.0);
    float r = floor((64.0 * y + 86.0 * v + 32.0) / 64.0);
    gl_FragColor = vec4(clamp(vec3(r, g, b), 0.0, 255.0) / 255.0, 1.0);
}
