// Beauty overlap resolution as frame scripts: the application's settings and
// packages' beauty items are stamped frame by frame as the effect handle
// stamps them, the marks are applied before the beautify stage and the
// resolution runs after the engine updates.
// Through a handle, the collection from its engines: the makeup engine's items
// against package items, and items whose package has no stamp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/beauty_types.h"
#include "effect/handle/effect_overlap.h"
#include "effect/module/module_types.h"
#include "effect/render/render_kinds.h"
#include "effect/sticker/sticker_manager.h"
#include "effect_handle_kit.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "log_capture.h"
#include "module_test_kit.h"
#include "render_kit.h"

namespace {

using namespace dovoradad::ar::effect;

constexpr int kWhiten = 101;
constexpr int kSmooth = 103;

// One handle's worth of overlap state driven by a script.
class OverlapScript {
 public:
  OverlapScript() {
    for (int i = 0; i < 3; ++i) {
      modules_.emplace_back(new dz_test::StandInModule(engine_.getPackageManager(), 2, 1.0f, 0,
                                                       "m" + std::to_string(i)));
      modules_.back()->setPackageName("package" + std::to_string(i + 1));
    }
  }
  void setApp(int type, float strength) {
    GXBeautySetting& s = settings_[type];
    s.frame = frame_;
    s.strength = strength;
    s.serial = ++serial_;
  }
  // A package (stamped now) with one item of the type and strength; its item
  // frame is the frame on which it is first listed (now).
  void addPackage(int packageId, int type, float strength) {
    packageStamps_[packageId] = {frame_, ++serial_};
    GXModuleInfoRecord item;
    item.packageId = packageId;
    item.moduleId = 100 + packageId;
    item.strength = strength;
    item.publicType = type;
    item.firstFrame = static_cast<int32_t>(frame_);
    item.module = modules_[static_cast<size_t>(packageId - 1)].get();
    items_.push_back(item);
  }
  void removePackage(int packageId) {
    for (auto it = items_.begin(); it != items_.end();)
      it = it->packageId == packageId ? items_.erase(it) : it + 1;
  }

  // One frame: marks, the types the beautify stage applies, resolution.
  std::set<int> frame() {
    ApplyOverlapMarks(registry, settings_, [this](int32_t id) {
      for (const auto& item : items_)
        if (item.moduleId == id) return true;
      return false;
    });
    std::set<int> applied;
    for (const auto& entry : settings_)
      if (!entry.second.overlapped && std::fabs(entry.second.strength) > 1.1920929e-7f)
        applied.insert(entry.first);
    GXOverlapSides sides;
    for (const auto& entry : settings_) {
      GXModuleInfoRecord h;
      h.packageId = h.moduleId = 0;
      h.publicType = entry.first;
      h.firstFrame = static_cast<int32_t>(entry.second.frame);
      h.reserved[0] = h.firstFrame;
      h.reserved[1] = entry.second.serial;
      sides.handle[GetBeautyGroup(entry.first)].push_back(h);
    }
    for (GXModuleInfoRecord item : items_) {
      item.reserved[0] = static_cast<int32_t>(packageStamps_[item.packageId].first);
      item.reserved[1] = packageStamps_[item.packageId].second;
      sides.packages[GetBeautyGroup(item.publicType)].push_back(item);
    }
    for (auto& entry : settings_) entry.second.overlapped = false;
    outcome = GXOverlapOutcome();
    ResolveOverlapGroups(sides, registry, outcome);
    ++frame_;
    return applied;
  }
  // Package ids of the group's suppressed package items.
  std::set<int> suppressed(int group) const {
    std::set<int> ids;
    for (const auto& item : outcome.losers[group]) ids.insert(item.packageId);
    return ids;
  }

  GXBeautyOverlapRegistry registry;
  GXOverlapOutcome outcome;

