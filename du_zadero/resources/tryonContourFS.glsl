// Contour: shadow layers (type 0) multiply the frame by their colour, the
// others (highlights) screen it. Scales as the eye liner's.
#define TRYON_MASK_SCALE(s) (s)
#define TRYON_EFFECT_SCALE(s) (1.0 / (s))
#include <tryonLayers>
vec3 tryonPaint(vec3 c, vec3 color, int kind, float a) {
  vec3 painted = kind == 0 ? c * color : vec3(1.0) - (vec3(1.0) - c) * (vec3(1.0) - color);
  return mix(c, painted, clamp(a, 0.0, 1.0));
}
void main() {
  vec4 src = texture2D(uSrcTex, vTexCoord);
  vec3 c = src.rgb;
  TRYON_ALL_LAYERS
  gl_FragColor = vec4(c, src.a);
}
