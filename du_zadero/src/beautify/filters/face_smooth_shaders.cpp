/*
 * GLSL sources for painting the skin mask and for the passes that filter a frame by it. The passes
 * share one reading of the mask: red below 0.2 with blue above 0.8 marks an eye, and otherwise
 * blue is the weight of the skin. The mask shader writes that code and the edge blur, brightening,
 * masked blur and composite shaders test for it, so its limits have to change together. Attribute
 * and uniform names are looked up by string in the filter's drawing code and must match there.
 */
#include "beautify/filters/face_smooth_shaders.h"

namespace dovoradad {
namespace beautify {

// Turns the shader text into a string literal. Line breaks become spaces and C++ comments vanish
// first, so the GLSL arrives as one line and cannot hold directives such as #version. Being
// variadic, the macro accepts the commas in the code.
#define DZ_GLSL(...) #__VA_ARGS__ "\n"

const char* const kSmoothFillVertex = DZ_GLSL(
    attribute vec4 aPosition;
    void main() { gl_Position = aPosition; });

const char* const kSmoothFillFragment = DZ_GLSL(
    precision mediump float;
    uniform vec4 uColor;
    void main() { gl_FragColor = uColor; });

const char* const kSkinMaskVertex = DZ_GLSL(
    attribute vec4 aPosition;
    attribute vec2 aTexCoord;
    attribute vec2 aStandardTexCoord;
    varying vec2 vTexCoord;
    varying vec2 vStandardTexCoord;
    void main() {
      // Two sets of coordinates travel together: vTexCoord finds the pixel in the frame,
      // vStandardTexCoord the same spot of the face in the standard mask, whatever the pose.
      gl_Position = aPosition;
      vTexCoord = aTexCoord;
      vStandardTexCoord = aStandardTexCoord;
    });

// Eye region of the standard mask kept as it is; elsewhere skin by hue and
// value, capped by the mask.
const char* const kSkinMaskFragment = DZ_GLSL(
    precision highp float;
    varying vec2 vTexCoord;
    varying vec2 vStandardTexCoord;
    uniform sampler2D uSrcTex;
    uniform sampler2D uStandardMaskTex;
    uniform float uHueMin;
    uniform float uHueMax;
    uniform float uValThreshold;
    uniform float uTransitionRange;
    void main() {
      vec3 m = texture2D(uStandardMaskTex, vStandardTexCoord).rgb;
      if (m.r < 0.2 && m.b > 0.8) {
        gl_FragColor = vec4(m, 1.0);
        return;
      }
      vec3 c = texture2D(uSrcTex, vTexCoord).rgb;
      // The usual branch-free conversion from RGB to hue and value; saturation is not needed and
      // left out. The tiny e keeps the division defined for greys, where d is 0 and the hue comes
      // out as 0.
      vec4 K = vec4(0.0, -0.33333, 0.66667, -1.0);
      vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
      vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
      float d = q.x - min(q.w, q.y);
      float e = 1.0e-10;
      float h = abs(q.z + (q.w - q.y) / (6.0 * d + e));
      float v = q.x;
      // Hue is circular with red at both 0 and 1, so the rejected band is the middle. Colour (0.8,
      // 0.6, 0.5) has value 0.8 and hue 0.1 / 1.8, about 0.056, and passes; a blue with hue 0.64
      // does not.
      float r = (v <= uValThreshold || (h >= uHueMin && h <= uHueMax)) ? 0.0 : 1.0;
      if (v > uValThreshold && v < uValThreshold + uTransitionRange)
        r = min(r, (uValThreshold + uTransitionRange - v) / uTransitionRange);
      gl_FragColor = vec4(min(vec3(r), m), 1.0);
    });

const char* const kEdgeBlurVertex = DZ_GLSL(
    attribute vec4 aPosition;
    attribute vec2 aTexCoord;
    uniform float uOffsetX;
    uniform float uOffsetY;
    varying vec2 vTexCoord;
    varying vec4 vPair1;
    varying vec4 vPair2;
    varying vec4 vPair3;
    varying vec4 vPair4;
    void main() {
      gl_Position = aPosition;
      vTexCoord = aTexCoord;
      // The caller sets one of the two offsets to 0, so the eight taps lie on a single line. Each
      // pair keeps the tap on the minus side in xy and the one on the plus side in zw.
      vec2 o = vec2(uOffsetX, uOffsetY);
      vPair1 = vec4(aTexCoord - o, aTexCoord + o);
      vPair2 = vec4(aTexCoord - 2.0 * o, aTexCoord + 2.0 * o);
      vPair3 = vec4(aTexCoord - 3.0 * o, aTexCoord + 3.0 * o);
      vPair4 = vec4(aTexCoord - 4.0 * o, aTexCoord + 4.0 * o);
    });

// Edge-preserving blur: each tap's weight falls with its colour distance
// from the centre; too little weight keeps the centre.
const char* const kEdgeBlurFragment = DZ_GLSL(
    precision highp float;
    varying vec2 vTexCoord;
    varying vec4 vPair1;
    varying vec4 vPair2;
    varying vec4 vPair3;
    varying vec4 vPair4;
    uniform sampler2D uSrcTex;
    uniform sampler2D uMaskTex;
    uniform float uDistanceFactor;
    vec4 gCentre;
    vec4 gSum;
    float gTotal;
    void addTap(vec2 coord, float weight) {
      vec4 s = texture2D(uSrcTex, coord);
      // With the factor 5.24864 a tap at colour distance 0.1 keeps about 0.48 of its weight. The
      // distance covers all four channels, alpha included.
      float w = weight * (1.0 - min(distance(gCentre, s) * uDistanceFactor, 1.0));
      gSum += s * w;
      gTotal += w;
    }
    void main() {
      gCentre = texture2D(uSrcTex, vTexCoord);
      vec4 m = texture2D(uMaskTex, vTexCoord);
      // Eyes and unmasked pixels stay as they are. The limit 0.004 lies just above 1/255, so a
      // single 8-bit step of blue still counts as unmasked.
      if ((m.r < 0.2 && m.b > 0.8) || m.b < 0.004) {
        gl_FragColor = gCentre;
        return;
      }
      // The centre's 0.18 and the eight tap weights add up to 1, so an even area ends with gTotal
      // 1 and lower totals show how many taps were refused.
      gSum = gCentre * 0.18;
      gTotal = 0.18;
      addTap(vPair1.xy, 0.15);
      addTap(vPair1.zw, 0.15);
      addTap(vPair2.xy, 0.12);
      addTap(vPair2.zw, 0.12);
      addTap(vPair3.xy, 0.09);
      addTap(vPair3.zw, 0.09);
      addTap(vPair4.xy, 0.05);
      addTap(vPair4.zw, 0.05);
      // Between 0.4 and 0.5 the result fades from the centre to the blur, half and half at 0.45,
      // which avoids a hard border where taps begin to drop out.
      if (gTotal < 0.4)
        gl_FragColor = gCentre;
      else if (gTotal < 0.5)
        gl_FragColor = mix(gCentre, gSum / gTotal, (gTotal - 0.4) / 0.1);
      else
        gl_FragColor = gSum / gTotal;
    });

// Brightening through the square table where the blur is brighter than the
// pixel (small dark blemishes).
const char* const kBrightFragment = DZ_GLSL(
    precision highp float;
    varying vec2 vTexCoord;
    uniform sampler2D uSrcTex;
    uniform sampler2D uBlurTex;
    uniform sampler2D uMaskTex;
    uniform sampler2D uTableTex;
    uniform float uFactor;
    void main() {
      vec4 c = texture2D(uSrcTex, vTexCoord);
      vec4 m = texture2D(uMaskTex, vTexCoord);
      if ((m.r < 0.2 && m.b > 0.8) || m.b < 0.004) {
        gl_FragColor = c;
        return;
      }
      vec3 blur = texture2D(uBlurTex, vTexCoord).rgb;
      // Only channels where the blur is brighter count. A gap of 0.05 in each channel has length
      // 0.087, about 2.5 after the factor 28.87, and lies in the range that is brightened.
      float d = length(max(blur - c.rgb, 0.0)) * uFactor;
      if (d > 0.5 && d < 5.0) {
        // The table holds 64 slices for blue in an 8 by 8 grid, and the two nearest are mixed.
        // Blue 0.5 gives 31.5: slice 31 at column 7, row 3 and slice 32 at column 0, row 4, half
        // of each.
        float blue = c.b * 63.0;
        vec2 q1;
        q1.y = floor(floor(blue) * 0.125);
        q1.x = floor(blue) - 8.0 * q1.y;
        vec2 q2;
        q2.y = floor(ceil(blue) * 0.125);
        q2.x = ceil(blue) - 8.0 * q2.y;
        // Red and green pick the spot inside a slice. At 1 they reach 0.12398, short of the slice
        // width 0.125, so the lookup does not enter the neighbouring slice.
        vec2 t = 0.123 * c.rg + 0.000976563;
        vec3 l = mix(texture2D(uTableTex, q1 * 0.125 + t).rgb,
                     texture2D(uTableTex, q2 * 0.125 + t).rgb, fract(blue));
        // Even at full mask weight only 0.4 of the table's colour is mixed in.
        gl_FragColor = vec4(mix(c.rgb, l, m.b * 0.4), 1.0);
      } else {
        gl_FragColor = c;
      }
    });

const char* const kSelectiveBlurVertex = DZ_GLSL(
    attribute vec4 aPosition;
    attribute vec2 aTexCoord;
    uniform vec2 uTexelStep;
    varying vec2 vTexCoord;
    varying vec2 vStep;
    void main() {
      gl_Position = aPosition;
      vTexCoord = aTexCoord;
      vStep = uTexelStep;
    });

// Shared body of both selective blurs, kept as string literals because DZ_GLSL would not expand a
// macro inside its text. It expects the precision line ahead of it. The 36 taps form three rings
// of 12 at about 1.5, 4 and 10 steps. A tap whose green differs by 0.1 keeps half its weight at
// factor 50. The centre counts with weight 1, so gTotal cannot be 0 in the division.
#define DZ_SELECTIVE_BLUR_BODY                                                               \
  "uniform sampler2D uSrcTex;\n"                                                             \
  "uniform float uThrFactor;\n"                                                              \
  "varying vec2 vTexCoord;\n"                                                                \
  "varying vec2 vStep;\n"                                                                    \
  "float gCentreGreen;\n"                                                                    \
  "vec3 gSum;\n"                                                                             \
  "float gTotal;\n"                                                                          \
  "void addTap(float x, float y) {\n"                                                        \
  "  vec4 s = texture2D(uSrcTex, vTexCoord + vec2(x, y) * vStep);\n"                         \
  "  float d = s.g - gCentreGreen;\n"                                                        \
  "  float w = 1.0 - min(d * d * uThrFactor, 1.0);\n"                                        \
  "  gSum += s.rgb * w;\n"                                                                   \
  "  gTotal += w;\n"                                                                         \
  "}\n"                                                                                      \
  "void addCross(float a, float b) {\n"                                                      \
  "  addTap(a, b); addTap(-a, b); addTap(a, -b); addTap(-a, -b);\n"                          \
  "  addTap(b, a); addTap(-b, a); addTap(b, -a); addTap(-b, -a);\n"                          \
  "}\n"                                                                                      \
  "void addAxes(float a) { addTap(a, 0.0); addTap(-a, 0.0); addTap(0.0, a); addTap(0.0, -a); }\n" \
  "vec4 selectiveBlur(vec4 c) {\n"                                                           \
  "  gCentreGreen = c.g;\n"                                                                  \
  "  gSum = c.rgb;\n"                                                                        \
  "  gTotal = 1.0;\n"                                                                        \
  "  addCross(0.9, 1.2); addAxes(1.5); addCross(2.4, 3.0); addAxes(4.0);\n"                   \
  "  addCross(6.0, 8.0); addAxes(10.0);\n"                                                   \
  "  return vec4(gSum / gTotal, c.a);\n"                                                     \
  "}\n"

// Blur over taps of similar green, skipping the eyes and unmasked pixels.
const char* const kSelectiveBlurMaskedFragment =
    "precision highp float;\n" DZ_SELECTIVE_BLUR_BODY
    "uniform sampler2D uMaskTex;\n"
    "void main() {\n"
    "  vec4 c = texture2D(uSrcTex, vTexCoord);\n"
    "  vec4 m = texture2D(uMaskTex, vTexCoord);\n"
    "  if ((m.r < 0.2 && m.b > 0.8) || m.b <= 0.0) { gl_FragColor = c; return; }\n"
    "  gl_FragColor = selectiveBlur(c);\n"
    "}\n";

// Takes no mask: it blurs every pixel, so its output is smooth in the eyes and the background too,
// and the composite decides where that is used.
const char* const kSelectiveBlurFragment =
    "precision highp float;\n" DZ_SELECTIVE_BLUR_BODY
    "void main() { gl_FragColor = selectiveBlur(texture2D(uSrcTex, vTexCoord)); }\n";

// Skin from the brightened frame and its blurs by the mask, a light
// high-pass sharpening, and brighter eyes.
const char* const kCompositeFragment = DZ_GLSL(
    precision highp float;
    varying vec2 vTexCoord;
    uniform sampler2D uPreTex;
    uniform sampler2D uSrcTex;
    uniform sampler2D uBlur1Tex;
    uniform sampler2D uBlur2Tex;
    uniform sampler2D uMaskTex;
    uniform vec2 uSingleStep;
    uniform float uSmoothStrength;
    uniform float uSmoothFactor;
    uniform float uSharpStrength;
    uniform float uBrightStrength;
    void main() {
      vec3 pre = texture2D(uPreTex, vTexCoord).rgb;
      vec4 src = texture2D(uSrcTex, vTexCoord);
      vec3 b1 = texture2D(uBlur1Tex, vTexCoord).rgb;
      vec3 b2 = texture2D(uBlur2Tex, vTexCoord).rgb;
      vec4 m = texture2D(uMaskTex, vTexCoord);
      bool eye = m.r < 0.2 && m.b > 0.8;
      // Eyes get region 0, which keeps the mask-weighted blending off them; they are treated
      // separately at the end.
      float region = eye ? 0.0 : m.b;
      // A guess from red alone, for pixels without mask weight: with pre and b2 both at 0.5 it is
      // (0.4 - 0.2) * 4 = 0.8, and the ratio becomes 0.4 of uSmoothFactor. Where the mask has
      // weight, the next step replaces this ratio.
      float skin = clamp((min(pre.r, b2.r - 0.1) - 0.2) * 4.0, 0.0, 1.0);
      float ratio = skin > 0.5 ? uSmoothFactor * skin * 0.5 : 0.0;
      if (region > 0.004) ratio = uSmoothFactor * region;
      // The two lines reduce to b2 + pre - b1: the wider blur with the fine detail that the first
      // one removed put back. With b2 0.5, pre 0.6 and b1 0.55 the result is 0.55.
      vec3 sub = (pre - b1) * 0.5 + 0.5;
      vec3 lin = clamp(b2 + 2.0 * sub - 1.0, 0.0, 1.0);
      vec3 blend = mix(pre, lin, region);
      blend = mix(blend, b2, ratio);
      // The overall strength: at 0 the smoothing is gone and only sharpening and eye brightening
      // act on the source.
      blend = mix(src.rgb, blend, uSmoothStrength);
      // Averages green at four diagonal neighbours. In a flat area hp is 0.5 and tmp equals blend,
      // so nothing is sharpened; a pixel 0.1 above its neighbours gets 0.2 added, of which a
      // strength of 0.25 lets 0.05 through.
      float a = (texture2D(uSrcTex, vTexCoord + uSingleStep).g +
                 texture2D(uSrcTex, vTexCoord - uSingleStep).g +
                 texture2D(uSrcTex, vTexCoord + vec2(-uSingleStep.x, uSingleStep.y)).g +
                 texture2D(uSrcTex, vTexCoord - vec2(-uSingleStep.x, uSingleStep.y)).g) * 0.25;
      float hp = src.g - a + 0.5;
      vec3 tmp = 2.0 * hp + blend - 1.0;
      vec3 sharp = hp < 0.5 ? max(vec3(0.0), tmp) : min(vec3(1.0), tmp);
      vec3 ret = mix(blend, sharp, uSharpStrength);
      if (eye) {
        // Raises the contrast against the wide blur 2.5 times, capped at 0.6. The max with the
        // source keeps e from falling below the original, so highlights above 0.6 are not pulled
        // down to the cap.
        vec3 e = max(clamp(b2 + (blend - b2) * 2.5, 0.0, 0.6), src.rgb);
        ret = mix(ret, e, uBrightStrength);
      }
      gl_FragColor = vec4(ret, src.a);
    });

#undef DZ_SELECTIVE_BLUR_BODY
#undef DZ_GLSL

}  // namespace beautify
}  // namespace dovoradad
