// Whole-face (NONE) layers of the faces of one draw; FACE_COUNT comes from
// the line in front. A draw covers faces uFirstFace ... uFirstFace +
// FACE_COUNT - 1 (the texture units bound the count); fragments of the other
// faces are discarded, so a later draw adds its faces to the same target.
// Face k = vFaceIndex reads slot j = k - uFirstFace, its image placed on the
// standard face as the single-face draw places it, with
// uMorphedPlaceA[j] = (standard size, offset), uMorphedPlaceB[j] = (image
// size, scale, 0):
//   q = (vTexCoord * A.xy - A.zw) * B.z / B.xy
//   S = uSrcFace at vFaceTexCoord, L = uMorphedFace[j] at q, (0, 0, 0, 0)
//   outside [0, 1]^2 or without a size
//   out = (mix(S.rgb, L.rgb, L.a), S.a)
precision highp float;
uniform sampler2D uSrcFace;
uniform sampler2D uMorphedFace[FACE_COUNT];
uniform vec4 uMorphedPlaceA[FACE_COUNT];
uniform vec4 uMorphedPlaceB[FACE_COUNT];
uniform float uFirstFace;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;
void main() {
    float slot = floor(vFaceIndex - uFirstFace + 0.5);
    if (slot < 0.0 || slot >= float(FACE_COUNT)) discard;
    vec4 src = texture2D(uSrcFace, vFaceTexCoord);
    vec4 layer = vec4(0.0);
    int face = int(slot);
    for (int i = 0; i < FACE_COUNT; ++i) {
        if (i == face) {
            vec4 a = uMorphedPlaceA[i];
            vec4 b = uMorphedPlaceB[i];
            if (b.x > 0.0 && b.y > 0.0) {
                vec2 q = (vTexCoord * a.xy - a.zw) * b.z / b.xy;
                if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0)
                    layer = texture2D(uMorphedFace[i], q);
            }
        }
    }
    gl_FragColor = vec4(mix(src.rgb, layer.rgb, layer.a), src.a);
}
