// The cascade box tracker with scripted networks, and on the engine with
// random weights.
#include <gtest/gtest.h>

#include "August.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "package_writer.h"
#include "random_net.h"

namespace august_test {
namespace {

using detect_test::json;
using dz_test::MakeBlob;
using dz_test::ScriptedBlob;
using vizov::august::August;
using vizov::august::august_box;

constexpr int kSide = 8;

august_box Box(float l, float t, float r, float b) {
  august_box x;
  x.left = l;
  x.top = t;
  x.right = r;
  x.bottom = b;
  x.score = 1.f;
  return x;
}

// One part2 row: the coarse box equal to the cached box, the refined box
// from `refined` (fractions of the coarse box at scale 1), score 0.9, and
// the landmark fractions.
std::vector<float> Row(std::array<float, 4> refined, std::vector<float> marks) {
  std::vector<float> q = {2.5f, 2.5f, 7.5f, 7.5f, 0.f, 0.9f, refined[0], refined[1], refined[2], refined[3]};
  q.insert(q.end(), marks.begin(), marks.end());
  return q;
}

class AugustTest : public detect_test::ScriptedTest {
 protected:
  // A package with "parameters" (none when null) and the given networks.
  std::unique_ptr<August> Make(const json& parameters, const std::vector<std::string>& networks,
                               std::string* printed = nullptr) {
    std::vector<std::pair<std::string, std::string>> customs;
    if (!parameters.is_null()) customs.push_back({"parameters", parameters.dump()});
    package_ = std::make_unique<detect_test::Package>("M_August", customs, networks);
    auto august = std::make_unique<August>();
    testing::internal::CaptureStderr();
    const bool ok = august->Init(package_->get());
    const std::string err = testing::internal::GetCapturedStderr();
    if (printed != nullptr) *printed = err;
    return ok ? std::move(august) : nullptr;
  }
  void OldNetwork(int channels, std::vector<std::vector<ScriptedBlob>> runs) {
    dz_test::NetworkScript& s = Script("regressor");
    s.named = {MakeBlob("data_a", {1, channels, kSide, kSide})};
    s.runs = std::move(runs);
  }
  void CascadeNetworks(std::vector<std::vector<ScriptedBlob>> part1, std::vector<std::vector<ScriptedBlob>> part2) {
    dz_test::NetworkScript& p1 = Script("part1");
    p1.named = {MakeBlob("target", {1, 1, kSide, kSide}), MakeBlob("output", {1, 2, 1, 1})};
    p1.runs = std::move(part1);
    Script("part2").runs = std::move(part2);
  }
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(160 * 120, 200);
  cv_image_t grey_ = detect_test::ImageOver(pixels_, 160, 120, CV_PIX_FMT_GRAY8);
  std::unique_ptr<detect_test::Package> package_;
};

TEST_F(AugustTest, InitChoosesTheModeAndRefusesWhatCannotRun) {
  OldNetwork(1, {{MakeBlob("out", {1, 6, 1, 1})}});
  CascadeNetworks({{MakeBlob("output", {1, 2, 1, 1})}}, {{MakeBlob("output", {1, 52, 1, 1})}});
  struct Case {
    json parameters;
    std::vector<std::string> networks;
    bool ok;
    bool cascade;
    int landmarks;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {json(), {"regressor"}, true, false, 0, "load parametres failed "},
      {json{{"landmarks_num", 0}}, {"regressor"}, true, false, 0, ""},
      {json::object(), {"part1", "part2"}, true, true, 21, ""},
      {json{{"landmarks_num", -1}}, {"part1", "part2"}, false, false, 0, "landmarks_num"},
      // The cascade's box scale: 0, below 0 and past the float range.
      {json{{"cascade_roi_scale", 0}}, {"part1", "part2"}, false, false, 0, "cascade_roi_scale"},
      {json{{"cascade_roi_scale", -1}}, {"part1", "part2"}, false, false, 0, "cascade_roi_scale"},
      {json{{"cascade_roi_scale", 1e39}}, {"part1", "part2"}, false, false, 0, "cascade_roi_scale"},
      {json::object(), {"part1"}, false, false, 0, "August: Load new_net2 failed\n"},
      {json(), {}, false, false, 0, "August : Load old_net failed \n"},
  };
  for (const Case& c : cases) {
    std::string printed;
    auto august = Make(c.parameters, c.networks, &printed);
    EXPECT_EQ(static_cast<bool>(august), c.ok) << c.parameters.dump();
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    if (!august) continue;
    EXPECT_EQ(august->cascade(), c.cascade);
    EXPECT_EQ(august->landmarks_num(), c.landmarks);
    EXPECT_FLOAT_EQ(august->GetScoreThreshold(), 0.1f);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(august->Init(package_->get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "already inited\n");
  }
  // A network input of no pixels.
  Script("regressor").named = {MakeBlob("data_a", {1, 1, 0, kSide})};
  EXPECT_FALSE(Make(json(), {"regressor"}));
}

TEST_F(AugustTest, OldModeBoxesAtAndLeavingTheEdge) {
  // q in tenths of the search region: 0 and 10 are its edges.
  OldNetwork(1, {{[] {
                   ScriptedBlob b = MakeBlob("out", {2, 6, 1, 1});
                   b.values = {0, 0, 10, 10, 0, 0.8f, 0, 0, 10, 10, 0, 0.6f};
                   return b;
                 }()}});
  auto august = Make(json(), {"regressor"});
  ASSERT_TRUE(august);
  august->set_box_cache({Box(0, 10, 40, 50), Box(140, 100, 180, 140)}, false);
  ASSERT_TRUE(august->update_image_cache(&grey_));
  std::vector<std::vector<float>> marks;
  const std::vector<august_box> out = august->Track(&grey_, &marks);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(marks.empty());
  EXPECT_EQ(out[0].left, 0.f);  // cx - w is -20: clamped
  EXPECT_EQ(out[0].top, 0.f);
  EXPECT_EQ(out[0].right, 60.f);
  EXPECT_EQ(out[0].bottom, 70.f);
  EXPECT_FLOAT_EQ(out[0].score, 0.8f);
  EXPECT_EQ(out[0].label, 0);
  EXPECT_EQ(out[0].reserved, -1);
  EXPECT_EQ(out[1].right, 160.f);  // clamped to the frame
  EXPECT_EQ(out[1].bottom, 120.f);
  // The first box's 80 x 80 window starts 20 columns and 10 rows outside
  // the frame: a zero band left and top of the crop (0 - 117), frame pixels
  // elsewhere (200 - 117).
  const auto& inputs = Script("regressor").inputs.at(0);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].shape, (std::array<int, 4>{2, 1, kSide, kSide}));
  EXPECT_EQ(inputs[0].FloatAt(3 * kSide + 1), -117.f);
  EXPECT_EQ(inputs[0].FloatAt(3 * kSide + 3), 83.f);
  EXPECT_EQ(inputs[1].FloatAt(0 * kSide + 4), -117.f);
  EXPECT_EQ(inputs[1].FloatAt(2 * kSide + 4), 83.f);
}

TEST_F(AugustTest, FramesTheCacheCannotServeGiveScoreZero) {
  OldNetwork(3, {{MakeBlob("out", {1, 6, 1, 1}, 5.f)}});
  auto august = Make(json(), {"regressor"});
  ASSERT_TRUE(august);
  august->set_box_cache({Box(20, 20, 60, 60)}, false);
  std::vector<std::vector<float>> marks;
  EXPECT_EQ(august->Track(&grey_, &marks).at(0).score, 0.f);  // no image cache yet
  ASSERT_TRUE(august->update_image_cache(&grey_));
  std::vector<uint8_t> small(80 * 60, 1);
  const cv_image_t other = detect_test::ImageOver(small, 80, 60, CV_PIX_FMT_GRAY8);
  std::vector<uint8_t> nv12(160 * 180);
  const cv_image_t yuv = detect_test::ImageOver(nv12, 160, 120, CV_PIX_FMT_NV12);
  for (const cv_image_t* frame : {&other, &yuv}) {
    const auto out = august->Track(frame, &marks);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].score, 0.f);
    EXPECT_EQ(out[0].left, 20.f);
  }
  EXPECT_FALSE(august->update_image_cache(&yuv));
  std::vector<uint8_t> bgr(160 * 120 * 3, 50);
  const cv_image_t colour = detect_test::ImageOver(bgr, 160, 120, CV_PIX_FMT_BGR888);
  EXPECT_FALSE(august->update_image_cache(&colour));  // the cache is grey
  EXPECT_TRUE(Script("regressor").inputs.empty());
  // A grey frame into a 3-channel network: planes minus the channel means.
  const auto out = august->Track(&grey_, &marks);
  EXPECT_FLOAT_EQ(out.at(0).score, 5.f);
  const auto& in = Script("regressor").inputs.at(0).at(1);
  EXPECT_EQ(in.FloatAt(0), 200.f - 104);
  EXPECT_EQ(in.FloatAt(kSide * kSide), 200.f - 117);
  EXPECT_EQ(in.FloatAt(2 * kSide * kSide), 200.f - 123);
  august->Reset();
  EXPECT_EQ(august->get_box_cache_size(), 0u);
}

