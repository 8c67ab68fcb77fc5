// Blend-mode names, numbers and defines, the effect-type helpers, and the
// 27 built-in blend functions against a CPU transcription.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gl/blend_mode.h"
#include "gl/gl_buffer.h"
#include "gl/gl_quad.h"
#include "gl/gl_shader_program.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::GXBlendMode;

TEST(BlendModeNames, NamesNumbersAndDefines) {
  dz_test::LogCapture log;
  EXPECT_EQ(dovoradad::ParseBlendMode("SCREEN"), 1);
  EXPECT_EQ(dovoradad::ParseBlendMode("screen"), 1);
  EXPECT_EQ(dovoradad::ParseBlendMode("sCrEeN"), 1);
  EXPECT_EQ(dovoradad::ParseBlendMode("none"), 0);
  EXPECT_EQ(dovoradad::ParseBlendMode("luminance"), 26);
  EXPECT_EQ(dovoradad::ParseBlendMode("lut"), 27);
  EXPECT_EQ(dovoradad::ParseBlendMode(""), 0);
  // Known spellings and the empty string must stay silent, so this check stands ahead of the first
  // unknown name.
  EXPECT_EQ(log.text().find("blendMode"), std::string::npos);
  // Names are compared without trimming: one trailing space makes a known name unknown, and it
  // falls back to 0 with a log line.
  EXPECT_EQ(dovoradad::ParseBlendMode("SCREEN "), 0);
  EXPECT_NE(log.text().find("unknown string blendMode, case to 'NONE': SCREEN "),
            std::string::npos);
  // Every name maps to its number (0 to 26 in the order of the functions,
  // LUT 27); a name that is only the start of another is unknown.
  const char* const kNames[] = {
      "NORMAL",      "SCREEN",     "LINEARDODGE", "MULTIPLY",    "COLORBURN",    "LINEARBURN",
      "DARKERCOLOR", "LIGHTEN",    "DISSOLVE",    "COLORDODGE",  "DARKEN",       "LIGHTERCOLOR",
      "OVERLAY",     "SOFTLIGHT",  "HARDLIGHT",   "VIVIDLIGHT",  "LINEARLIGHT",  "PINLIGHT",
      "HARDMIX",     "DIFFERENCE", "EXCLUSION",   "SUBTRACT",    "DIVIDE",       "HUE",
      "SATURATION",  "COLOR",      "LUMINANCE",   "LUT"};
  for (int i = 0; i < 28; ++i) EXPECT_EQ(dovoradad::ParseBlendMode(kNames[i]), i) << kNames[i];
  EXPECT_EQ(dovoradad::ParseBlendMode("SCR"), 0);
  EXPECT_NE(log.text().find("unknown string blendMode, case to 'NONE': SCR"), std::string::npos);
  EXPECT_EQ(dovoradad::BlendModeFromInt(26), 26);
  // 27 is valid only as the name LUT; given as a number it is out of range and becomes 0, so the
  // integer range ends at 26.
  EXPECT_EQ(dovoradad::BlendModeFromInt(27), 0);
  EXPECT_NE(log.text().find("unknown integer blendMode, case to 0: 27"), std::string::npos);
  EXPECT_EQ(dovoradad::BlendModeFromInt(-1), 0);
  EXPECT_NE(log.text().find("unknown integer blendMode, case to 0: -1"), std::string::npos);
  EXPECT_EQ(dovoradad::BlendModeShaderDefine(dovoradad::GX_BLEND_NORMAL),
            "#define blendFun(x, y, o) normal((x), (y), (o))\n");
  EXPECT_EQ(dovoradad::BlendModeShaderDefine(dovoradad::GX_BLEND_LUMINANCE),
            "#define blendFun(x, y, o) luminance((x), (y), (o))\n");
  // LUT has no blend function to name, so its define is empty and the refusal is logged.
  EXPECT_EQ(dovoradad::BlendModeShaderDefine(dovoradad::GX_BLEND_LUT), "");
  EXPECT_NE(log.text().find("blend mode not support"), std::string::npos);
}

