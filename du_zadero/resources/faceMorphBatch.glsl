// Whole-face (NONE) layers of every face of the pass in one draw; FACE_COUNT
// comes from the line in front. Face k = vFaceIndex reads uMorphedFace[k]:
//   S = uSrcFace at vFaceTexCoord, L = uMorphedFace[k] at vTexCoord
//   out = (mix(S.rgb, L.rgb, L.a), S.a)
precision highp float;
uniform sampler2D uSrcFace;
uniform sampler2D uMorphedFace[FACE_COUNT];
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;
void main() {
    vec4 src = texture2D(uSrcFace, vFaceTexCoord);
    vec4 layer = vec4(0.0);
    int face = int(vFaceIndex);
    for (int i = 0; i < FACE_COUNT; ++i) {
        if (i == face) layer = texture2D(uMorphedFace[i], vTexCoord);
    }
    gl_FragColor = vec4(mix(src.rgb, layer.rgb, layer.a), src.a);
}