TEST_F(AugustTest, ColourPasteAtAnOddColumnKeepsTheChannels) {
  // A 42 x 42 box at the corner: its 84 x 84 window is pasted at column and
  // row 21. Each plane of the middle input pixel holds its own channel.
  OldNetwork(3, {{MakeBlob("out", {1, 6, 1, 1}, 5.f)}});
  auto august = Make(json(), {"regressor"});
  ASSERT_TRUE(august);
  std::vector<uint8_t> bgr(160 * 120 * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(10 * (i % 3 + 1));
  const cv_image_t colour = detect_test::ImageOver(bgr, 160, 120, CV_PIX_FMT_BGR888);
  ASSERT_TRUE(august->update_image_cache(&colour));
  august->set_box_cache({Box(0, 0, 42, 42)}, false);
  std::vector<std::vector<float>> marks;
  ASSERT_EQ(august->Track(&colour, &marks).size(), 1u);
  const auto& in = Script("regressor").inputs.at(0).at(0);
  const int middle = 4 * kSide + 4;
  EXPECT_EQ(in.FloatAt(middle), 10.f - 104);
  EXPECT_EQ(in.FloatAt(kSide * kSide + middle), 20.f - 117);
  EXPECT_EQ(in.FloatAt(2 * kSide * kSide + middle), 30.f - 123);
  EXPECT_EQ(in.FloatAt(0), -104.f);  // the zero band left and top
}

TEST_F(AugustTest, CascadeKeepsTemplatesAtHalfOverlapAndRunsPart1ForNewBoxesOnly) {
  // Box (8, 8, 24, 24) is 17 x 17 pixels inclusive. A refined right edge of
  // 15.5 overlaps it by exactly one half: kept. 15.328 is 0.49: replaced.
  ScriptedBlob first = MakeBlob("output", {2, 14, 1, 1});
  first.values = Row({0, 0, 0.46875f, 1}, {0.5f, 0.5f, 0, 1});
  const std::vector<float> second = Row({0, 0, 0.458f, 1}, {0, 0, 1, 1});
  first.values.insert(first.values.begin() + 14, second.begin(), second.end());
  first.values.resize(28);
  ScriptedBlob features = MakeBlob("output", {2, 2, 1, 1});
  features.values = {1, 2, 3, 4};
  ScriptedBlob renewed = MakeBlob("output", {1, 2, 1, 1});
  renewed.values = {7, 8};
  CascadeNetworks({{features}, {renewed}}, {{first}});
  auto august = Make(json{{"landmarks_num", 2}, {"cascade_roi_scale", 1.0}, {"score_threshold", 0.3}},
                     {"part1", "part2"});
  ASSERT_TRUE(august);
  EXPECT_FLOAT_EQ(august->GetScoreThreshold(), 0.3f);
  august->set_box_cache({Box(8, 8, 24, 24), Box(8, 40, 24, 56)}, true);
  ASSERT_TRUE(august->update_image_cache(&grey_));
  std::vector<std::vector<float>> marks;
  std::vector<august_box> out = august->Track(&grey_, &marks);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].right, 15.5f);
  EXPECT_FLOAT_EQ(out[0].score, 0.9f);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], (std::vector<float>{16, 16, 8, 24}));
  EXPECT_EQ(august->box_flag(0), 1);  // IoU 0.5: kept, tracked
  EXPECT_EQ(august->box_flag(1), 0);  // IoU 0.49: the prediction, new again
  // Without force the cascade keeps what Track left.
  august->set_box_cache({Box(0, 0, 1, 1)}, false);
  EXPECT_EQ(august->get_box_cache_size(), 2u);

  out = august->Track(&grey_, &marks);
  const auto& part1 = Script("part1").inputs;
  ASSERT_EQ(part1.size(), 2u);
  EXPECT_EQ(part1[0].at(0).shape[0], 2);  // both boxes new
  // The cascade's grey offset is 115 (the old mode's 117): the middle of
  // the first crop, a frame pixel of 200.
  EXPECT_EQ(part1[0].at(0).FloatAt(4 * kSide + 4), 200.f - 115);
  EXPECT_EQ(part1[1].at(0).shape[0], 1);  // only the replaced one
  const auto& part2 = Script("part2").inputs.at(1);
  ASSERT_EQ(part2.size(), 3u);
  EXPECT_EQ(part2[0].FloatAt(0), 1.f);  // box 0's cached features
  EXPECT_EQ(part2[0].FloatAt(2), 7.f);  // box 1's new features
  EXPECT_EQ(part2[2].FloatAt(1), 1.f);  // its index
  august->set_box_cache({Box(0, 0, 10, 10)}, true);
  EXPECT_EQ(august->box_flag(0), 0);

  // A part2 output shorter than 10 + 2 landmarks per box: score 0.
  Script("part2").runs = {{MakeBlob("output", {1, 12, 1, 1}, 3.f)}};
  out = august->Track(&grey_, &marks);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].score, 0.f);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].size(), 4u);
}

