// The mergeable makeup layers of every face of the pass in one draw.
// FACE_COUNT and one MAKEUP_* define per layer present come from the lines
// in front. Each layer image L is placed on the standard face as the
// single-face draws place it, with its sampler's <sampler>PlaceA =
// (standard size, offset) and <sampler>PlaceB = (image size, scale, 0):
//   q = (vTexCoord * A.xy - A.zw) * B.z / B.xy, L = (0, 0, 0, 0) outside
//   [0, 1]^2 or without a size;
// the layers apply in ascending tag order to c, starting from the frame
// S = uSrcFace at vFaceTexCoord:
//   EYE (1)         c = normal(L, c, L.a * uEyeStrength * eye)
//   EYE_SHADOW (2)  c = multiply(L, c, L.a * uEyeShadowStrength * eye)
//   EYE_LINER (3)   c = multiply(L, c, L.a * uEyeLinerStrength * eye)
//   EYE_LASH (4)    c = multiply(L, c, L.a * uEyeLashStrength * eye)
//   BLUSH (6)       c = multiply(L, c, L.a * uBlushStrength * blush)
//   CONTOUR (9)     c = softLight(L, c, L.a * uSoftLightStrength)
//   LIPSTICK (10)   c = normal(LUT(c), c, M.a * uMaskLutStrength * mouth),
//                   M = uMaskLut, LUT the uTableTex table (as "makeupLipLUT")
//   EYE_BROW (11)   c = multiply(L, c, L.a * uBrowStrength * brow)
// out = (c, S.a). For face k = vFaceIndex: eye, brow and blush are
// uEyeOcc[k], uBrowOcc[k] and uBlushOcc[k] .x on the first half of the
// standard face (x < 0.5) and .y on the second; mouth is uMouthOcc[k].
precision highp float;
#include <blendMode>
uniform sampler2D uSrcFace;
varying vec2 vFaceTexCoord;
varying vec2 vTexCoord;
varying float vFaceIndex;

vec4 placedLayer(sampler2D image, vec4 a, vec4 b) {
    if (b.x <= 0.0 || b.y <= 0.0) return vec4(0.0);
    vec2 q = (vTexCoord * a.xy - a.zw) * b.z / b.xy;
    if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0) return vec4(0.0);
    return texture2D(image, q);
}

#if defined(MAKEUP_EYE) || defined(MAKEUP_EYE_SHADOW) || defined(MAKEUP_EYE_LINER) || defined(MAKEUP_EYE_LASH)
#define MAKEUP_ANY_EYE
uniform vec2 uEyeOcc[FACE_COUNT];
#endif
#ifdef MAKEUP_EYE
uniform sampler2D uEye;
uniform vec4 uEyePlaceA;
uniform vec4 uEyePlaceB;
uniform float uEyeStrength;
#endif
#ifdef MAKEUP_EYE_SHADOW
uniform sampler2D uEyeShadow;
uniform vec4 uEyeShadowPlaceA;
uniform vec4 uEyeShadowPlaceB;
uniform float uEyeShadowStrength;
#endif
#ifdef MAKEUP_EYE_LINER
uniform sampler2D uEyeLiner;
uniform vec4 uEyeLinerPlaceA;
uniform vec4 uEyeLinerPlaceB;
uniform float uEyeLinerStrength;
#endif
#ifdef MAKEUP_EYE_LASH
uniform sampler2D uEyeLash;
uniform vec4 uEyeLashPlaceA;
uniform vec4 uEyeLashPlaceB;
uniform float uEyeLashStrength;
#endif
#ifdef MAKEUP_BLUSH
uniform sampler2D uBlush;
uniform vec4 uBlushPlaceA;
uniform vec4 uBlushPlaceB;
uniform float uBlushStrength;
uniform vec2 uBlushOcc[FACE_COUNT];
#endif
#ifdef MAKEUP_CONTOUR
uniform sampler2D uSoftLight;
uniform vec4 uSoftLightPlaceA;
uniform vec4 uSoftLightPlaceB;
uniform float uSoftLightStrength;
#endif
#ifdef MAKEUP_LIPSTICK
uniform sampler2D uTableTex;
uniform sampler2D uMaskLut;
uniform vec4 uMaskLutPlaceA;
uniform vec4 uMaskLutPlaceB;
uniform float uMaskLutStrength;
uniform float uMouthOcc[FACE_COUNT];

vec3 lookupTable(vec3 c) {
    float b = clamp(c.b, 0.0, 1.0) * 63.0;
    float b0 = floor(b);
    float b1 = min(b0 + 1.0, 63.0);
    vec2 rg = (clamp(c.rg, 0.0, 1.0) * 63.0 + 0.5) / 512.0;
    vec2 t0 = vec2(mod(b0, 8.0), floor(b0 / 8.0)) * 0.125 + rg;
    vec2 t1 = vec2(mod(b1, 8.0), floor(b1 / 8.0)) * 0.125 + rg;
    return mix(texture2D(uTableTex, t0).rgb, texture2D(uTableTex, t1).rgb, b - b0);
}
#endif
#ifdef MAKEUP_BROW
uniform sampler2D uBrow;
uniform vec4 uBrowPlaceA;
uniform vec4 uBrowPlaceB;
uniform float uBrowStrength;
uniform vec2 uBrowOcc[FACE_COUNT];
#endif

float halfOf(vec2 visible) { return vTexCoord.x < 0.5 ? visible.x : visible.y; }

void main() {
    vec4 src = texture2D(uSrcFace, vFaceTexCoord);
    vec3 c = src.rgb;
    vec4 layer;
    int face = int(vFaceIndex);
#ifdef MAKEUP_ANY_EYE
    vec2 eyeOcc = vec2(1.0);
    for (int i = 0; i < FACE_COUNT; ++i) {
        if (i == face) eyeOcc = uEyeOcc[i];
    }
    float eye = halfOf(eyeOcc);
#endif
#ifdef MAKEUP_EYE
    layer = placedLayer(uEye, uEyePlaceA, uEyePlaceB);
    c = normal(layer.rgb, c, layer.a * uEyeStrength * eye);
#endif
#ifdef MAKEUP_EYE_SHADOW
    layer = placedLayer(uEyeShadow, uEyeShadowPlaceA, uEyeShadowPlaceB);
    c = multiply(layer.rgb, c, layer.a * uEyeShadowStrength * eye);
#endif
#ifdef MAKEUP_EYE_LINER
    layer = placedLayer(uEyeLiner, uEyeLinerPlaceA, uEyeLinerPlaceB);
    c = multiply(layer.rgb, c, layer.a * uEyeLinerStrength * eye);
#endif
#ifdef MAKEUP_EYE_LASH
    layer = placedLayer(uEyeLash, uEyeLashPlaceA, uEyeLashPlaceB);
    c = multiply(layer.rgb, c, layer.a * uEyeLashStrength * eye);
#endif
#ifdef MAKEUP_BLUSH
    vec2 blushOcc = vec2(1.0);
    for (int i = 0; i < FACE_COUNT; ++i) {
        if (i == face) blushOcc = uBlushOcc[i];
    }
    layer = placedLayer(uBlush, uBlushPlaceA, uBlushPlaceB);
    c = multiply(layer.rgb, c, layer.a * uBlushStrength * halfOf(blushOcc));
#endif
#ifdef MAKEUP_CONTOUR
    layer = placedLayer(uSoftLight, uSoftLightPlaceA, uSoftLightPlaceB);
    c = softLight(layer.rgb, c, layer.a * uSoftLightStrength);
#endif
#ifdef MAKEUP_LIPSTICK
    float mouth = 1.0;
    for (int i = 0; i < FACE_COUNT; ++i) {
        if (i == face) mouth = uMouthOcc[i];
    }
    layer = placedLayer(uMaskLut, uMaskLutPlaceA, uMaskLutPlaceB);
    c = normal(lookupTable(c), c, layer.a * uMaskLutStrength * mouth);
#endif
#ifdef MAKEUP_BROW
    vec2 browOcc = vec2(1.0);
    for (int i = 0; i < FACE_COUNT; ++i) {
        if (i == face) browOcc = uBrowOcc[i];
    }
    layer = placedLayer(uBrow, uBrowPlaceA, uBrowPlaceB);
    c = multiply(layer.rgb, c, layer.a * uBrowStrength * halfOf(browOcc));
#endif
    gl_FragColor = vec4(c, src.a);
}
