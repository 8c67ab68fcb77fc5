// The warped-frame tap by the frame's edges (sampleWarpedFrame): where a
// tap's offset is faded, and that no tap leaves the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_framebuffer.h"
#include "gl/gl_quad.h"
#include "gl/gl_shader_program.h"
#include "gl/lanczos_sampling.h"
#include "gl_test_fixture.h"

namespace {

class WarpedFrameTapTest : public dz_test::GLTest {};

// Every pixel of a 64 x 4 frame taps uShift pixels along x from its own
// place. The frame is a ramp whose red is four times the pixel centre's x,
// so the drawn red over four is the x the tap was taken from (the kernel is
// exact on pixel centres). Within the edge band of 16 a tap fades in from
// the pixel's own place; one that reaches toward the nearer edge by more
// than half the band fades over twice its reach instead, so that no tap
// leaves the frame and the strip by the edge is stretched to at most twice
// its size. By hand, from x - 0.5 (or 63.5 - x) over the band:
TEST_F(WarpedFrameTapTest, FadesByTheNearerEdgeOverTheBandOrTwiceTheReach) {
  constexpr int kW = 64, kH = 4;
  std::vector<uint8_t> ramp(kW * kH * 4, 255);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ramp[(y * kW + x) * 4] = static_cast<uint8_t>(4 * x + 2);
  const GLuint source = dz_test::RawTexture(kW, kH, ramp.data());
  const GLuint target = dz_test::RawTexture(kW, kH, nullptr);
  dovoradad::GXGLFrameBuffer framebuffer;
  ASSERT_TRUE(framebuffer.bindTexture(target, kW, kH));
  dovoradad::GXGLShaderProgram program;
  ASSERT_TRUE(program.create(dovoradad::PassThroughVertexShader,
                             std::string(dovoradad::kLanczos3SamplingGlsl) +
                                 "uniform sampler2D uImage;\nuniform float uShift;\n"
                                 "void main() {\n"
                                 "  vec2 uv = (gl_FragCoord.xy + vec2(uShift, 0.0)) / uTexelCount;\n"
                                 "  gl_FragColor = sampleWarpedFrame(uImage, uv);\n}\n"));
  const struct {
    float shift;
    int x;       // the drawn pixel; its centre is x + 0.5
    float from;  // the centre's x the tap is taken from
  } cases[] = {
      // Toward the left edge by 20: faded over 40, x / 2 + 0.25 by the edge
      // (a band of 16 took pixel 10's tap from -2, past the edge).
      {-20, 10, 5.5f},
      {-20, 20, 10.5f},
      {-20, 30, 15.5f},
      // Toward the middle by 20: the band of 16 (10 / 16 of the move at 10.5).
      {20, 8, 18.5f},
      {20, 10, 23.0f},
      {20, 20, 40.5f},
      // Toward the right edge by 20, on the right half: faded over 40.
      {20, 40, 52.0f},
      {20, 50, 57.0f},
      // Toward the left edge by 4, under half the band: the band of 16.
      {-4, 8, 6.5f},
      {-4, 20, 16.5f},
  };
  for (const auto& c : cases) {
    program.use();
    program.setVertexAttribute("aPosition", 2, dovoradad::QuadPositions);
    program.setTexture("uImage", source, 0);
    program.setUniform2f("uTexelCount", static_cast<float>(kW), static_cast<float>(kH));
    program.setUniform1f("uShift", c.shift);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.disableVertexAttributes();
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, kW, kH);
    for (int y = 0; y < kH; ++y)
      EXPECT_NEAR(out[(y * kW + c.x) * 4] / 4.0f, c.from, 0.3f)
          << "shift " << c.shift << ", pixel " << c.x << ", row " << y;
  }
  framebuffer.unbind(0);
  const GLuint textures[2] = {source, target};
  glDeleteTextures(2, textures);
}

}  // namespace