TEST_F(AugustTest, CascadeStretchesDarkCropsAndKeepsRefinedBoxesInTheFrame) {
  // Left half 60, right half 80: the middle of the crop averages 70, under
  // 90, so the template is histogram-equalised to (nearly) the full range.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) pixels_[static_cast<size_t>(y) * 160 + x] = x < 80 ? 60 : 80;
  ScriptedBlob features = MakeBlob("output", {1, 2, 1, 1});
  features.values = {1, 2};
  ScriptedBlob rows = MakeBlob("output", {1, 12, 1, 1});
  rows.values = Row({-3, -2, 20, 20}, {0.5f, 0.5f});
  CascadeNetworks({{features}}, {{rows}});
  auto august = Make(json{{"landmarks_num", 1}, {"cascade_roi_scale", 1.0}}, {"part1", "part2"});
  ASSERT_TRUE(august);
  august->set_box_cache({Box(60, 40, 100, 80)}, true);
  ASSERT_TRUE(august->update_image_cache(&grey_));
  std::vector<std::vector<float>> marks;
  const std::vector<august_box> out = august->Track(&grey_, &marks);
  ASSERT_EQ(out.size(), 1u);
  // The refined box reaches past every edge: 40 + 40 * -2 above the frame,
  // 60 + 40 * -3 left of it, far beyond the right and bottom.
  EXPECT_EQ(out[0].left, 0.f);
  EXPECT_EQ(out[0].top, 0.f);
  EXPECT_EQ(out[0].right, 160.f);
  EXPECT_EQ(out[0].bottom, 120.f);
  const auto& in = Script("part1").inputs.at(0).at(0);
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i < kSide * kSide; ++i) {
    low = std::min(low, in.FloatAt(static_cast<size_t>(i)));
    high = std::max(high, in.FloatAt(static_cast<size_t>(i)));
  }
  EXPECT_GE(high - low, 120.f);  // 20 grey levels apart before equalisation
}

