// The makeup kind as the render manager drives it: its row in the render
// kind table, its instances and its batch hooks.
#include "makeup/face_morph_render_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effect/module/inside_sound_module.h"
#include "gl_test_fixture.h"
#include "makeup/face_morph_module.h"
#include "makeup_pass_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using namespace makeup_kit;
using dovoradad::MakeupModule;

class FaceMorphKindTest : public dz_test::GLTest {};

TEST_F(FaceMorphKindTest, RowFiveMakesTheMakeupRendererWithTheManager) {
  RenderKindRegistry registry;
  RegisterRenderKinds(registry);
  const RenderKindRow* row = registry.find(5);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->madeWithManager);
  std::unique_ptr<GXKindRenderer> renderer = row->make(GXRenderKindArgs{});
  ASSERT_NE(dynamic_cast<GXFaceMorphKindRenderer*>(renderer.get()), nullptr);
  EXPECT_NE(dynamic_cast<GXMakeupBatchHooks*>(renderer.get()), nullptr);
  // Only makeup layers get an instance.
  GXInsideSoundModule sound(nullptr, nullptr);
  EXPECT_EQ(renderer->createInstance(&sound, 1), nullptr);
  // The frame's face-occlusion mask reaches the layer draws, and goes with
  // the masks that no longer carry it.
  auto& kind = static_cast<GXFaceMorphKindRenderer&>(*renderer);
  GXFrameMasks masks;
  masks.kinds[kMaskFaceOcclusion] = GXMaskTexture{42, 16, 8, 3.0f, 4.0f, 2.0f, 2.5f, 0};
  kind.setMasks(masks);
  const dovoradad::FaceOcclusionMask& occlusion = kind.renderer().faceOcclusion;
  EXPECT_EQ(occlusion.id, 42u);
  EXPECT_EQ(occlusion.width, 16);
  EXPECT_EQ(occlusion.offsetY, 4.0f);
  EXPECT_EQ(occlusion.scaleY, 2.5f);
  kind.setMasks(GXFrameMasks{});
  EXPECT_EQ(occlusion.id, 0u);
}

// The renderer's frame is the context's: its turn places the face-occlusion mask.
TEST(FaceMorphKind, FrameTakesTheContextsValues) {
  GXRenderFrameContext context;
  context.frameIndex = 9;
  context.inputTexture = 4;
  context.outputTexture = 5;
  context.width = 64;
  context.height = 32;
  context.rotate = 3;
  const auto frame = ToFaceMorphFrame(context);
  EXPECT_EQ(frame.stamp, 9u);
  EXPECT_EQ(frame.source, 4u);
  EXPECT_EQ(frame.target, 5u);
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.height, 32);
  EXPECT_EQ(frame.rotation, 3);
}

TEST_F(FaceMorphKindTest, InstancesAndBatchDrawThroughTheSharedRenderer) {
  Faces faces;
  faces.add(21, 0.06f, 8, 20);
  faces.add(22, 0.06f, 72, 20);
  faces.finish();
  std::unique_ptr<MakeupModule> shadow = MakeLayer(
      R"({"tag":"EYE_SHADOW","imagePath":"l/a","imageScale":10,"strength":0.9})", SmoothImage(75, 134, 1, 200),
      faces.result);
  std::unique_ptr<MakeupModule> face = MakeLayer(R"({"tag":"NONE","imagePath":"l/b","imageScale":10})",
                                                 SmoothImage(75, 134, 2, 120), faces.result);
  const std::vector<uint8_t> pattern = dz_test::Pattern(kW, kH, 3);
  GLuint textures[3];
  for (GLuint& t : textures) t = dz_test::RawTexture(kW, kH, pattern.data());

  GXFaceMorphKindRenderer kind;
  kind.setPrepareValue(0.005f);
  EXPECT_EQ(kind.renderer().darkPixelRatio, 0.005f);
  kind.setPrepareValue(0.5f);
  GXRenderFrameContext context;
  context.frameIndex = 7;
  context.width = kW;
  context.height = kH;
  context.detection = &faces.result;
  context.inputTexture = textures[0];
  context.outputTexture = textures[1];
  std::unique_ptr<GXRenderInstance> one(kind.createInstance(shadow.get(), 22));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->getTargetId(), 22);
  EXPECT_EQ(one->update(context), 0);
  ASSERT_EQ(one->render(context), 0);
  EXPECT_NE(dz_test::ReadTexture(textures[1], kW, kH), pattern);

  // The batch, once into a separate output and once in place.
  std::vector<std::vector<uint8_t>> results;
  for (GLuint output : {textures[2], textures[0]}) {
    std::vector<std::unique_ptr<GXRenderInstance>> batch;
    for (MakeupModule* m : {shadow.get(), face.get()})
      for (int id : {21, 22}) batch.emplace_back(kind.createInstance(m, id));
    kind.setBatchMode(true);
    kind.setBatchInstances(std::move(batch));
    EXPECT_EQ(kind.renderer().batchInstances.size(), 4u);
    context.outputTexture = output;
    ASSERT_EQ(kind.renderBatch(context), 0);
    results.push_back(dz_test::ReadTexture(output, kW, kH));
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], pattern);

  // Removing the modules drops their textures; the last one releases the GL objects.
  kind.releaseRemoved({}, {shadow->getModuleId(), face->getModuleId()});
  EXPECT_TRUE(kind.renderer().layerTextureCaches.empty());
  EXPECT_EQ(kind.renderer().positionBuffer.getId(), 0u);
  glDeleteTextures(3, textures);
}

}  // namespace