 private:
  GXStickerManager engine_;
  std::vector<std::unique_ptr<dz_test::StandInModule>> modules_;
  std::map<int, GXBeautySetting> settings_;
  std::map<int, std::pair<uint32_t, int32_t>> packageStamps_;
  std::vector<GXModuleInfoRecord> items_;
  uint32_t frame_ = 0;
  int32_t serial_ = 0;
};

class OverlapTest : public dz_test::GLTest {};

// The handle's own collection: mask-fill modules (the makeup type 401) in
// the makeup engine and in the package engine, whose render instances add a
// known amount, so the frame's bytes show which side was suppressed.
class HandleOverlapTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    saved_ = RenderKinds().find(kMaskFillType) ? *RenderKinds().find(kMaskFillType)
                                               : RenderKindRow();
    RenderKinds().replace(kMaskFillType, &dz_test::MakeAddRenderer);
    dz_test::ScriptedKind fill;
    // Listed modules draw: each update makes the instance a suppression removed.
    fill.onUpdate = [](GXInsideBaseModule& module) {
      module.getPackageManager()->ensureRenderInstance(&module, 0);
    };
    kinds_.reset(new dz_test::ScopedScriptedKinds({{kMaskFillType, fill}}));
    doubles_.reset(new dz_test::ScopedEngineDoubles());
    ASSERT_EQ(du_zadero_effect_create_handle(0, &handle_), 0);
    in_ = dz_test::Pattern(kSide, kSide, 21);
    for (size_t i = 3; i < in_.size(); i += 4) in_[i] = 255;
  }
  void TearDown() override {
    if (handle_) {
      EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
    }
    doubles_.reset();
    kinds_.reset();
    RenderKinds().replace(kMaskFillType, saved_.make, saved_.rendererSlot,
                          saved_.madeWithManager);
    GLTest::TearDown();
  }
  GXEffectManager& manager() { return *static_cast<GXEffectManager*>(handle_); }
  // A package of one mask-fill part.
  static std::string FillPackage(const std::string& name) {
    return dz_test::ZipOf(
        {{name + "/" + name + ".json", R"({"version":"3.0","maskFillParts":{"fill":{}}})"}});
  }
  // The engine's modules draw `add` each.
  static void DrawsOf(GXStickerManager* engine, int add) {
    for (GXInsideBaseModule* module : engine->getPackageManager()->getAllModules())
      dz_test::Steps()[module->getModuleId()].add = add;
  }
  // One frame; the amount it added to the picture (-1: not one amount).
  int frame(std::string* log) {
    std::vector<uint8_t> out(in_.size());
    gx_image_t src{in_.data(), GX_PIX_FMT_RGBA8888, kSide, kSide, kSide * 4, 0.0};
    gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, kSide, kSide, kSide * 4, 0.0};
    gx_effect_render_in_param_t input{};
    input.p_image = &src;
    gx_effect_render_out_param_t output{};
    output.p_image = &dst;
    int result = -1;
    *log = dz_test::CapturedLog(
        [&] { result = du_zadero_effect_render(handle_, &input, &output); });
    EXPECT_EQ(result, 0);
    // Pixels far from saturation tell the amount (the pattern's bytes vary).
    for (int add : {0, 3, 5, 8}) {
      bool all = true;
      for (size_t i = 0; i < out.size() && all; ++i)
        if (i % 4 != 3 && in_[i] + add <= 254)
          all = std::abs(static_cast<int>(out[i]) - (in_[i] + add)) <= 1;
      if (all) return add;
    }
    return -1;
  }
  int overlappedCount() {
    int count = -1;
    EXPECT_EQ(du_zadero_effect_get_overlapped_beauty_count(handle_, &count), 0);
    return count;
  }

  static constexpr int kSide = 32;
  std::unique_ptr<dz_test::ScopedScriptedKinds> kinds_;
  std::unique_ptr<dz_test::ScopedEngineDoubles> doubles_;
  RenderKindRow saved_;
  du_zadero_effect_handle_t handle_ = nullptr;
  std::vector<uint8_t> in_;
};

TEST_F(OverlapTest, ANewerPackageOverridesThenANewerSettingWinsBack) {
  OverlapScript s;
  s.setApp(kWhiten, 0.5f);
  EXPECT_EQ(s.frame(), std::set<int>{kWhiten});  // frame 0
  s.frame();                                      // frame 1
  s.addPackage(1, kWhiten, 0.8f);                 // frame 2
  // The frame that registers the module suppresses it; the setting still applies.
  EXPECT_EQ(s.frame(), std::set<int>{kWhiten});
  EXPECT_EQ(s.suppressed(1), std::set<int>{1});
  // From the next frame the application's whitening is overlapped and skipped.
  EXPECT_EQ(s.frame(), std::set<int>{});
  EXPECT_TRUE(s.suppressed(1).empty());
  ASSERT_EQ(s.outcome.records.size(), 1u);
  EXPECT_EQ(s.outcome.records[0].type, kWhiten);
  EXPECT_FLOAT_EQ(s.outcome.records[0].strength, 0.8f);
  EXPECT_STREQ(s.outcome.records[0].package_name, "package1");
  ASSERT_EQ(s.outcome.overridden[1].size(), 1u);
  // The application sets whitening again: it applies and the module loses.
  s.setApp(kWhiten, 0.6f);  // frame 4
  EXPECT_EQ(s.frame(), std::set<int>{kWhiten});
  EXPECT_EQ(s.suppressed(1), std::set<int>{1});
  EXPECT_TRUE(s.outcome.records.empty());
  EXPECT_EQ(s.frame(), std::set<int>{kWhiten});
}

