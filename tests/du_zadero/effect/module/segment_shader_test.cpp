// The segment sticker's shader pair drawn into a 16x16 target against a CPU
// transcription of its per-pixel formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/module/effect_tables.h"
#include "gl/blend_mode.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_helpers.h"
#include "gl_test_fixture.h"

namespace {

using namespace dovoradad::ar::effect;

// Textures, viewport and Texel share this size, so one target pixel matches one texel of the
// source and the mask.
constexpr int kSize = 16;

struct Vec4 {
  double v[4];
};

// Nearest-texel lookup clamped to the edge: u = 8.5/16 gives column 8, and u = 1.0 gives 16,
// clamped to 15. Channels are scaled from 0..255 to 0..1.
Vec4 Texel(const std::vector<uint8_t>& image, double u, double v) {
  const int x = std::clamp(static_cast<int>(std::floor(u * kSize)), 0, kSize - 1);
  const int y = std::clamp(static_cast<int>(std::floor(v * kSize)), 0, kSize - 1);
  const uint8_t* p = &image[(y * kSize + x) * 4];
  return {{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0}};
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }
// Subtracting the floor keeps the result in 0..1 for negative input too, so -0.25 gives 0.75, as
// GLSL fract does.
double Fract(double x) { return x - std::floor(x); }

class SegmentShaderTest : public dz_test::GLTest {};

TEST_F(SegmentShaderTest, MatchesItsFormula) {
  dovoradad::ResetGLState();
  const std::vector<uint8_t> src = dz_test::Pattern(kSize, kSize, 1);
  const std::vector<uint8_t> sticker = dz_test::Pattern(kSize, kSize, 2);
  std::vector<uint8_t> mask = dz_test::Pattern(kSize, kSize, 3);
  const GLuint srcTex = dz_test::RawTexture(kSize, kSize, src.data());
  const GLuint stickerTex = dz_test::RawTexture(kSize, kSize, sticker.data());
  const GLuint maskTex = dz_test::RawTexture(kSize, kSize, mask.data());
  const GLuint target = dz_test::RawTexture(kSize, kSize, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);

  dovoradad::GXGLShaderProgram program;
  // The blend mode is chosen by a define put in front of the fragment source. With the normal mode
  // the blended colour is the sticker's own, which the CPU formula below relies on.
  const std::string fragment = dovoradad::ExpandShaderIncludes(
      dovoradad::BlendModeShaderDefine(dovoradad::GX_BLEND_NORMAL) + kSegmentStickerFragmentShader);
  ASSERT_TRUE(program.create(kSegmentStickerVertexShader, fragment));
  const float positions[] = {-1, 1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, -1, 0, 1};
  // Clip corner (-1, -1) gets coordinate (0, 0), so target row y samples row y of the source, with
  // no vertical flip.
  const float coords[] = {0, 1, 0, 0, 1, 1, 1, 0};
  const float identity[] = {1, 0, 0, 1};
  const float wholeFrame[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the mask covers the frame

  // The first case draws the sticker once, uses the mask unchanged and keeps the source alpha. The
  // second repeats it twice per axis, squeezes the mask into 0.25..0.75 and cuts the alpha.
  const struct {
    float tiled, offsetX, transparent, opacity, coeffX, coeffY;
  } cases[] = {{0.0f, 0.0f, 0.0f, 0.8f, 1.0f, 0.0f},
               {2.0f, 0.25f / kSize, 1.0f, 1.0f, 0.5f, 0.25f}};
  for (const auto& c : cases) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kSize, kSize);
    ASSERT_TRUE(program.use());
    program.setVertexAttribute("aPosition", 4, positions);
    program.setVertexAttribute("aInputTextureCoord", 2, coords);
    program.setUniformMatrix2fv("uRotateMat", 1, identity);
    program.setUniformMatrix3fv("uMaskPlace", wholeFrame);
    program.setTexture("uMaskTexture", maskTex, 0);
    program.setTexture("uInputImageTexture", stickerTex, 1);
    program.setTexture("uSrcTexture", srcTex, 2);
    program.setUniform1f("uOpacity", c.opacity);
    program.setUniform1f("uTiled", c.tiled);
    program.setUniform1f("uAspect", 0.0f);
    program.setUniform1f("uTransparent", c.transparent);
    program.setUniform2f("uCoeffs", c.coeffX, c.coeffY);
    program.setUniform2f("uOffset", c.offsetX, 0.0f);
    program.setUniform2f("uTextureSize", 1.0f, 1.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.disableVertexAttributes();
    const std::vector<uint8_t> got = dz_test::ReadTexture(target, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    int worst = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Fragments are shaded at pixel centres, hence the half: x = 3 gives u = 3.5/16.
        const double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
        const Vec4 s = Texel(src, u, v);
        const double m = c.coeffX * Texel(mask, u, v).v[0] + c.coeffY;
        double cu = u, cv = v;
        if (c.tiled >= 1.0f) {
          // For x = 3, two tiles and a quarter-texel offset, 3.5/16 becomes 7/16 and then 6.75/16,
          // which is column 6. The outer Fract wraps x = 8 from 16.75/16 back to column 0.
          cu = Fract(Fract(u) * c.tiled - c.offsetX);
          cv = Fract(Fract(v) * c.tiled);
        }
        const Vec4 t = Texel(sticker, cu, cv);
        double out[4];
        for (int k = 0; k < 3; ++k) {
          // Opacity and sticker alpha multiply: 0.8 with an alpha of 0.5 mixes in 40 percent of
          // the sticker.
          const double blended = Mix(s.v[k], t.v[k], c.opacity * t.v[3]);
          out[k] = Mix(s.v[k], blended, m);
        }
        // With transparent at 0 the source alpha is kept. At 1 it is scaled by 1 - m, so m = 0.75
        // leaves a quarter of it.
        out[3] = Mix(s.v[3], Mix(s.v[3], 0.0, m), c.transparent);
        for (int k = 0; k < 4; ++k) {
          const long want = std::lround(std::clamp(out[k], 0.0, 1.0) * 255.0);
          worst = std::max(worst, static_cast<int>(std::labs(got[(y * kSize + x) * 4 + k] - want)));
        }
      }
    // One step of 255 is allowed for rounding differences between the GPU and the double
    // arithmetic here.
    EXPECT_LE(worst, 1) << "tiled " << c.tiled;
  }
  glDeleteFramebuffers(1, &fbo);
  GLuint textures[] = {srcTex, stickerTex, maskTex, target};
  glDeleteTextures(4, textures);
}

}  // namespace
