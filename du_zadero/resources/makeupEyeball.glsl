// Eyeball (iris colour) layer, kept inside the visible eye by the eye mask.
//   S = uSrcTex at vFaceTexCoord, E = uEyeMaskTex.r at vFaceTexCoord
//   q = (vTexCoord * uStandardSize - uMakeupTexOffset) * uScale / uMakeupTexSize
//   L = uMakeupTex at q, (0, 0, 0, 0) outside [0, 1]^2 or without a size
//   occ = uFaceOccTex.r at (uFaceOccRot * (vFaceTexCoord, 1)).xy, 0 outside [0, 1]^2
//   out = (blendFun(L.rgb, S.rgb, L.a * strength * E * (1 - occ)), S.a)
precision highp float;
#include <blendMode>
#include <placedMask>
uniform sampler2D uSrcTex;
uniform sampler2D uEyeMaskTex;
uniform sampler2D uMakeupTex;
uniform sampler2D uFaceOccTex;
uniform float strength;
uniform vec2 uMakeupTexSize;
uniform vec2 uMakeupTexOffset;
uniform vec2 uStandardSize;
uniform float uScale;
uniform mat3 uFaceOccRot;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
void main() {
    vec4 src = texture2D(uSrcTex, vFaceTexCoord);
    vec4 layer = vec4(0.0);
    if (uMakeupTexSize.x > 0.0 && uMakeupTexSize.y > 0.0) {
        vec2 q = (vTexCoord * uStandardSize - uMakeupTexOffset) * uScale / uMakeupTexSize;
        if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0) layer = texture2D(uMakeupTex, q);
    }
    float eye = texture2D(uEyeMaskTex, vFaceTexCoord).r;
    // The mask covers its box only: outside it nothing is occluded.
    vec2 occAt = (uFaceOccRot * vec3(vFaceTexCoord, 1.0)).xy;
    float occ = placedMask(uFaceOccTex, occAt);
    float w = layer.a * strength * eye * (1.0 - occ);
    gl_FragColor = vec4(blendFun(layer.rgb, src.rgb, w), src.a);
}
