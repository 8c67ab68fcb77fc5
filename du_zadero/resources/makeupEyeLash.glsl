// Eyelash layer on the dense face, drawn with premultiplied blending
// (one, one minus source alpha) over the copy of the frame.
//   S = uSrcTex at vActualTexCoord
//   q = (vTexCoord * uStandardSize - uEyeTexOffset) * uScale / uEyeTexSize
//   L = uEyeTex at q, (0, 0, 0, 0) outside [0, 1]^2 or without a size
//   occ = uFaceOccTex.r at (uFaceOccRot * (vActualTexCoord, 1)).xy, 0 outside [0, 1]^2
//   a = L.a * strength * (1 - occ), C = blendFun(L.rgb, S.rgb, 1)
//   out = (C * a, a), so the target becomes mix(S, C, a)
precision highp float;
#include <blendMode>
#include <placedMask>
uniform sampler2D uEyeTex;
uniform sampler2D uSrcTex;
uniform sampler2D uFaceOccTex;
uniform vec2 uEyeTexOffset;
uniform vec2 uEyeTexSize;
uniform vec2 uStandardSize;
uniform float uScale;
uniform float strength;
uniform mat3 uFaceOccRot;
varying vec2 vTexCoord;
varying vec2 vActualTexCoord;
void main() {
    vec4 src = texture2D(uSrcTex, vActualTexCoord);
    vec4 layer = vec4(0.0);
    if (uEyeTexSize.x > 0.0 && uEyeTexSize.y > 0.0) {
        vec2 q = (vTexCoord * uStandardSize - uEyeTexOffset) * uScale / uEyeTexSize;
        if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0) layer = texture2D(uEyeTex, q);
    }
    // The mask covers its box only: outside it nothing is occluded.
    vec2 occAt = (uFaceOccRot * vec3(vActualTexCoord, 1.0)).xy;
    float occ = placedMask(uFaceOccTex, occAt);
    float a = clamp(layer.a * strength * (1.0 - occ), 0.0, 1.0);
    gl_FragColor = vec4(blendFun(layer.rgb, src.rgb, 1.0) * a, a);
}