TEST(EffectTypeHelpers, ModuleTypesSegmentBitsAnimals) {
  // The range runs past both ends of the accepted types, 2 to 22, so that negative and large
  // numbers are seen to be refused too.
  for (int type = -3; type < 40; ++type) {
    const bool geometry = type == 2 || type == 4 || type == 14 || type == 17 || type == 22;
    EXPECT_EQ(dovoradad::IsFaceGeometryModuleType(type), geometry) << type;
  }
  EXPECT_TRUE(dovoradad::HasSegmentDetectBits(0x10000));
  EXPECT_TRUE(dovoradad::HasSegmentDetectBits(0x1000000000000000ULL));
  EXPECT_FALSE(dovoradad::HasSegmentDetectBits(0x1));
  // The detection bits one by one: 16, 29, 32 to 34, 55 and 60.
  for (int bit = 0; bit < 64; ++bit) {
    const bool detect = bit == 16 || bit == 29 || (bit >= 32 && bit <= 34) || bit == 55 || bit == 60;
    // The one being shifted must be 64 bits wide, since shifting a plain int by 32 or more is
    // undefined.
    EXPECT_EQ(dovoradad::HasSegmentDetectBits(uint64_t{1} << bit), detect) << bit;
  }
  EXPECT_EQ(dovoradad::AnimalTypeFromId(100000), 1u);
  // The last id before 200000 still gives 1 and 200000 itself gives 16, which pins the edge
  // between the two ranges.
  EXPECT_EQ(dovoradad::AnimalTypeFromId(199999), 1u);
  EXPECT_EQ(dovoradad::AnimalTypeFromId(200000), 16u);
  EXPECT_EQ(dovoradad::AnimalTypeFromId(300000), 0u);
  EXPECT_EQ(dovoradad::AnimalTypeFromId(5), 0u);
}

// ---- CPU transcription of the blend functions --------------------------------

struct Rgb {
  double r, g, b;
};

// The weights add up to 1, so adding v to every channel raises the luminance by exactly v. SetLum
// relies on this.
double Lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
Rgb Add(Rgb c, double v) { return {c.r + v, c.g + v, c.b + v}; }
// Pulls an out-of-range colour towards its own grey l until the offending channel lands on 0 or 1,
// which keeps the luminance. For {1.2, 0.2, 0.2}, l is 0.5 and x is 1.2: red becomes 0.5 + 0.7 *
// 0.5 / 0.7 = 1, the others about 0.286, and the luminance is still 0.5.
Rgb ClipColor(Rgb c) {
  const double l = Lum(c);
  // Both extremes are taken before either step changes c. A colour from the 0 to 1 range has a
  // spread of at most 1 and a shift keeps it, so at most one of the two corrections applies.
  const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto f = [&](double v) {
    if (n < 0.0) v = l + (v - l) * l / (l - n);
    return v;
  };
  c = {f(c.r), f(c.g), f(c.b)};
  auto g = [&](double v) {
    if (x > 1.0) v = l + (v - l) * (1.0 - l) / (x - l);
    return v;
  };
  return {g(c.r), g(c.g), g(c.b)};
}
Rgb SetLum(Rgb c, double l) { return ClipColor(Add(c, l - Lum(c))); }
double Sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Stretches the channels so that the smallest becomes 0, the largest s and the middle one keeps
// its proportion: {0.2, 0.4, 0.6} with s = 0.8 gives {0, 0.4, 0.8}.
Rgb SetSat(Rgb c, double s) {
  const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  // A grey has no spread to stretch and would divide 0 by 0; black is returned, which SetLum then
  // lifts to a grey of the wanted luminance.
  if (!(x > n)) return {0, 0, 0};
  auto f = [&](double v) { return (v - n) * s / (x - n); };
  return {f(c.r), f(c.g), f(c.b)};
}
double Dodge(double b, double s) {
  // Tested before s, so black below stays black even under a full layer, where the next line would
  // give 1.
  if (b == 0.0) return 0.0;
  if (s >= 1.0) return 1.0;
  return std::min(1.0, b / (1.0 - s));
}
double Burn(double b, double s) {
  // The mirror of Dodge: white below stays white even under a layer of 0, and the second test
  // keeps the division away from zero.
  if (b >= 1.0) return 1.0;
  if (s <= 0.0) return 0.0;
  return 1.0 - std::min(1.0, (1.0 - b) / s);
}
double Hard(double b, double s) {
  // Multiplies by 2s up to the middle and screens with 2s - 1 above it. Both halves give b at s =
  // 0.5, so there is no jump; b = 0.4 with s = 0.75 gives 0.4 + 0.5 - 0.2 = 0.7.
  return s <= 0.5 ? b * 2.0 * s : b + (2.0 * s - 1.0) - b * (2.0 * s - 1.0);
}
double Soft(double b, double s) {
  if (s <= 0.5) return b - (1.0 - 2.0 * s) * b * (1.0 - b);
  // The cubic and the square root meet at b = 0.25, where both are 0.5.
  const double d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : std::sqrt(b);
  return b + (2.0 * s - 1.0) * (d - b);
}

