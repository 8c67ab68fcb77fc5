// Lip colour layer: its texture is a whole standard-face canvas. The colour
// takes the lips' own lightness, so their shading survives.
//   S = uSrcFace at vFaceTexCoord, L = uLips at vTexCoord
//   T = clamp(L.rgb + (lum(S.rgb) - lum(L.rgb)), 0, 1), lum(c) = c . (0.3, 0.59, 0.11)
//   occ = uFaceOccTex.r at (uFaceOccRot * (vFaceTexCoord, 1)).xy, 0 outside [0, 1]^2
//   out = (blendFun(T, S.rgb, L.a * uMixFactor * (1 - occ)), S.a)
precision highp float;
#include <blendMode>
#include <placedMask>
uniform sampler2D uSrcFace;
uniform sampler2D uLips;
uniform sampler2D uFaceOccTex;
uniform float uMixFactor;
uniform mat3 uFaceOccRot;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;
void main() {
    vec4 src = texture2D(uSrcFace, vFaceTexCoord);
    vec4 layer = texture2D(uLips, vTexCoord);
    vec3 tint = clamp(layer.rgb + (bmLum(src.rgb) - bmLum(layer.rgb)), 0.0, 1.0);
    // The mask covers its box only: outside it nothing is occluded.
    vec2 occAt = (uFaceOccRot * vec3(vFaceTexCoord, 1.0)).xy;
    float occ = placedMask(uFaceOccTex, occAt);
    gl_FragColor = vec4(blendFun(tint, src.rgb, layer.a * uMixFactor * (1.0 - occ)), src.a);
}
