// One makeup layer over one face (blendFun comes from the line in front).
//   S = uSrcFace at vFaceTexCoord (the frame)
//   q = (vTexCoord * uStandardSize - uMakeupTexOffset) * uScale / uMakeupTexSize
//   L = uMakeupTex at q, (0, 0, 0, 0) outside [0, 1]^2 or without a size
//   occ = uFaceOccTex.r at (uFaceOccRot * (vFaceTexCoord, 1)).xy, 0 outside [0, 1]^2
//   out = (blendFun(L.rgb, S.rgb, L.a * uStrength * (1 - occ)), S.a)
precision highp float;
#include <blendMode>
#include <placedMask>
uniform sampler2D uSrcFace;
uniform sampler2D uMakeupTex;
uniform sampler2D uFaceOccTex;
uniform float uStrength;
uniform vec2 uMakeupTexSize;
uniform vec2 uMakeupTexOffset;
uniform vec2 uStandardSize;
uniform float uScale;
uniform mat3 uFaceOccRot;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;
void main() {
    vec4 src = texture2D(uSrcFace, vFaceTexCoord);
    vec4 layer = vec4(0.0);
    if (uMakeupTexSize.x > 0.0 && uMakeupTexSize.y > 0.0) {
        vec2 q = (vTexCoord * uStandardSize - uMakeupTexOffset) * uScale / uMakeupTexSize;
        if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0) layer = texture2D(uMakeupTex, q);
    }
    // The mask covers its box only: outside it nothing is occluded.
    vec2 occAt = (uFaceOccRot * vec3(vFaceTexCoord, 1.0)).xy;
    float occ = placedMask(uFaceOccTex, occAt);
    gl_FragColor = vec4(blendFun(layer.rgb, src.rgb, layer.a * uStrength * (1.0 - occ)), src.a);
}
