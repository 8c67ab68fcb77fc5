// Lipstick layer (blendFun comes from the line in front).
//   S = uSrcFace at vFaceTexCoord
//   q = (vTexCoord * uStandardSize - uMakeupTexOffset) * uScale / uMakeupTexSize
//   M = uMaskTex at q, (0, 0, 0, 0) outside [0, 1]^2 or without a size
// Without a table (uLipType 0): C = M.rgb, occ = 0.
// With a table:
//   o = (uLipOccRotate * (vFaceTexCoord, 1)).xy snapped to the centre of its
//       pixel on the uOccWidth x uOccHeight grid;
//   occ = uLipOccTex.r at (o - uLipOffset) * uLipScale / uLipSize
//   B = S, or for uSmoothRadius r > 0 the mean of S at the pixel and r frame
//       pixels (of uWidth x uHeight) to the left, right, top and bottom
//   C = LUT(B): uTabTex is a 512 x 512 table of 8 x 8 tiles of 64 x 64, tile
//       t = floor(63 b) at (t mod 8, t div 8), (r, g) at ((63 r + 0.5) / 512,
//       (63 g + 0.5) / 512) inside it, blue mixed between tiles t and t + 1
//   g = uSpecStrength * lum(B)^uShininess, lum(c) = c . (0.3, 0.59, 0.11);
//       metal (uLipType 5) scales g by (0.5 + N), N = uNoiseTex.r at
//       (vTexCoord * (uMaskWidth, uMaskHeight) - uNoiseOffset) / uNoiseSize
//       (0 outside [0, 1]^2)
//   C = clamp(C + g, 0, 1)
//   out = (blendFun(C, S.rgb, M.a * uBlendFactor * (1 - occ)), S.a)
precision highp float;
#include <blendMode>
uniform sampler2D uSrcFace;
uniform sampler2D uMaskTex;
uniform sampler2D uTabTex;
uniform sampler2D uLipOccTex;
uniform sampler2D uNoiseTex;
uniform float uBlendFactor;
uniform vec2 uMakeupTexSize;
uniform vec2 uMakeupTexOffset;
uniform vec2 uStandardSize;
uniform float uScale;
uniform int uLipType;
uniform float uSmoothRadius;
uniform float uSpecStrength;
uniform float uShininess;
uniform float uWidth;
uniform float uHeight;
uniform float uMaskWidth;
uniform float uMaskHeight;
uniform vec2 uNoiseOffset;
uniform vec2 uNoiseSize;
uniform vec2 uLipOffset;
uniform vec2 uLipScale;
uniform vec2 uLipSize;
uniform mat3 uLipOccRotate;
uniform float uOccWidth;
uniform float uOccHeight;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;

vec3 lookupTable(vec3 c) {
    float b = clamp(c.b, 0.0, 1.0) * 63.0;
    float b0 = floor(b);
    float b1 = min(b0 + 1.0, 63.0);
    vec2 rg = (clamp(c.rg, 0.0, 1.0) * 63.0 + 0.5) / 512.0;
    vec2 t0 = vec2(mod(b0, 8.0), floor(b0 / 8.0)) * 0.125 + rg;
    vec2 t1 = vec2(mod(b1, 8.0), floor(b1 / 8.0)) * 0.125 + rg;
    return mix(texture2D(uTabTex, t0).rgb, texture2D(uTabTex, t1).rgb, b - b0);
}

void main() {
    vec4 src = texture2D(uSrcFace, vFaceTexCoord);
    vec4 mask = vec4(0.0);
    if (uMakeupTexSize.x > 0.0 && uMakeupTexSize.y > 0.0) {
        vec2 q = (vTexCoord * uStandardSize - uMakeupTexOffset) * uScale / uMakeupTexSize;
        if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0) mask = texture2D(uMaskTex, q);
    }
    vec3 colour = mask.rgb;
    float occ = 0.0;
    if (uLipType > 0) {
        vec2 grid = vec2(max(uOccWidth, 1.0), max(uOccHeight, 1.0));
        vec2 o = (uLipOccRotate * vec3(vFaceTexCoord, 1.0)).xy;
        o = (floor(o * grid) + 0.5) / grid;
        occ = texture2D(uLipOccTex, (o - uLipOffset) * uLipScale / uLipSize).r;
        vec3 base = src.rgb;
        if (uSmoothRadius > 0.0) {
            vec2 dx = vec2(uSmoothRadius / max(uWidth, 1.0), 0.0);
            vec2 dy = vec2(0.0, uSmoothRadius / max(uHeight, 1.0));
            base = (src.rgb + texture2D(uSrcFace, vFaceTexCoord - dx).rgb +
                    texture2D(uSrcFace, vFaceTexCoord + dx).rgb +
                    texture2D(uSrcFace, vFaceTexCoord - dy).rgb +
                    texture2D(uSrcFace, vFaceTexCoord + dy).rgb) * 0.2;
        }
        colour = lookupTable(base);
        float gloss = uSpecStrength * pow(clamp(bmLum(base), 0.0, 1.0), uShininess);
        if (uLipType == 5) {
            vec2 n = (vTexCoord * vec2(uMaskWidth, uMaskHeight) - uNoiseOffset) / uNoiseSize;
            float noise = 0.0;
            if (n.x >= 0.0 && n.x <= 1.0 && n.y >= 0.0 && n.y <= 1.0) noise = texture2D(uNoiseTex, n).r;
            gloss *= 0.5 + noise;
        }
        colour = clamp(colour + gloss, 0.0, 1.0);
    }
    gl_FragColor = vec4(blendFun(colour, src.rgb, mask.a * uBlendFactor * (1.0 - occ)), src.a);
}
