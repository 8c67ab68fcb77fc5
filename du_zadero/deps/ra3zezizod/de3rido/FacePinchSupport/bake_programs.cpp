// The bake programs. The luminosity and overlay helpers are the separable
// and non-separable blend functions of the web compositing model; the
// colour modes keep the texture's luminosity and take hue and saturation
// from the colour.
#include "FacePinchSupport/bake_programs.h"

// Helpers every fragment text starts with (joined at compile time, so each
// constant stays one text).
#define DZ_BAKE_COLOR_FUNCTIONS                                          \
  "float rgb2lum(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }\n"    \
  "vec3 clipColor(vec3 c) {\n"                                           \
  "  float l = rgb2lum(c);\n"                                            \
  "  float n = min(min(c.r, c.g), c.b);\n"                               \
  "  float x = max(max(c.r, c.g), c.b);\n"                               \
  "  vec3 r = c;\n"                                                      \
  "  if (n < 0.0) r = l + (c - l) * l / (l - n);\n"                      \
  "  if (x > 1.0) r = l + (c - l) * (1.0 - l) / (x - l);\n"              \
  "  return r;\n"                                                        \
  "}\n"                                                                  \
  "vec3 setLum(vec3 c, float l) { return clipColor(c + (l - rgb2lum(c))); }\n" \
  "vec3 overlay(vec3 a, vec3 b) {\n"                                     \
  "  vec3 lo = 2.0 * a * b;\n"                                           \
  "  vec3 hi = 1.0 - 2.0 * (1.0 - a) * (1.0 - b);\n"                     \
  "  return vec3(a.r < 0.5 ? lo.r : hi.r, a.g < 0.5 ? lo.g : hi.g, a.b < 0.5 ? lo.b : hi.b);\n" \
  "}\n"

