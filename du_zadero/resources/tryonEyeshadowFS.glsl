// Eye shadow: each layer multiplies the frame by its colour. The mask scale
// arrives as the image scale, the effect scale as its reciprocal.
#define TRYON_MASK_SCALE(s) (1.0 / (s))
#define TRYON_EFFECT_SCALE(s) (s)
#include <tryonLayers>
vec3 tryonPaint(vec3 c, vec3 color, int kind, float a) { return mix(c, c * color, clamp(a, 0.0, 1.0)); }
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  vec3 c = src.rgb;
  TRYON_ALL_LAYERS
  gl_FragColor = vec4(c, src.a);
}
