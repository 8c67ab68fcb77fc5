// The sticker engine's hotlink records after a frame, and its package
// operations and store decoders running beside its frames (run once under
// ThreadSanitizer as well).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "effect/module/module_kinds.h"
#include "effect/sticker/sticker_manager.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace dovoradad::ar::effect;
using dovoradad::ZipManager;

// A module reporting the hotlink records of its part: "links" is a list of
// {"name", "corners": [x0, y0, ... x3, y3]} in [-1, 1].
class HotlinkModule : public GXInsideBaseModule {
 public:
  explicit HotlinkModule(const GXModuleArgs& args)
      : GXInsideBaseModule(args.zipManager, args.packageManager) {}
  int moduleType() override { return 5; }
  int parseJson(const Json& part, const std::string&) override {
    for (const Json& link : part.value("links", Json::array())) {
      gx_sticker_hotlink_info_t info{};
      const std::string name = link.value("name", "");
      std::strncpy(info.name, name.c_str(), sizeof(info.name) - 1);
      for (int k = 0; k < 8; ++k) info.corners[k] = link["corners"][k].get<float>();
      links_.push_back(info);
    }
    return 0;
  }
  void setStrength(float) override {}
  float getStrength() override { return 1.0f; }
  std::vector<gx_sticker_hotlink_info_t> getHotlinkInfo() override { return links_; }

 private:
  std::vector<gx_sticker_hotlink_info_t> links_;
};

GXInsideBaseModule* MakeHotlink(const GXModuleArgs& args) { return new HotlinkModule(args); }

class StickerLinksTest : public dz_test::GLTest {
 protected:
  // An odd-sized frame: the half sizes are truncated.
  static constexpr int kW = 15, kH = 9;
  void SetUp() override {
    GLTest::SetUp();
    const std::vector<uint8_t> pixels = dz_test::Pattern(kW, kH, 3);
    in_ = dz_test::RawTexture(kW, kH, pixels.data());
    out_ = dz_test::RawTexture(kW, kH, pixels.data());
  }
  void TearDown() override {
    glDeleteTextures(1, &in_);
    glDeleteTextures(1, &out_);
    GLTest::TearDown();
  }
  int frame(GXStickerManager& manager) {
    du_zadero_human_action_t none{};
    return manager.processFrame(in_, kW, kH, 0, 0, false, &none, nullptr, out_, nullptr, nullptr);
  }
  GLuint in_ = 0, out_ = 0;
};

TEST_F(StickerLinksTest, HotlinksAreEveryModulesRecordsInPixels) {
  const ModuleConstructor saved = ModuleKinds().find(5);
  ModuleKinds().replace(5, &MakeHotlink);
  GXStickerManager manager;
  // Two modules, in module id order; corners at the ends, the middle, past
  // the range and in between.
  const std::string zip = dz_test::ZipOf(
      {{"links/links.json",
        R"({"version":"3.0","faceMorph":{"makeups":[)"
        R"({"links":[{"name":"a","corners":[-1,-1, 1,1, 2,-3, 0,0]}]},)"
        R"({"links":[{"name":"b","corners":[0.5,0.5, -0.5,-0.25, 1,-1, -1,1]},)"
        R"(          {"name":"c","corners":[0,0, 0,0, 0,0, 0,0]}]}]}})"}});
  int32_t id = -1;
  ASSERT_EQ(manager.addPackage("", zip.data(), static_cast<int64_t>(zip.size()), &id), 0);
  EXPECT_TRUE(manager.getHotlinks().empty());  // filled by a frame
  for (int pass = 0; pass < 2; ++pass) {  // replaced, not appended, each frame
    ASSERT_EQ(frame(manager), 0);
    const std::vector<gx_sticker_hotlink_info_t>& links = manager.getHotlinks();
    ASSERT_EQ(links.size(), 3u);
    // x = clamp((x + 1) * 7, 0, 15), y = clamp((y + 1) * 4, 0, 9).
    const struct {
      const char* name;
      float corners[8];
    } expected[] = {{"a", {0, 0, 14, 8, 15, 0, 7, 4}},
                    {"b", {10.5f, 6, 3.5f, 3, 14, 0, 0, 8}},
                    {"c", {7, 4, 7, 4, 7, 4, 7, 4}}};
    for (size_t i = 0; i < links.size(); ++i) {
      EXPECT_STREQ(links[i].name, expected[i].name);
      for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(links[i].corners[k], expected[i].corners[k]) << i << " " << k;
    }
  }
  manager.removePackage(id);
  ASSERT_EQ(frame(manager), 0);
  EXPECT_TRUE(manager.getHotlinks().empty());
  ModuleKinds().replace(5, saved);
}

TEST_F(StickerLinksTest, PackagesAndDecodersRunBesideTheFrames) {
  // One package stays while a second comes and goes; the store's workers
  // decode both packages' images while another thread reads files of the
  // staying package's archive and the frames go on here. Every side runs a
  // fixed number of rounds; the waits are on the decoders' work.
  constexpr int kCycles = 12, kReads = 24;
  GXStickerManager manager;
  ZipManager* store = manager.getZipManager();
  auto package = [](const std::string& name) {
    dz_test::Members members = {{name + "/" + name + ".json", R"({"version":"3.0"})"}};
    for (int i = 0; i < 6; ++i)
      members.push_back({name + "/img/f_00" + std::to_string(i) + ".png", dz_test::PatternPng(24, 16 + i)});
    return dz_test::ZipOf(members);
  };
  const std::string base = package("base"), extra = package("extra");
  int32_t baseId = -1;
  ASSERT_EQ(manager.addPackage("", base.data(), static_cast<int64_t>(base.size()), &baseId), 0);
  std::atomic<int> decoded{0}, read{0}, finished{0};
  std::thread packages([&] {
    for (int round = 0; round < kCycles; ++round) {
      int32_t id = -1;
      if (manager.addPackage("", extra.data(), static_cast<int64_t>(extra.size()), &id) != 0) continue;
      for (int i = 0; i < 6; ++i) store->RequestImage("extra/img/f_00" + std::to_string(i) + ".png", i % 2 == 0);
      // The request queue is first in, first out: the image comes after
      // the reader's requests made before it, however many those are.
      const std::string path = "extra/img/f_003.png";
      dovoradad::ar::GXImagePtr image;
      bool got = false;
      while (!(got = store->WaitForImage(path, image, 1, -1.0f)) &&
             !store->HasFailedRequest(path)) {
      }
      if (got && image) ++decoded;
      manager.removePackage(id);
    }
    ++finished;
  });
  std::thread reader([&] {
    for (int round = 0; round < kReads; ++round) {
      for (int i = 0; i < 6; ++i) store->RequestImage("base/img/f_00" + std::to_string(i) + ".png", false);
      ZipManager::BufferPtr bytes;
      if (store->ExtractFile("base/img/f_005.png", bytes, false) && bytes) ++read;
      store->ReleaseImage("base/img/f_001.png", true);
    }
    ++finished;
  });
  int frames = 0;
  while (finished.load() < 2) {
    ASSERT_EQ(frame(manager), 0);
    ++frames;
  }
  packages.join();
  reader.join();
  EXPECT_EQ(decoded.load(), kCycles);
  EXPECT_GT(read.load(), 0);
  EXPECT_GT(frames, 0);
  EXPECT_TRUE(manager.hasPackage(baseId));
  EXPECT_EQ(manager.getPackageManager()->getAllModules().size(), 0u);
}

}  // namespace
