// Uniforms of the multi-layer try-on programs: up to 8 mask layers (units
// 1-8) and 4 effect layers after them. TRYON_MASK_SCALE and
// TRYON_EFFECT_SCALE turn a layer's scale uniform into the factor from
// standard pixels to image pixels. Each kind defines
// tryonPaint(colour so far, layer colour, layer type, weight).
#include <tryonMask>
uniform int uMaskCount;
uniform sampler2D uMaskTex0;
uniform sampler2D uMaskTex1;
uniform sampler2D uMaskTex2;
uniform sampler2D uMaskTex3;
uniform sampler2D uMaskTex4;
uniform sampler2D uMaskTex5;
uniform sampler2D uMaskTex6;
uniform sampler2D uMaskTex7;
uniform vec2 uTexSize[8];
uniform vec2 uTexOffset[8];
uniform float uScale[8];
uniform vec3 uColor[8];
uniform float uStrength[8];
uniform int uEffectCount;
uniform sampler2D uEffectTex0;
uniform sampler2D uEffectTex1;
uniform sampler2D uEffectTex2;
uniform sampler2D uEffectTex3;
uniform vec2 uEffectTexSize[4];
uniform vec2 uEffectTexOffset[4];
uniform float uEffectScale[4];
uniform float uEffectStrength[4];
uniform int type0;
uniform int type1;
uniform int type2;
uniform int type3;
uniform int type4;
uniform int type5;
uniform int type6;
uniform int type7;
// An effect layer's image, premultiplied, over the colour so far.
vec3 tryonEffect(vec3 c, sampler2D tex, vec2 size, vec2 offset, float invScale, float strength) {
  if (size.x < 1.0 || size.y < 1.0) return c;
  vec2 uv = (vStandardPos - offset) * invScale / size;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return c;
  vec4 e = texture2D(tex, uv) * clamp(strength, 0.0, 1.0);
  return e.rgb + c * (1.0 - e.a);
}
#define TRYON_MASK_LAYER(i, tex, kind) \
  if (i < uMaskCount) c = tryonPaint(c, uColor[i], kind, tryonMaskWeight(tex, vStandardPos, uTexOffset[i], TRYON_MASK_SCALE(uScale[i]), uTexSize[i]) * uStrength[i]);
#define TRYON_EFFECT_LAYER(j, tex) \
  if (j < uEffectCount) c = tryonEffect(c, tex, uEffectTexSize[j], uEffectTexOffset[j], TRYON_EFFECT_SCALE(uEffectScale[j]), uEffectStrength[j]);
#define TRYON_ALL_LAYERS \
  TRYON_MASK_LAYER(0, uMaskTex0, type0) TRYON_MASK_LAYER(1, uMaskTex1, type1) TRYON_MASK_LAYER(2, uMaskTex2, type2) \
  TRYON_MASK_LAYER(3, uMaskTex3, type3) TRYON_MASK_LAYER(4, uMaskTex4, type4) TRYON_MASK_LAYER(5, uMaskTex5, type5) \
  TRYON_MASK_LAYER(6, uMaskTex6, type6) TRYON_MASK_LAYER(7, uMaskTex7, type7) \
  TRYON_EFFECT_LAYER(0, uEffectTex0) TRYON_EFFECT_LAYER(1, uEffectTex1) \
  TRYON_EFFECT_LAYER(2, uEffectTex2) TRYON_EFFECT_LAYER(3, uEffectTex3)
