// Nose layer: its texture is a whole standard-face canvas.
//   S = uSrcFace at vFaceTexCoord, L = uNose at vTexCoord
//   occ = uFaceOccTex.r at (uFaceOccRot * (vFaceTexCoord, 1)).xy, 0 outside [0, 1]^2
//   out = (blendFun(L.rgb, S.rgb, L.a * uMixFactor * (1 - occ)), S.a)
precision highp float;
#include <blendMode>
#include <placedMask>
uniform sampler2D uSrcFace;
uniform sampler2D uNose;
uniform sampler2D uFaceOccTex;
uniform float uMixFactor;
uniform mat3 uFaceOccRot;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;
void main() {
    vec4 src = texture2D(uSrcFace, vFaceTexCoord);
    vec4 layer = texture2D(uNose, vTexCoord);
    // The mask covers its box only: outside it nothing is occluded.
    vec2 occAt = (uFaceOccRot * vec3(vFaceTexCoord, 1.0)).xy;
    float occ = placedMask(uFaceOccTex, occAt);
    gl_FragColor = vec4(blendFun(layer.rgb, src.rgb, layer.a * uMixFactor * (1.0 - occ)), src.a);
}