// The same in every group whose settings a package can override: a newer
// package's item overlaps the application's setting of its type from the
// frame after it is registered.
TEST_F(OverlapTest, EveryBeautyGroupLetsANewerPackageOverrideTheSetting) {
  for (int group = 1; group <= 4; ++group) {
    SCOPED_TRACE(group);
    ASSERT_FALSE(GetGroupTypes(group).empty());
    const int type = GetGroupTypes(group).front();
    OverlapScript s;
    s.setApp(type, 0.5f);
    EXPECT_EQ(s.frame(), std::set<int>{type});
    s.addPackage(1, type, 0.8f);
    EXPECT_EQ(s.frame(), std::set<int>{type});
    EXPECT_EQ(s.frame(), std::set<int>{});
  }
}

TEST_F(OverlapTest, SameFrameSettingsGoBySequence) {
  {
    OverlapScript s;  // the package comes after the setting on frame 0
    s.setApp(kSmooth, 0.5f);
    s.addPackage(1, kSmooth, 0.3f);
    s.frame();
    EXPECT_EQ(s.frame(), std::set<int>{});
    EXPECT_EQ(s.outcome.overridden[1].size(), 1u);
  }
  {
    OverlapScript s;  // the setting comes after the package on frame 0
    s.addPackage(1, kSmooth, 0.3f);
    s.setApp(kSmooth, 0.5f);
    s.frame();
    EXPECT_EQ(s.frame(), std::set<int>{kSmooth});
    EXPECT_TRUE(s.outcome.overridden[1].empty());
    EXPECT_EQ(s.suppressed(1), std::set<int>{1});
  }
}

TEST_F(OverlapTest, TwoPackagesTheHigherIdWins) {
  OverlapScript s;
  s.addPackage(1, kWhiten, 0.2f);
  s.addPackage(2, kWhiten, 0.9f);
  s.frame();
  EXPECT_EQ(s.suppressed(1), std::set<int>{1});
  ASSERT_EQ(s.outcome.records.size(), 1u);
  EXPECT_FLOAT_EQ(s.outcome.records[0].strength, 0.9f);
  EXPECT_STREQ(s.outcome.records[0].package_name, "package2");
  // The winner's package removed: the other one applies.
  s.removePackage(2);
  s.frame();
  EXPECT_TRUE(s.suppressed(1).empty());
  ASSERT_EQ(s.outcome.records.size(), 1u);
  EXPECT_STREQ(s.outcome.records[0].package_name, "package1");
}

TEST_F(OverlapTest, ANewerPackageFilterOverridesTheHandlesFilter) {
  OverlapScript s;
  s.setApp(501, 1.0f);
  s.frame();
  s.addPackage(1, 501, 1.0f);
  s.frame();
  // The handle's filter item is overridden (its unit leaves the list) and
  // the filter group keeps no "new module" suppression.
  EXPECT_EQ(s.outcome.overridden[6].size(), 1u);
  EXPECT_TRUE(s.suppressed(6).empty());
}

