precision highp float;
uniform sampler2D inputImageTexture;
uniform float width;
uniform float height;
varying vec2 coordinate;
// Edge-directed anti-aliasing over the four diagonal neighbours.
const float kReduceMin = 1.0 / 128.0;
const float kReduceMul = 1.0 / 8.0;
const float kSpanMax = 8.0;
void main() {
    vec2 texel = vec2(1.0 / width, 1.0 / height);
    vec3 luma = vec3(0.299, 0.587, 0.114);
    float lumaNW = dot(texture2D(inputImageTexture, coordinate + vec2(-1.0, -1.0) * texel).rgb, luma);
    float lumaNE = dot(texture2D(inputImageTexture, coordinate + vec2(1.0, -1.0) * texel).rgb, luma);
    float lumaSW = dot(texture2D(inputImageTexture, coordinate + vec2(-1.0, 1.0) * texel).rgb, luma);
    float lumaSE = dot(texture2D(inputImageTexture, coordinate + vec2(1.0, 1.0) * texel).rgb, luma);
    vec4 centre = texture2D(inputImageTexture, coordinate);
    float lumaM = dot(centre.rgb, luma);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));
    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25 * kReduceMul, kReduceMin);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-kSpanMax), vec2(kSpanMax)) * texel;
    vec3 a = 0.5 * (texture2D(inputImageTexture, coordinate + dir * (1.0 / 3.0 - 0.5)).rgb +
                    texture2D(inputImageTexture, coordinate + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture2D(inputImageTexture, coordinate - dir * 0.5).rgb +
                               texture2D(inputImageTexture, coordinate + dir * 0.5).rgb);
    float lumaB = dot(b, luma);
    gl_FragColor = vec4((lumaB < lumaMin || lumaB > lumaMax) ? a : b, centre.a);
}
