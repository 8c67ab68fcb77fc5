/*
 * Renders try-on instances into real GL textures and checks the pixels, the GL state left behind
 * and the textures the renderer holds. Each test ties a module to a renderer through an instance,
 * gives it a target face id and calls render with a context naming the input and output textures.
 * Comparing the output with the source separates a painted frame from a copied one. The renderer
 * outlives single renders, so the last test can follow when a module's textures are made, released
 * and made again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_test_fixture.h"
#include "largest_allocation.h"
#include "tryon/tryon_haircolor.h"
#include "tryon/tryon_renderer.h"
#include "tryon_test_kit.h"

namespace {

using dovoradad::GXTryOnRenderInstance;
using dovoradad::TryOnRenderer;
using dovoradad::ar::effect::GXRenderFrameContext;
using namespace tryon_kit;

// The pixel vectors are declared before the textures because members are initialised in that order
// and the textures are filled from them. The output starts as all zeros, so a render that wrote
// nothing cannot pass for a copy of the source.
struct Textures {
  std::vector<uint8_t> src = dz_test::Pattern(kSize, kSize, 7);
  std::vector<uint8_t> zero = std::vector<uint8_t>(kSize * kSize * 4, 0);
  GLuint input = dz_test::RawTexture(kSize, kSize, src.data());
  GLuint output = dz_test::RawTexture(kSize, kSize, zero.data());
  ~Textures() {
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
  }
  // The context only borrows the detection, so the face must outlive each render that uses the
  // context.
  GXRenderFrameContext context(du_zadero_human_action_t* detection) const {
    GXRenderFrameContext c;
    c.inputTexture = input;
    c.outputTexture = output;
    c.width = c.height = kSize;
    c.frameIndex = 1;
    c.detection = detection;
    return c;
  }
  std::vector<uint8_t> result() const { return dz_test::ReadTexture(output, kSize, kSize); }
};

class TryOnPassTest : public dz_test::GLTest {};

// Painting needs a face with the target id and its dense points. In the other cases render still
// returns 0 and the output receives the plain input frame.
TEST_F(TryOnPassTest, DenseFaceIsPaintedOthersAreCopied) {
  TryOnRenderer renderer;
  auto blush = Module(R"({"tag": "blush", "name": "b", "imagePath": "lip", "imageScale": 10, "color": [0, 0, 0]})");
  GXTryOnRenderInstance instance(blush.get(), &renderer);
  instance.setTargetId(5);
  Textures t;
  DenseFace face;
  GXRenderFrameContext c = t.context(&face.result);
  EXPECT_EQ(instance.render(c), 0);
  EXPECT_NE(t.result(), t.src);
  EXPECT_TRUE(renderer.mesh().ready());

  // 106 points only: logged, the frame copied.
  Face sparse(40, 20, false);
  dz_test::LogCapture log;
  c = t.context(&sparse.result);
  EXPECT_EQ(instance.render(c), 0);
  // The output held the painted frame until now, so equality with the source shows that this
  // render wrote a new copy.
  EXPECT_EQ(t.result(), t.src);
  EXPECT_NE(log.text().find("tryon makeup need detect extra face points."), std::string::npos);

  // No face with the instance's id: the copy stands.
  instance.setTargetId(77);
  c = t.context(&face.result);
  EXPECT_EQ(instance.render(c), 0);
  EXPECT_EQ(t.result(), t.src);
}

// Makes render fail in the middle: the module has no state for face 5, so the lookup throws.
// Render has to catch that, log it, return -4 and put the GL switches back as they were.
TEST_F(TryOnPassTest, GuardsComeBackAlsoAfterAnException) {
  TryOnRenderer renderer;
  auto blush = Module(R"({"tag": "blush", "name": "b", "imagePath": "lip"})", 9);  // state for face 9 only
  GXTryOnRenderInstance instance(blush.get(), &renderer);
  instance.setTargetId(5);
  DenseFace face;
  Textures t;
  // Both starting values are needed, as a guard that simply turned the switches on, or off, would
  // pass one round and fail the other.
  for (bool blend : {true, false}) {
    if (blend) {
      glEnable(GL_BLEND);
      glEnable(GL_CULL_FACE);
    } else {
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
    }
    glEnable(GL_DEPTH_TEST);
    dz_test::LogCapture log;
    GXRenderFrameContext c = t.context(&face.result);
    EXPECT_EQ(instance.render(c), -4);
    EXPECT_NE(log.text().find("GXException: faceId 5 not found in tryonStateMap., while: render"),
              std::string::npos);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blend);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, blend);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  }
  // The test turned depth testing on itself and render leaves it as found, so it has to be turned
  // off here.
  glDisable(GL_DEPTH_TEST);
}

TEST_F(TryOnPassTest, HairNeedsItsSegmentAndIsReleasedWithItsModule) {
  TryOnRenderer renderer;
  auto hair = Module(R"({"tag": "haircolor", "name": "h", "color": [200, 40, 40]})", 0);
  auto blush = Module(R"({"tag": "blush", "name": "b", "imagePath": "lip"})");
  GXTryOnRenderInstance instance(hair.get(), &renderer);
  instance.setTargetId(0);
  Textures t;
  Face face;
  GXRenderFrameContext c = t.context(&face.result);
  EXPECT_EQ(instance.render(c), 0);
  EXPECT_EQ(t.result(), t.src);  // no segment set

  // The detection reaches these pixels through a chain of raw pointers, from set to entry to image
  // to vector, so all four must stay alive during the renders below. The segment's pixels are all
  // 0 while the mask texture is all 255.
  std::vector<uint8_t> maskPixels(16 * 16, 0);
  gx_image_t mask{maskPixels.data(), GX_PIX_FMT_GRAY8, 16, 16, 16, 0.0};
  gx_segment_entry_t entry{};
  entry.p_segment = &mask;
  gx_segment_set_t segments{};
  segments.p_hair = &entry;
  face.result.p_segments = &segments;
  const std::vector<uint8_t> full(16 * 16 * 4, 255);
  const GLuint hairMask = dz_test::RawTexture(16, 16, full.data());
  // The frame's hair mask reaches the hair pass.
  dovoradad::ar::effect::GXFrameMasks masks;
  masks.kinds[dovoradad::ar::effect::kMaskHair].id = hairMask;
  renderer.setMasks(masks);
  EXPECT_EQ(instance.render(c), 0);
  EXPECT_NE(t.result(), t.src);
  // Stops the test if the texture was never made, since the release checks below would then prove
  // nothing.
  ASSERT_NE(renderer.haircolor().filteredMask().m_textureId, 0u);
  // Textures go only with the module they were made for. Removing the blush leaves them, and
  // removing the hair module frees both the mask and the lookup table.
  renderer.removeModules({blush->getModuleId()});
  EXPECT_NE(renderer.haircolor().filteredMask().m_textureId, 0u);
  renderer.removeModules({hair->getModuleId()});
  EXPECT_EQ(renderer.haircolor().filteredMask().m_textureId, 0u);
  EXPECT_EQ(renderer.haircolor().lookupTable().m_textureId, 0u);
  // The next render makes them again.
  EXPECT_EQ(instance.render(c), 0);
  EXPECT_NE(renderer.haircolor().filteredMask().m_textureId, 0u);
  glDeleteTextures(1, &hairMask);

  // Removing a package hands every kind renderer all of its module ids: ids
  // it never drew, and ids of modules already removed, leave no record (an
  // application switching effects for hours removes thousands).
  const std::vector<int32_t> drawn = {hair->getModuleId()};
  std::vector<int32_t> others(64);
  for (size_t k = 0; k < others.size(); ++k) others[k] = 1000 + static_cast<int32_t>(k);
  renderer.removeModules(drawn);
  // Starts after both id lists are built, as their own memory would otherwise be counted. The
  // drawn module was already removed just above, so the second removal below is a repeat.
  dz_test::LargestAllocation watch;
  renderer.removeModules(others);
  renderer.removeModules(drawn);
  EXPECT_EQ(watch.bytes(), 0u);
}

}  // namespace