// The mode's B(below, layer).
Rgb Blend(int mode, Rgb b, Rgb s) {
  // Each function gets the colour below first and the layer second, so in the cases x is below and
  // y is the layer. The order matters for the modes that are not symmetric, such as burn, subtract
  // and divide.
  auto each = [&](auto f) { return Rgb{f(b.r, s.r), f(b.g, s.g), f(b.b, s.b)}; };
  switch (mode) {
    case 0: return s;
    case 1: return each([](double x, double y) { return x + y - x * y; });
    case 2: return each([](double x, double y) { return std::min(x + y, 1.0); });
    case 3: return each([](double x, double y) { return x * y; });
    case 4: return each(Burn);
    case 5: return each([](double x, double y) { return std::max(x + y - 1.0, 0.0); });
    // Compares luminance and returns one whole colour, unlike case 10, which may take each channel
    // from a different side. On a tie the colour below stays.
    case 6: return Lum(s) < Lum(b) ? s : b;
    case 7: return each([](double x, double y) { return std::max(x, y); });
    case 9: return each(Dodge);
    case 10: return each([](double x, double y) { return std::min(x, y); });
    case 11: return Lum(s) > Lum(b) ? s : b;
    // Hard light with its arguments exchanged: here the colour below decides between multiply and
    // screen.
    case 12: return each([](double x, double y) { return Hard(y, x); });
    case 13: return each(Soft);
    case 14: return each(Hard);
    case 15:
      return each([](double x, double y) {
        // Each half of the layer's range is stretched to 0 to 1: 0.25 burns with 0.5 and 0.75
        // dodges with 0.5. At 0.5 the burn divisor is 1 and x comes back unchanged.
        return y <= 0.5 ? Burn(x, 2.0 * y) : Dodge(x, 2.0 * (y - 0.5));
      });
    case 16:
      return each([](double x, double y) { return std::clamp(x + 2.0 * y - 1.0, 0.0, 1.0); });
    case 17:
      return each([](double x, double y) {
        return y <= 0.5 ? std::min(x, 2.0 * y) : std::max(x, 2.0 * y - 1.0);
      });
    case 18: return each([](double x, double y) { return x + y >= 1.0 ? 1.0 : 0.0; });
    case 19: return each([](double x, double y) { return std::fabs(x - y); });
    case 20: return each([](double x, double y) { return x + y - 2.0 * x * y; });
    case 21: return each([](double x, double y) { return std::max(x - y, 0.0); });
    case 22: return each([](double x, double y) { return y <= 0.0 ? 1.0 : std::min(1.0, x / y); });
    // The first three of these four modes end with the luminance of the colour below; they differ
    // in whose hue and saturation they keep. Hue takes only the hue from the layer, saturation
    // only the saturation, colour both.
    case 23: return SetLum(SetSat(s, Sat(b)), Lum(b));
    case 24: return SetLum(SetSat(b, Sat(s)), Lum(b));
    case 25: return SetLum(s, Lum(b));
    // Stands for mode 26. Mode 8 has no case and would land here too, so the caller must deal with
    // it first.
    default: return SetLum(b, Lum(s));
  }
}

// The dividing modes near a zero divisor multiply the sampler's conversion
// error of the layer by up to 30: those channels are left to the others.
bool NearSingular(int mode, double s) {
  switch (mode) {
    case 4: case 22: return s < 0.1;
    case 9: return 1.0 - s < 0.1;
    // This mode doubles the layer's distance from either end to get its divisor, so 0.05 from an
    // end equals the 0.1 limit of the other modes.
    case 15: return std::fabs(s - 0.5) > 0.45;
    default: return false;
  }
}

class BlendModeTest : public dz_test::GLTest {};

// Grid values 8, 24, ..., 248: no channel sits on a mode's threshold (0.5,
// sum 1) so a rounding step cannot flip a branch.
uint8_t GridValue(int i) { return static_cast<uint8_t>((i % 16) * 16 + 8); }

