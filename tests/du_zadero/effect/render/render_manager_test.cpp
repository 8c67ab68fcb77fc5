// The render manager's drawing chain against a CPU model: chains of 0 to 4
// instances in every mix of separate-input and in-place drawing, with
// failures, render-index ties and makeup batches; the instance table,
// early removal and the mask hand-out from a fake mask renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effect/render/mask_render_link.h"
#include "effect/render/render_manager.h"
#include "gl_test_fixture.h"
#include "render_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::Step;
using dz_test::TestModule;

constexpr int kSize = 16;
constexpr int kSticker2D = 0, kMakeup = 5, kFilter = 3, kHeadAnimation = 17;

struct Planned {
  int type;
  int32_t z;
  int32_t packageId;
  Step step;
};

class RenderManagerTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    for (const int type : {kSticker2D, kFilter, kMakeup, kHeadAnimation})
      kinds_.add(type, &dz_test::MakeAddRenderer);
    dz_test::Steps().clear();
    dz_test::DrawOrder().clear();
    dz_test::MadeRenderers().clear();
    input_ = dz_test::Pattern(kSize, kSize, 1);
    // Room for the adds; translucent, so every copy of the chain must keep
    // the alpha it was given.
    for (size_t i = 0; i < input_.size(); ++i)
      input_[i] = static_cast<uint8_t>((i % 4 == 3) ? 60 + (i / 4) % 190 : input_[i] % 100);
  }

  // Creates the planned instances, renders one frame and returns the bytes
  // of the caller's output texture.
  std::vector<uint8_t> renderFrame(GXRenderManager& manager, const std::vector<Planned>& plan,
                                   std::vector<std::unique_ptr<TestModule>>& modules) {
    for (const Planned& p : plan) {
      modules.push_back(std::make_unique<TestModule>(p.type, p.z, p.packageId));
      dz_test::Steps()[modules.back()->getModuleId()] = p.step;
      EXPECT_NE(manager.createInstance(modules.back().get(), 0), nullptr);
    }
    const GLuint in = dz_test::RawTexture(kSize, kSize, input_.data());
    const std::vector<uint8_t> junk = dz_test::Pattern(kSize, kSize, 9);
    const GLuint out = dz_test::RawTexture(kSize, kSize, junk.data());
    GXRenderFrameContext context;
    context.inputTexture = in;
    context.outputTexture = out;
    context.width = kSize;
    context.height = kSize;
    EXPECT_EQ(manager.renderFrame(context), 0);
    EXPECT_TRUE(manager.getInstances().empty());
    std::vector<uint8_t> bytes = dz_test::ReadTexture(out, kSize, kSize);
    glDeleteTextures(1, &in);
    glDeleteTextures(1, &out);
    return bytes;
  }

  // The model: makeup instances first when batched, then the rest by render
  // index and package id (ties in creation order); a failing step leaves
  // the picture as it was.
  std::vector<uint8_t> expected(std::vector<Planned> plan, bool batch,
                                const std::vector<std::unique_ptr<TestModule>>& modules,
                                std::vector<int32_t>* order) {
    std::vector<size_t> index(plan.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = i;
    if (plan.size() >= 2)
      std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        if (plan[a].z != plan[b].z) return plan[a].z < plan[b].z;
        return plan[a].packageId < plan[b].packageId;
      });
    if (batch)
      std::stable_partition(index.begin(), index.end(),
                            [&](size_t i) { return plan[i].type == kMakeup; });
    int add = 0;
    for (const size_t i : index) {
      order->push_back(modules[i]->getModuleId());
      if (!plan[i].step.fails) add += plan[i].step.add;
    }
    std::vector<uint8_t> bytes = input_;
    for (size_t i = 0; i < bytes.size(); ++i)
      if (i % 4 != 3) bytes[i] = static_cast<uint8_t>(bytes[i] + add);
    return bytes;
  }

  // One manager serves many frames: its textures persist between them.
  void check(GXRenderManager& manager, const std::vector<Planned>& plan, int hint) {
    manager.setPerformanceHint(hint);
    std::vector<std::unique_ptr<TestModule>> modules;
    dz_test::DrawOrder().clear();
    const std::vector<uint8_t> got = renderFrame(manager, plan, modules);
    const bool batch =
        hint == 1 && (plan.size() >= 2 || (plan.size() == 1 && plan[0].type == kMakeup));
    std::vector<int32_t> order;
    EXPECT_EQ(got, expected(plan, batch, modules, &order));
    EXPECT_EQ(dz_test::DrawOrder(), order);
  }

  RenderKindRegistry kinds_;
  std::vector<uint8_t> input_;
};

