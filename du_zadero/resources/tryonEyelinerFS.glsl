// Eye liner: each layer covers the frame with its colour. The mask scale
// arrives as its reciprocal, the effect scale as the image scale.
#define TRYON_MASK_SCALE(s) (s)
#define TRYON_EFFECT_SCALE(s) (1.0 / (s))
#include <tryonLayers>
vec3 tryonPaint(vec3 c, vec3 color, int kind, float a) { return mix(c, color, clamp(a, 0.0, 1.0)); }
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  vec3 c = src.rgb;
  TRYON_ALL_LAYERS
  gl_FragColor = vec4(c, src.a);
}
