// Hair colour on a real ES 2.0 context: the read-back is synchronous, so a
// frame is measured in the same render.
#include <gtest/gtest.h>

#include <vector>

#include "gl/gl_texture.h"
#include "gl_test_fixture.h"
#include "tryon/tryon_haircolor.h"
#include "tryon_test_kit.h"

namespace {

// Runs during static initialisation, before main and so before a fixture is set up; the ES 2
// request has to come first. The value only gives the call a place to run.
const bool kUsesGLES2 = [] {
  dz_test::UseGLES2Context();
  return true;
}();

class TryOnES2Test : public dz_test::GLTest {};

TEST_F(TryOnES2Test, HairBrightnessIsReadAtOnce) {
  ASSERT_TRUE(kUsesGLES2);
  ASSERT_FALSE(dovoradad::IsGLES3Available());
  dovoradad::GXTryOnHaircolor hair;
  EXPECT_FALSE(hair.gles3());
  auto module = tryon_kit::Module(R"({"tag": "haircolor", "name": "h", "color": [90, 40, 20]})", 0);
  std::vector<uint8_t> maskPixels(8 * 8, 0);
  maskPixels[0] = 200;  // one pixel outside the hair
  gx_image_t mask{maskPixels.data(), GX_PIX_FMT_GRAY8, 8, 8, 8, 0.0};
  gx_segment_entry_t entry{};
  entry.p_segment = &mask;
  gx_segment_set_t segments{};
  segments.p_hair = &entry;
  du_zadero_human_action_t result{};
  result.p_segments = &segments;
  const GLuint output = dz_test::RawTexture(16, 16, nullptr);
  // A measurement one frame late would still show grey 100, about 0.386, in the second pass, where
  // 140 must give about 0.540.
  for (uint8_t grey : {100, 140}) {
    const std::vector<uint8_t> pixels(16 * 16 * 4, grey);
    const GLuint input = dz_test::RawTexture(16, 16, pixels.data());
    dovoradad::ar::effect::GXRenderFrameContext c;
    c.inputTexture = input;
    c.outputTexture = output;
    c.width = c.height = 16;
    c.detection = &result;
    hair.render(*module, c);
    // 0.9999 is the sum of the luminance weights. The masked-out pixel leaves 63 samples, and the
    // mean divides by the count plus one, hence 63 / 64.
    EXPECT_NEAR(hair.brightness(), 0.9999 * grey / 255.0 * 63.0 / 64.0, 1e-5) << int(grey);
    glDeleteTextures(1, &input);
  }
  EXPECT_EQ(hair.readbackCount(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &output);
}

}  // namespace