// The old-mode network (both crops concatenated) and the cascade networks
// with random weights.
TEST(AugustOnEngine, RandomWeightNetworks) {
  auto concat = [](detect_test::Net& net, const char* second, std::initializer_list<int> shape,
                   std::vector<std::string> bottoms, const char* top) {
    net.structure.add_input(second);
    auto* s = net.structure.add_input_shape();
    for (int d : shape) s->add_dim(d);
    auto* l = net.structure.add_layer();
    l->set_name(top);
    l->set_type("Concat");
    for (const auto& b : bottoms) l->add_bottom(b);
    l->add_top(top);
  };
  std::vector<uint8_t> photo = detect_test::PhotoBgr(160, 120);
  const cv_image_t frame = detect_test::ImageOver(photo, 160, 120, CV_PIX_FMT_BGR888);
  const std::vector<august_box> boxes = {Box(40, 20, 100, 80), Box(0, 60, 50, 120)};

  detect_test::Net old("data_a", {2, 3, 16, 16});
  concat(old, "data_b", {2, 3, 16, 16}, {"data_a", "data_b"}, "both");
  old.Conv("out", "both", 6, 6, 16, 1, 0);
  face_test::EnginePackage old_package("M_August_old", json(), {{"regressor", &old}});
  ASSERT_EQ(old_package.loaded(), 0);
  August old_mode;
  ASSERT_TRUE(old_mode.Init(old_package.get()));
  old_mode.set_box_cache(boxes, true);
  ASSERT_TRUE(old_mode.update_image_cache(&frame));
  std::vector<std::vector<float>> marks;
  const auto predicted = old_mode.Track(&frame, &marks);
  ASSERT_EQ(predicted.size(), 2u);
  for (const auto& b : predicted) {
    EXPECT_GE(b.left, 0.f);
    EXPECT_LE(b.right, 160.f);
  }

  detect_test::Net part1("target", {2, 1, 16, 16});
  part1.Conv("output", "target", 1, 4, 16, 1, 0);
  detect_test::Net part2("features", {2, 4, 1, 1});
  concat(part2, "crops", {2, 1, 16, 16}, {}, "unused");
  part2.structure.mutable_layer()->RemoveLast();
  part2.structure.add_input("index");
  auto* s = part2.structure.add_input_shape();
  for (int d : {2, 1, 1, 1}) s->add_dim(d);
  part2.Conv("crop_features", "crops", 1, 4, 16, 1, 0);
  auto* l = part2.structure.add_layer();
  l->set_name("all");
  l->set_type("Concat");
  for (const char* b : {"features", "crop_features", "index"}) l->add_bottom(b);
  l->add_top("all");
  part2.Conv("output", "all", 9, 14, 1, 1, 0);
  face_test::EnginePackage cascade_package("M_August_cascade", json{{"landmarks_num", 2}},
                                           {{"part1", &part1}, {"part2", &part2}}, "parameters");
  ASSERT_EQ(cascade_package.loaded(), 0);
  August cascade;
  ASSERT_TRUE(cascade.Init(cascade_package.get()));
  std::vector<uint8_t> grey(160 * 120);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i % 97);
  const cv_image_t g = detect_test::ImageOver(grey, 160, 120, CV_PIX_FMT_GRAY8);
  cascade.set_box_cache(boxes, true);
  ASSERT_TRUE(cascade.update_image_cache(&g));
  for (int frame_index = 0; frame_index < 2; ++frame_index) {
    const auto out = cascade.Track(&g, &marks);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].size(), 4u);
  }
}

}  // namespace
}  // namespace august_test