TEST_F(OverlapTest, ModeOffResolvesNothingThroughTheHandle) {
  dz_test::ScopedEngineDoubles doubles;
  du_zadero_effect_handle_t handle = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &handle), 0);
  auto& manager = *static_cast<GXEffectManager*>(handle);
  EXPECT_EQ(manager.overlapRegistry().mode, 1);
  ASSERT_EQ(du_zadero_effect_set_param(handle, 5, 1.0f), 0);
  EXPECT_EQ(manager.overlapRegistry().mode, 0);
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(handle, kWhiten, 0.5f), 0);
  std::vector<uint8_t> pixels(16 * 16 * 4, 40), out(16 * 16 * 4);
  gx_image_t src{pixels.data(), GX_PIX_FMT_RGBA8888, 16, 16, 64, 0.0};
  gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, 16, 16, 64, 0.0};
  gx_effect_render_in_param_t input{};
  input.p_image = &src;
  gx_effect_render_out_param_t output{};
  output.p_image = &dst;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(du_zadero_effect_render(handle, &input, &output), 0);
  int count = -1;
  ASSERT_EQ(du_zadero_effect_get_overlapped_beauty_count(handle, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(manager.beautySettings().at(kWhiten).overlapped);
  EXPECT_EQ(du_zadero_effect_destroy_handle(handle), 0);
}

TEST_F(HandleOverlapTest, TheMakeupEngineLosesToANewerPackageAndWinsBack) {
  std::string log;
  const std::string makeup = FillPackage("applied");
  gx_effect_buffer_t makeupBuffer{makeup.data(), static_cast<int>(makeup.size())};
  ASSERT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 401, &makeupBuffer), 0);
  DrawsOf(manager().makeupManager(), 3);
  EXPECT_EQ(frame(&log), 3);  // frame 0: only the application's makeup
  EXPECT_EQ(overlappedCount(), 0);
  EXPECT_EQ(frame(&log), 3);

  const std::string sticker = FillPackage("packaged");
  gx_effect_buffer_t stickerBuffer{sticker.data(), static_cast<int>(sticker.size())};
  int id = -1;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &stickerBuffer, &id), 0);
  DrawsOf(manager().stickerManager(), 5);
  // The newer package's item overrides the makeup engine's, which is
  // suppressed there (no "new module" suppression for the makeup group).
  EXPECT_EQ(frame(&log), 5) << log;
  EXPECT_EQ(log.find("there is no"), std::string::npos) << log;
  ASSERT_EQ(overlappedCount(), 1);
  gx_effect_beauty_info_t record{};
  ASSERT_EQ(du_zadero_effect_get_overlapped_beauty(handle_, &record, 1), 0);
  EXPECT_EQ(record.type, 401);
  EXPECT_STREQ(record.package_name, "packaged");
  // Setting the overlap mode starts the list afresh; the next frame
  // resolves the same overlap again.
  ASSERT_EQ(du_zadero_effect_set_param(handle_, 5, 0.0f), 0);
  EXPECT_EQ(overlappedCount(), 0);
  EXPECT_EQ(frame(&log), 5);
  EXPECT_EQ(overlappedCount(), 1);

  // The application sets the makeup strength again: its side is newer, the
  // package's item is suppressed in the package engine.
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(handle_, 401, 0.7f), 0);
  EXPECT_EQ(frame(&log), 3);
  EXPECT_EQ(overlappedCount(), 0);
  EXPECT_EQ(frame(&log), 3);
}

TEST_F(HandleOverlapTest, ItemsWithoutAStampLogEveryFrameAndStillTakePart) {
  std::string log;
  // A package that reaches the makeup engine past the handle has no stamp.
  const std::string makeup = FillPackage("direct_makeup");
  int32_t makeupId = -1;
  ASSERT_EQ(manager().makeupManager()->addPackage(std::string(), makeup.data(),
                                                  static_cast<int64_t>(makeup.size()), &makeupId),
            0);
  DrawsOf(manager().makeupManager(), 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(frame(&log), 3);
    EXPECT_NE(log.find("there is no makeup info of type"), std::string::npos) << log;
  }
  manager().makeupManager()->removePackage(makeupId);

  const std::string sticker = FillPackage("direct");
  int32_t id = -1;
  ASSERT_EQ(manager().stickerManager()->addPackage(std::string(), sticker.data(),
                                                   static_cast<int64_t>(sticker.size()), &id),
            0);
  DrawsOf(manager().stickerManager(), 5);
  const std::string message = "there is no sticker info of pkg_id " + std::to_string(id);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(frame(&log), 5);
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_EQ(overlappedCount(), 1);  // in force, with nothing on the other side
  }
}

// A package item keeps package frame and sequence -1 without a stamp, so
// against a makeup setting made on the frame that first lists the item only
// the item frames count, and the setting is not newer. With a stamp the
// package frames agree and the later setting wins by its sequence.
TEST_F(HandleOverlapTest, AnUnstampedItemIsComparedByItemFrameOnly) {
  for (const bool stamped : {false, true}) {
    SCOPED_TRACE(stamped ? "stamped" : "unstamped");
    std::string log;
    const std::string sticker = FillPackage(stamped ? "stamped" : "unstamped");
    int32_t id = -1;
    if (stamped) {
      gx_effect_buffer_t buffer{sticker.data(), static_cast<int>(sticker.size())};
      ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
    } else {
      ASSERT_EQ(manager().stickerManager()->addPackage(
                    std::string(), sticker.data(), static_cast<int64_t>(sticker.size()), &id),
                0);
    }
    DrawsOf(manager().stickerManager(), 5);
    const std::string makeup = FillPackage("applied");
    gx_effect_buffer_t buffer{makeup.data(), static_cast<int>(makeup.size())};
    ASSERT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 401, &buffer), 0);
    DrawsOf(manager().makeupManager(), 3);
    EXPECT_EQ(frame(&log), stamped ? 3 : 5) << log;
    EXPECT_EQ(log.find("there is no sticker info") == std::string::npos, stamped) << log;
    EXPECT_EQ(overlappedCount(), stamped ? 0 : 1);
    EXPECT_EQ(frame(&log), stamped ? 3 : 5);
    // A fresh handle for the next case.
    ASSERT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
    handle_ = nullptr;
    ASSERT_EQ(du_zadero_effect_create_handle(0, &handle_), 0);
  }
}

}  // namespace