TEST_F(RenderManagerTest, ChainsOfEveryMixReachTheOutput) {
  // Render indexes and packages chosen so the drawing order differs from the
  // creation order and holds ties of both kinds.
  const int32_t z[] = {3, 1, 3, 1};
  const int32_t pkg[] = {2, 1, 1, 1};
  GXRenderManager manager(0, kinds_);
  for (int n = 0; n <= 4; ++n)
    for (int mask = 0; mask < (1 << n); ++mask)
      for (int failing = -1; failing < n; ++failing) {
        std::vector<Planned> plan;
        for (int i = 0; i < n; ++i)
          plan.push_back({kFilter, z[i], pkg[i], Step{1 + 3 * i, (mask >> i & 1) != 0, i == failing}});
        SCOPED_TRACE("n " + std::to_string(n) + " in-place mask " + std::to_string(mask) +
                     " failing " + std::to_string(failing));
        check(manager, plan, 0);
      }
}

TEST_F(RenderManagerTest, MakeupBatchDrawsFirstInOnePass) {
  const Step sep{4, false, false}, inPlace{2, true, false}, failed{7, false, true};
  const std::vector<std::vector<Planned>> plans = {
      {{kMakeup, 0, 1, sep}},
      {{kMakeup, 0, 1, sep}, {kMakeup, 5, 1, Step{6, false, false}}},
      {{kFilter, 0, 1, inPlace}, {kMakeup, 1, 1, sep}},
      {{kFilter, 0, 1, sep}, {kMakeup, 1, 1, sep}, {kFilter, 2, 1, inPlace}},
      {{kMakeup, 0, 1, sep}, {kFilter, 1, 1, sep}, {kFilter, 2, 1, sep}, {kMakeup, 3, 1, sep}},
      {{kMakeup, 0, 1, failed}, {kFilter, 1, 1, inPlace}},
      {{kFilter, 0, 1, sep}, {kFilter, 1, 1, inPlace}},
  };
  GXRenderManager manager(0, kinds_);
  for (size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE("plan " + std::to_string(i));
    check(manager, plans[i], 1);
  }
}

// The table takes module types 0 to 28, each once, and a shared slot only
// for the one maker that already holds it.
TEST(RenderKindRegistry, TypesInRangeOnceAndSlotsOfOneMaker) {
  RenderKindRegistry kinds;
  const KindRendererMaker other = [](const GXRenderKindArgs&) {
    return std::unique_ptr<GXKindRenderer>();
  };
  EXPECT_TRUE(kinds.add(0, &dz_test::MakeAddRenderer));
  EXPECT_TRUE(kinds.add(28, &dz_test::MakeAddRenderer));
  EXPECT_FALSE(kinds.add(28, &dz_test::MakeAddRenderer));
  EXPECT_FALSE(kinds.add(29, &dz_test::MakeAddRenderer));
  EXPECT_FALSE(kinds.add(-1, &dz_test::MakeAddRenderer));
  EXPECT_TRUE(kinds.add(7, &dz_test::MakeAddRenderer, 7));
  EXPECT_TRUE(kinds.add(8, &dz_test::MakeAddRenderer, 7));
  EXPECT_FALSE(kinds.add(9, other, 7));
  EXPECT_FALSE(kinds.add(10, other, 0));
  EXPECT_TRUE(kinds.add(10, other));
  EXPECT_EQ(kinds.find(29), nullptr);
  EXPECT_EQ(kinds.find(9), nullptr);
}

TEST_F(RenderManagerTest, TypesWithoutARowGetNoInstance) {
  GXRenderManager manager(0, kinds_);
  dz_test::LogCapture log;
  for (const int type : {1, 20, 29}) {
    TestModule module(type, 0, 1);
    EXPECT_EQ(manager.createInstance(&module, 0), nullptr);
  }
  EXPECT_EQ(manager.createInstance(nullptr, 0), nullptr);
  EXPECT_TRUE(manager.getInstances().empty());
  EXPECT_NE(log.text().find("Unsupported instance type for now."), std::string::npos);
  TestModule filter(kFilter, 0, 1);
  EXPECT_EQ(manager.createCombinedInstance(&filter), nullptr);
  EXPECT_NE(log.text().find("only sticker 2d supports combinded instince for now."),
            std::string::npos);
}

TEST_F(RenderManagerTest, RemovalKeepsTheOthersInOrder) {
  GXRenderManager manager(0, kinds_);
  TestModule a(kFilter, 0, 1), b(kFilter, 0, 1);
  for (const int target : {0, 1}) {
    manager.createInstance(&a, target);
    manager.createInstance(&b, target);
  }
  EXPECT_EQ(manager.findInstance(a.getModuleId(), 1)->getTargetId(), 1);
  EXPECT_EQ(manager.findInstance(a.getModuleId(), -1), nullptr);
  manager.removeInstances(a.getModuleId(), -1);
  ASSERT_EQ(manager.getInstances().size(), 2u);
  for (const auto& instance : manager.getInstances())
    EXPECT_EQ(instance->getModuleId(), b.getModuleId());
  EXPECT_EQ(manager.getInstances()[1]->getTargetId(), 1);
  EXPECT_EQ(dz_test::MadeRenderers().back()->removed,
            (std::vector<int32_t>{a.getModuleId(), a.getModuleId()}));
  manager.removeInstances(b.getModuleId(), 0);
  ASSERT_EQ(manager.getInstances().size(), 1u);
  EXPECT_EQ(manager.getInstances()[0]->getTargetId(), 1);
}

TEST_F(RenderManagerTest, HeadAnimationBehindA2DStickerDrawsInPlace) {
  // A 2D sticker before the head animation: in place; a filter before it:
  // separate input. The picture gets both adds either way.
  for (const int before : {kSticker2D, kFilter}) {
    SCOPED_TRACE(before);
    GXRenderManager manager(0, kinds_);
    std::vector<std::unique_ptr<TestModule>> modules;
    std::vector<Planned> plan = {{before, 0, 1, Step{3, false, false}},
                                 {kHeadAnimation, 1, 1, Step{5, false, false}}};
    for (const Planned& p : plan) {
      modules.push_back(std::make_unique<TestModule>(p.type, p.z, p.packageId));
      dz_test::Steps()[modules.back()->getModuleId()] = p.step;
      manager.createInstance(modules.back().get(), 0);
    }
    GXRenderFrameContext context;
    context.width = context.height = kSize;
    const GLuint in = dz_test::RawTexture(kSize, kSize, input_.data());
    const GLuint out = dz_test::RawTexture(kSize, kSize, nullptr);
    context.inputTexture = in;
    context.outputTexture = out;
    dz_test::InPlaceAtRender().clear();
    manager.renderFrame(context);
    const std::vector<uint8_t> got = dz_test::ReadTexture(out, kSize, kSize);
    EXPECT_EQ(got[0], static_cast<uint8_t>(input_[0] + 8));
    EXPECT_EQ(dz_test::InPlaceAtRender(), (std::vector<bool>{false, before == kSticker2D}));
    glDeleteTextures(1, &in);
    glDeleteTextures(1, &out);
  }
}

TEST_F(RenderManagerTest, OnlyTheFirstHeadAnimationFollowsA2DSticker) {
  // The second head animation also follows a 2D sticker, yet keeps the
  // separate input its step asks for.
  GXRenderManager manager(0, kinds_);
  std::vector<std::unique_ptr<TestModule>> modules;
  const Step separate{1, false, false};
  dz_test::InPlaceAtRender().clear();
  renderFrame(manager,
              {{kSticker2D, 0, 1, separate}, {kHeadAnimation, 1, 1, separate},
               {kSticker2D, 2, 1, separate}, {kHeadAnimation, 3, 1, separate}},
              modules);
  EXPECT_EQ(dz_test::InPlaceAtRender(), (std::vector<bool>{false, true, false, false}));
}

// The chain's own textures follow the frame's sides: a frame of another
// height (or width) than the last gets the whole picture through them.
TEST_F(RenderManagerTest, FramesOfNewSidesGetTexturesOfThoseSides) {
  GXRenderManager manager(0, kinds_);
  TestModule a(kFilter, 0, 1), b(kFilter, 1, 1);
  dz_test::Steps()[a.getModuleId()] = Step{3, false, false};
  dz_test::Steps()[b.getModuleId()] = Step{5, false, false};
  for (const auto& side : {std::make_pair(16, 16), std::make_pair(16, 8), std::make_pair(16, 16),
                           std::make_pair(8, 16)}) {
    const int w = side.first, h = side.second;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::vector<uint8_t> in = dz_test::Pattern(w, h, 3);
    for (size_t i = 0; i < in.size(); ++i) in[i] = (i % 4 == 3) ? 255 : in[i] % 100;
    ASSERT_NE(manager.createInstance(&a, 0), nullptr);
    ASSERT_NE(manager.createInstance(&b, 0), nullptr);
    GXRenderFrameContext context;
    context.inputTexture = dz_test::RawTexture(w, h, in.data());
    context.outputTexture = dz_test::RawTexture(w, h, nullptr);
    context.width = w;
    context.height = h;
    EXPECT_EQ(manager.renderFrame(context), 0);
    std::vector<uint8_t> want = in;
    for (size_t i = 0; i < want.size(); ++i)
      if (i % 4 != 3) want[i] = static_cast<uint8_t>(want[i] + 8);
    EXPECT_EQ(dz_test::ReadTexture(context.outputTexture, w, h), want);
    glDeleteTextures(1, &context.inputTexture);
    glDeleteTextures(1, &context.outputTexture);
  }
}

// A caller drawing in place (one texture as input and output) with nothing
// to draw gets its picture back untouched: a copy of a texture onto itself
// would read and write it in one draw.
TEST_F(RenderManagerTest, AFrameInPlaceWithNothingToDrawIsLeftAlone) {
  GXRenderManager manager(0, kinds_);
  const GLuint texture = dz_test::RawTexture(kSize, kSize, input_.data());
  GXRenderFrameContext context;
  context.inputTexture = context.outputTexture = texture;
  context.width = context.height = kSize;
  EXPECT_EQ(manager.renderFrame(context), 0);
  EXPECT_EQ(manager.copiesOfLastFrame(), 0);
  EXPECT_EQ(dz_test::ReadTexture(texture, kSize, kSize), input_);
  glDeleteTextures(1, &texture);
}

// Kinds that share a renderer slot (the 3D kinds) share one renderer, and
// the person clone draws with the renderer its engine hands in.
TEST_F(RenderManagerTest, SharedSlotsAndTheHandedInPersonCloneRenderer) {
  constexpr int k3D = 7, kOther3D = 8, kPersonClone = 15;
  RenderKindRegistry kinds;
  kinds.add(k3D, &dz_test::MakeAddRenderer, 7);
  kinds.add(kOther3D, &dz_test::MakeAddRenderer, 7);
  kinds.add(kPersonClone, &dz_test::MakeAddRenderer);
  GXRenderManager manager(0, kinds);
  std::unique_ptr<GXKindRenderer> clone = dz_test::MakeAddRenderer(GXRenderKindArgs());
  manager.setDoubleGangerRenderer(clone.get());
  const size_t made = dz_test::MadeRenderers().size();
  TestModule first(k3D, 0, 1), second(kOther3D, 0, 1), person(kPersonClone, 0, 1);
  for (TestModule* module : {&first, &second, &person})
    EXPECT_NE(manager.createInstance(module, 0), nullptr);
  EXPECT_EQ(dz_test::MadeRenderers().size(), made + 1);
  EXPECT_EQ(manager.getRenderer(kOther3D), manager.getRenderer(k3D));
  EXPECT_EQ(manager.getRenderer(kPersonClone), clone.get());
  manager.clearInstances();
}

// The face-mesh list needs the face-mesh renderer; without one the call
// says so instead of reporting success.
TEST_F(RenderManagerTest, FaceMeshListWithoutItsRendererIsRefused) {
  GXRenderManager manager(0, kinds_);
  dz_test::LogCapture log;
  const int32_t triples[] = {0, 1, 2};
  EXPECT_EQ(manager.updateFaceMeshList(triples, 1), -4);
  EXPECT_NE(log.text().find("no 3d micro plastic renderer"), std::string::npos);
}

class FakeMasks : public GXMaskRenderLink {
 public:
  int UpdateSegmentMasks(const du_zadero_human_action_t*, int32_t, int32_t, int32_t) override {
    updated = result == 0;
    return result;
  }
  int UpdateMask(const du_zadero_human_action_t*, const du_zadero_human_action_t*, int32_t,
                 int32_t, int32_t, const GXExtraInfo*, const GXExtraInfo*) override {
    return result;
  }
  int UpdateMasksWithInstance(const du_zadero_human_action_t*, const du_zadero_human_action_t*,
                              GXRenderInstance*, int32_t, int32_t, int32_t) override {
    return result;
  }
  bool IsMaskUpdated() override { return updated; }
  void ClearMaskUpdated() override { updated = false; }
  GXFrameMasks currentMasks() override {
    GXFrameMasks masks;
    masks.kinds[kMaskFigure].id = figure;
    return masks;
  }
  int result = 0;
  bool updated = false;
  uint32_t figure = 42;
};

std::shared_ptr<FakeMasks>& Hub() {
  static std::shared_ptr<FakeMasks> hub;
  return hub;
}

TEST_F(RenderManagerTest, MasksGoToTheRenderersAfterEachGoodUpdate) {
  // Without a mask renderer: no masks, nothing handed out.
  {
    GXRenderManager manager(0, kinds_);
    EXPECT_EQ(manager.updateSegmentMasks(nullptr, kSize, kSize, 0), 0);
    EXPECT_FALSE(manager.isMaskUpdated());
  }
  Hub() = std::make_shared<FakeMasks>();
  SetMaskRenderMaker([]() -> std::shared_ptr<GXMaskRenderLink> { return Hub(); });
  // The filter is outside the hand-out order, the head animation in it.
  RenderKindRegistry kinds;
  kinds.add(kFilter, &dz_test::MakeAddRenderer, -1, true);
  kinds.add(kHeadAnimation, &dz_test::MakeAddRenderer, -1, true);
  kinds.add(kSticker2D, &dz_test::MakeAddRenderer);
  kinds.add(kMakeup, &dz_test::MakeAddRenderer);
  GXRenderManager manager(0, kinds);
  auto* early = dynamic_cast<dz_test::AddRenderer*>(manager.getRenderer(kFilter));
  auto* ordered = dynamic_cast<dz_test::AddRenderer*>(manager.getRenderer(kHeadAnimation));
  ASSERT_TRUE(early && ordered);
  EXPECT_TRUE(early->figureMasks.empty());

  // Each of the three updates hands the masks out only when it succeeds,
  // once to every renderer.
  const std::vector<std::function<int(GXRenderManager&)>> updates = {
      [](GXRenderManager& m) { return m.updateSegmentMasks(nullptr, kSize, kSize, 0); },
      [](GXRenderManager& m) {
        return m.updateMasks(nullptr, nullptr, kSize, kSize, 0, nullptr, nullptr);
      },
      [](GXRenderManager& m) {
        return m.updateMasksWithInstance(nullptr, nullptr, nullptr, kSize, kSize, 0);
      }};
  std::vector<uint32_t> handedOut;
  for (size_t u = 0; u < updates.size(); ++u) {
    SCOPED_TRACE(u);
    Hub()->result = -3;
    EXPECT_EQ(updates[u](manager), -3);
    EXPECT_EQ(early->figureMasks, handedOut);
    EXPECT_EQ(ordered->figureMasks, handedOut);
    Hub()->result = 0;
    EXPECT_EQ(updates[u](manager), 0);
    handedOut.push_back(42);
    EXPECT_EQ(early->figureMasks, handedOut);
    EXPECT_EQ(ordered->figureMasks, handedOut);
  }

  // Made later while the masks are current: it gets them at once; made
  // after they went stale: not.
  Hub()->updated = true;
  TestModule sticker(kSticker2D, 0, 1);
  manager.createInstance(&sticker, 0);
  EXPECT_EQ(dz_test::MadeRenderers().back()->figureMasks, std::vector<uint32_t>{42});
  manager.clearMaskUpdated();
  EXPECT_FALSE(manager.isMaskUpdated());
  TestModule makeup(kMakeup, 0, 1);
  manager.createInstance(&makeup, 0);
  EXPECT_TRUE(dz_test::MadeRenderers().back()->figureMasks.empty());
  manager.clearInstances();
  SetMaskRenderMaker(nullptr);
  Hub().reset();
}

}  // namespace