namespace de3rido {

// Corners from -1 to 1 serve as clip coordinates unchanged, and the same values are mapped to 0 to
// 1 for sampling: x = -1 gives 0, x = 1 gives 1.
const char* const kBakeQuadVertex =
    "attribute vec3 position;\n"
    "varying vec2 texcoord;\n"
    "void main() {\n"
    "  texcoord = position.xy * 0.5 + 0.5;\n"
    "  gl_Position = vec4(position, 1.0);\n"
    "}\n";

// _rect_.xy is the lower corner in clip space and _rect_.zw half the size, because position + 1
// runs from 0 to 2 over the quad. With _rect_ = (-1, -1, 0.5, 0.5) the quad covers -1 to 0 on both
// axes. texcoord ignores the rectangle, so the whole texture is drawn into it.
const char* const kBakeRectVertex =
    "attribute vec3 position;\n"
    "uniform vec4 _rect_;\n"
    "varying vec2 texcoord;\n"
    "void main() {\n"
    "  texcoord = position.xy * 0.5 + 0.5;\n"
    "  gl_Position = vec4(_rect_.x + (position.x + 1.0) * _rect_.z, _rect_.y + (position.y + 1.0) * _rect_.w,\n"
    "                     0.0, 1.0);\n"
    "}\n";

// The mode travels as a float in w and is compared exactly, so it must be a whole number; 2, 4 and
// other unlisted values return the texture unchanged. Alpha is the texture's in all modes. Overlay
// branches on the texture, so a colour of 0.5 leaves it as it was. Example for mode 5: red (1, 0,
// 0) over grey 0.5 is shifted to (1.2, 0.2, 0.2), then pulled back by clipColor to about (1, 0.29,
// 0.29), whose luminosity is still 0.5.
const char* const kBakeTintFragment =
    "precision mediump float;\n"
    "varying vec2 texcoord;\n"
    "uniform sampler2D srctex;\n"
    "uniform vec4 albedo_and_mode;\n" DZ_BAKE_COLOR_FUNCTIONS
    "void main() {\n"
    "  vec4 t = texture2D(srctex, texcoord);\n"
    "  vec3 a = albedo_and_mode.rgb;\n"
    "  float m = albedo_and_mode.w;\n"
    "  if (m == 1.0 || m == 3.0) gl_FragColor = vec4(t.rgb * a, t.a);\n"
    "  else if (m == 0.0) gl_FragColor = vec4(a, t.a);\n"
    "  else if (m == 6.0) gl_FragColor = vec4(overlay(t.rgb, a), t.a);\n"
    "  else if (m == 5.0 || m == 7.0) gl_FragColor = vec4(setLum(a, rgb2lum(t.rgb)), t.a);\n"
    "  else gl_FragColor = t;\n"
    "}\n";

// Output colour is multiplied by its own alpha: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
// Blend factors used with it must not multiply by the source alpha again.
const char* const kBakeCompositeFragment =
    "precision mediump float;\n"
    "varying vec2 texcoord;\n"
    "uniform sampler2D subtex;\n"
    "void main() {\n"
    "  vec4 s = texture2D(subtex, texcoord);\n"
    "  gl_FragColor = vec4(s.rgb * s.a, s.a);\n"
    "}\n";

// color_mode picks, per input, the texture (0) or its colour scaled by the texture's alpha (1).
// Types 3 and 7 weight B by tb.a, not B.a, so colorB's alpha does not change the mix. Type 5 joins
// A's luma with B's chroma. Type 7 recolours from the unscaled colours when the mode is exactly
// 1.0; at tb.a = 0.25 it gives three quarters a and one quarter b. The last branch, reached by 2
// and 4 among others, ignores color_mode and tints both textures. Output alpha differs by type, so
// check it when adding one.
const char* const kBakeLayerFragment =
    "#define USE_W3\n"
    "precision mediump float;\n"
    "varying vec2 texcoord;\n"
    "uniform sampler2D texA;\n"
    "uniform sampler2D texB;\n"
    "uniform vec4 colorA;\n"
    "uniform vec4 colorB;\n"
    "uniform int blend_type;\n"
    "uniform vec2 color_mode;\n" DZ_BAKE_COLOR_FUNCTIONS
    "vec3 toYCrCb(vec3 c) {\n"
    "  float y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;\n"
    "  return vec3(y, (c.r - y) * 0.718 + 0.5, (c.b - y) * 0.564 + 0.5);\n"
    "}\n"
    "vec3 fromYCrCb(vec3 v) {\n"
    "  return vec3(v.x + 1.403 * (v.y - 0.5), v.x - 0.714 * (v.y - 0.5) - 0.344 * (v.z - 0.5),\n"
    "              v.x + 1.733 * (v.z - 0.5));\n"
    "}\n"
    "void main() {\n"
    "  vec4 ta = texture2D(texA, texcoord);\n"
    "  vec4 tb = texture2D(texB, texcoord);\n"
    "  vec4 A = mix(ta, colorA * ta.a, color_mode[0]);\n"
    "  vec4 B = mix(tb, colorB * tb.a, color_mode[1]);\n"
    "  if (blend_type == 0) {\n"
    "    gl_FragColor = A;\n"
    "  } else if (blend_type == 1) {\n"
    "    gl_FragColor = A + B;\n"
    "  } else if (blend_type == 3) {\n"
    "    gl_FragColor = vec4(mix(A.rgb, B.rgb, tb.a), ta.a);\n"
    "  } else if (blend_type == 5) {\n"
    "    vec3 ya = toYCrCb(A.rgb);\n"
    "    vec3 yb = toYCrCb(B.rgb);\n"
    "    gl_FragColor = vec4(fromYCrCb(vec3(ya.x, yb.y, yb.z)), tb.a);\n"
    "  } else if (blend_type == 6) {\n"
    "    gl_FragColor = vec4(overlay(A.rgb, B.rgb), tb.a);\n"
    "  } else if (blend_type == 7) {\n"
    "    vec3 a = A.rgb;\n"
    "    vec3 b = B.rgb;\n"
    "    if (color_mode[0] == 1.0) a = setLum(colorA.rgb, rgb2lum(ta.rgb));\n"
    "    if (color_mode[1] == 1.0) b = setLum(colorB.rgb, rgb2lum(tb.rgb));\n"
    "    gl_FragColor = vec4(mix(a, b, tb.a), max(ta.a, tb.a));\n"
    "  } else {\n"
    "    gl_FragColor = vec4(mix(ta.rgb * colorA.rgb, tb.rgb * colorB.rgb, tb.a), max(ta.a, tb.a));\n"
    "  }\n"
    "}\n";

// The numbering is its own: overlay is 2 here but 6 in the tint program, so mode values cannot be
// shared between the two. Any value other than 0, 1 or 2 recolours with the texture's luminosity,
// where the tint program would pass unlisted modes through. Alpha comes from the texture, and
// blendColor.a has no effect.
const char* const kBakeColorFragment =
    "precision mediump float;\n"
    "varying vec2 texcoord;\n"
    "uniform sampler2D srctex;\n"
    "uniform vec4 blendColor;\n"
    "uniform int blendmode;\n" DZ_BAKE_COLOR_FUNCTIONS
    "void main() {\n"
    "  vec4 s = texture2D(srctex, texcoord);\n"
    "  vec3 k = blendColor.rgb;\n"
    "  vec3 c;\n"
    "  if (blendmode == 0) c = k;\n"
    "  else if (blendmode == 1) c = s.rgb * k;\n"
    "  else if (blendmode == 2) c = overlay(s.rgb, k);\n"
    "  else c = setLum(k, rgb2lum(s.rgb));\n"
    "  gl_FragColor = vec4(c, s.a);\n"
    "}\n";

}  // namespace de3rido

#undef DZ_BAKE_COLOR_FUNCTIONS