TEST_F(BlendModeTest, AllModesMatchTheirCpuTranscription) {
  dovoradad::ResetGLState();
  const int n = 16;
  std::vector<uint8_t> layer(n * n * 4), below(n * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t* l = &layer[(y * n + x) * 4];
      uint8_t* b = &below[(y * n + x) * 4];
      // The offsets and factors make every channel meet all 256 pairs of the 16 layer levels with
      // the 16 levels below. Green, for instance, pairs y with 3 * x + 1, and 3 has no factor in
      // common with 16. A change to these formulas can lose pairs without any test failing.
      l[0] = GridValue(x), l[1] = GridValue(y), l[2] = GridValue(x + y + 3), l[3] = 255;
      b[0] = GridValue(y + 5), b[1] = GridValue(3 * x + 1), b[2] = GridValue(x + 2 * y), b[3] = 255;
    }
  const GLuint layer_tex = dz_test::RawTexture(n, n, layer.data());
  const GLuint below_tex = dz_test::RawTexture(n, n, below.data());
  const GLuint target = dz_test::RawTexture(n, n, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  // Textures, target and viewport are all n by n, so input and output can be compared texel by
  // texel under one index.
  glViewport(0, 0, n, n);
  const std::string body =
      "precision highp float;\nvarying vec2 vTexCoord;\nuniform sampler2D uLayer;\n"
      "uniform sampler2D uBelow;\nuniform float uOpacity;\n#include <blendMode>\n"
      "void main() {\n  vec3 s = texture2D(uLayer, vTexCoord).rgb;\n"
      "  vec3 b = texture2D(uBelow, vTexCoord).rgb;\n"
      "  gl_FragColor = vec4(blendFun(s, b, uOpacity), 1.0);\n}\n";
  for (int mode = 0; mode < 27; ++mode) {
    dovoradad::GXGLShaderProgram program;
    // The define may precede the functions it names, because the macro is expanded only where main
    // uses blendFun, after the include.
    const std::string fragment = dovoradad::ExpandShaderIncludes(
        dovoradad::BlendModeShaderDefine(static_cast<GXBlendMode>(mode)) + body);
    ASSERT_TRUE(program.create(dovoradad::PassThroughVertexShader, fragment)) << mode;
    // Opacity 0 must give back the colour below, 1 the pure blend, and 0.5 shows that the mix
    // between them is linear.
    for (float opacity : {0.0f, 1.0f, 0.5f}) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      program.use();
      program.setVertexAttribute("aPosition", 2, dovoradad::QuadPositions);
      program.setVertexAttribute("aTexCoord", 2, dovoradad::QuadTexCoords);
      program.setTexture("uLayer", layer_tex, 0);
      program.setTexture("uBelow", below_tex, 1);
      program.setUniform1f("uOpacity", opacity);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      program.disableVertexAttributes();
      const auto got = dz_test::ReadTexture(target, n, n);
      int worst = 0;
      for (int i = 0; i < n * n; ++i) {
        const Rgb s{layer[i * 4] / 255.0, layer[i * 4 + 1] / 255.0, layer[i * 4 + 2] / 255.0};
        const Rgb b{below[i * 4] / 255.0, below[i * 4 + 1] / 255.0, below[i * 4 + 2] / 255.0};
        // Dissolve picks per pixel, so at half opacity either source is accepted, while 0 and 1
        // leave one right answer. It must leave the loop body before Blend is called.
        if (mode == 8) {  // dissolve: the layer or the colour below, never a mix
          const bool is_layer = std::abs(got[i * 4] - layer[i * 4]) <= 1 &&
                                std::abs(got[i * 4 + 1] - layer[i * 4 + 1]) <= 1;
          const bool is_below = std::abs(got[i * 4] - below[i * 4]) <= 1 &&
                                std::abs(got[i * 4 + 1] - below[i * 4 + 1]) <= 1;
          EXPECT_TRUE(opacity == 0.0f ? is_below : (opacity == 1.0f ? is_layer
                                                                    : is_layer || is_below))
              << i;
          continue;
        }
        // Blend takes the colour below first, whereas blendFun in the shader takes the layer
        // first.
        const Rgb blended = Blend(mode, b, s);
        const double o = opacity;
        const double want[3] = {b.r + (blended.r - b.r) * o, b.g + (blended.g - b.g) * o,
                                b.b + (blended.b - b.b) * o};
        for (int c = 0; c < 3; ++c) {
          // Clamped and rounded as the 8-bit target stores it, so that both sides are whole steps
          // of 255.
          const long expected = std::lround(std::clamp(want[c], 0.0, 1.0) * 255.0);
          const double layer_channel = c == 0 ? s.r : (c == 1 ? s.g : s.b);
          // The layer's own channel is the divisor, so only that channel is left out and the
          // texel's other channels still count.
          if (NearSingular(mode, layer_channel)) continue;
          worst = std::max(worst, static_cast<int>(std::labs(got[i * 4 + c] - expected)));
        }
      }
      // Up to two steps of 255 are allowed for conversion and shader precision; only the largest
      // error is kept, giving one failure per mode and opacity.
      EXPECT_LE(worst, 2) << "mode " << mode << " opacity " << opacity;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  GLuint textures[3] = {layer_tex, below_tex, target};
  glDeleteTextures(3, textures);
  // The draws used texture units 0 and 1; unit 0 is made active again for whatever runs next.
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace
