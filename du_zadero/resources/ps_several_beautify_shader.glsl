// Face reshape colour pass. ROUND_EYES: a lens around each eye; a point at
// distance d < r from the centre moves to d (1 + (1 - (d / r)^0.24) scale),
// so each pixel samples the source at the distance that lands on it (found
// by bisection: the map rises monotonically for scale below 4). The right
// eye's lens is undone first, as the key points move left eye first.
// APPLE_MUSLE: cheek highlights from lightTexture, placed from origin toward
// target within radius. CERTAIN_BEAUTIFY: bright eyes, dark circles,
// nasolabial folds and white teeth in the regions of uMaskTex (blue, red,
// green, alpha), from the half-size face copy uTexture1, its blur uTexture2
// and the whitening curve uWhiteTable.
precision highp float;
varying vec2 vFaceTexCoord;
uniform sampler2D inputImageTexture;
#if defined(CERTAIN_BEAUTIFY) || defined(APPLE_MUSLE)
varying vec2 vStandardFaceTexCoord;
#endif

#ifdef ROUND_EYES
struct EyeLens {
  vec2 center;
  float radius;
  float scale;
};
uniform EyeLens leftEye[FACE_COUNT];
uniform EyeLens rightEye[FACE_COUNT];
uniform float width;
uniform float height;
uniform int reFaceCount;

vec2 unlens(vec2 p, vec2 centre, float radius, float scale) {
  vec2 d = p - centre;
  float q = length(d);
  if (radius <= 0.0 || q <= 0.0 || q >= radius) return p;
  float lo = 0.0;
  float hi = q;
  for (int i = 0; i < 24; ++i) {
    float mid = 0.5 * (lo + hi);
    float f = mid + mid * (1.0 - pow(mid / radius, 0.24)) * scale;
    if (f < q) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return centre + d * (0.5 * (lo + hi) / q);
}
#endif

#ifdef APPLE_MUSLE
struct Highlight {
  vec2 origin;
  vec2 target;
  float radius;
  float scale;
};
uniform Highlight leftFace[FACE_COUNT];
uniform Highlight leftProfile[FACE_COUNT];
uniform Highlight rightFace[FACE_COUNT];
uniform Highlight rightProfile[FACE_COUNT];
uniform sampler2D lightTexture;
uniform float oriScale;
uniform int amFaceCount;

// The highlight image laid on a square of side 2 radius, centred a quarter of
// the way from origin to target and turned along that direction.
float highlight(vec2 uv, vec2 origin, vec2 target, float radius, float scale) {
  vec2 axis = target - origin;
  float len = length(axis);
  if (len <= 0.0 || radius <= 0.0 || scale <= 0.0) return 0.0;
  vec2 a = axis / len;
  vec2 d = uv - (origin + axis * 0.25);
  vec2 st = vec2(dot(d, a), dot(d, vec2(-a.y, a.x))) / (2.0 * radius) + 0.5;
  if (st.x < 0.0 || st.y < 0.0 || st.x > 1.0 || st.y > 1.0) return 0.0;
  return texture2D(lightTexture, st).r * scale;
}
#endif

#ifdef CERTAIN_BEAUTIFY
uniform sampler2D uMaskTex;
uniform sampler2D uTexture1;
uniform sampler2D uTexture2;
uniform sampler2D uWhiteTable;
uniform float strength[4];
uniform vec2 eyeStepSize;

vec3 whiten(vec3 c) {
  return vec3(texture2D(uWhiteTable, vec2(c.r, 0.5)).r, texture2D(uWhiteTable, vec2(c.g, 0.5)).r,
              texture2D(uWhiteTable, vec2(c.b, 0.5)).r);
}
#endif

void main() {
  vec2 uv = vFaceTexCoord;
#ifdef ROUND_EYES
  vec2 start = uv * vec2(width, height);
  vec2 p = start;
  for (int i = 0; i < FACE_COUNT; ++i) {
    if (i >= reFaceCount) break;
    p = unlens(p, rightEye[i].center, rightEye[i].radius, rightEye[i].scale);
    p = unlens(p, leftEye[i].center, leftEye[i].radius, leftEye[i].scale);
  }
  // Off the texel centres only where a lens moved the point: resampled
  // with sampleWarpedFrame, which the renderer puts in front of this text
  // (near the frame's edge only the move along it stays).
  bool lensed = any(notEqual(p, start));
  if (lensed) uv = p / vec2(width, height);
#endif
  vec4 colour = texture2D(inputImageTexture, uv);
#ifdef ROUND_EYES
  if (lensed) colour = sampleWarpedFrame(inputImageTexture, uv);
#endif
  vec3 c = colour.rgb;
#ifdef CERTAIN_BEAUTIFY
  // The mask softened over a 3 x 3 standard-face pixel neighbourhood.
  vec4 mask = vec4(0.0);
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      mask += texture2D(uMaskTex, vStandardFaceTexCoord + vec2(float(x), float(y)) * eyeStepSize);
  mask /= 9.0;
  vec3 halfCopy = texture2D(uTexture1, uv).rgb;
  vec3 blur = texture2D(uTexture2, uv).rgb;
  float w0 = clamp(mask.b * strength[0] * 0.5, 0.0, 1.0);
  c = mix(c, whiten(clamp(c + (c - blur), 0.0, 1.0)), w0);
  float w1 = clamp(mask.r * strength[1] * 0.5, 0.0, 1.0);
  c = mix(c, max(c, whiten(blur)), w1);
  float w2 = clamp(mask.g * strength[2] * 0.5, 0.0, 1.0);
  c = mix(c, clamp(blur + (c - halfCopy), 0.0, 1.0), w2);
  float w3 = clamp(mask.a * strength[3] * 0.5, 0.0, 1.0);
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  c = mix(c, whiten(mix(c, vec3(luma), 0.6)), w3);
#endif
#ifdef APPLE_MUSLE
  float light = 0.0;
  for (int i = 0; i < FACE_COUNT; ++i) {
    if (i >= amFaceCount) break;
    light += highlight(uv, leftFace[i].origin, leftFace[i].target, leftFace[i].radius, leftFace[i].scale);
    light += highlight(uv, leftProfile[i].origin, leftProfile[i].target, leftProfile[i].radius,
                       leftProfile[i].scale);
    light += highlight(uv, rightFace[i].origin, rightFace[i].target, rightFace[i].radius,
                       rightFace[i].scale);
    light += highlight(uv, rightProfile[i].origin, rightProfile[i].target, rightProfile[i].radius,
                       rightProfile[i].scale);
  }
  c += (1.0 - c) * clamp(light * 0.15, 0.0, min(0.12 * oriScale, 0.6));
#endif
  gl_FragColor = vec4(c, colour.a);
}
