#include <gtest/gtest.h>

#include "cv_common_hand.h"
#include "direct_tracker.h"
#include "fingertip_multipoint_tracker.h"
#include "hand_test_kit.h"

namespace hand_test {
namespace {

using Windows = std::vector<std::array<float, 4>>;

TEST(DirectTrackerWindows, LayoutFollowsTheLongerSide) {
  const Windows land = vizov::DirectTracker::SearchWindows(640, 480);
  const Windows port = vizov::DirectTracker::SearchWindows(480, 640);
  ASSERT_EQ(land.size(), 21u);
  EXPECT_EQ(land[0], (std::array<float, 4>{80, 80, 400, 400}));
  EXPECT_EQ(land[1], (std::array<float, 4>{240, 80, 560, 400}));
  EXPECT_EQ(port[0], (std::array<float, 4>{80, 80, 400, 400}));
  EXPECT_EQ(port[1], (std::array<float, 4>{80, 240, 400, 560}));
  // Window 13: centre (0.5 L, 0.25 S), side 0.15 S.
  EXPECT_FLOAT_EQ(land[13][0], static_cast<float>(320 - 36));
  EXPECT_FLOAT_EQ(land[13][1], static_cast<float>(120 - 36));
}

// Fingertip outputs: box and tip in patch cells, scores, class values.
std::vector<dz_test::ScriptedBlob> Tip(int label, float label_score, std::vector<float> box = {0, 0, 100, 100, 50, 50}) {
  dz_test::ScriptedBlob b = dz_test::MakeBlob("box", {1, static_cast<int>(box.size()), 1, 1});
  b.values = std::move(box);
  dz_test::ScriptedBlob s = dz_test::MakeBlob("score", {1, 2, 1, 1});
  s.values = {0.6f, 0.4f};
  dz_test::ScriptedBlob c = dz_test::MakeBlob("cls", {1, 3, 1, 1}, 0.f);
  c.values[static_cast<size_t>(label)] = label_score;
  return {b, s, c};
}

class FingertipTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    bytes_.assign(1280 * 720 * 3, 90);
    frame_ = ImageOver(bytes_, 640, 480, CV_PIX_FMT_BGR888);
  }
  cv_fingertip_tracker_t* Make(const json& config) {
    Script("track_model");
    Package package({{"parameters", config.dump()}}, {"track_model"});
    cv_fingertip_tracker_t* t = nullptr;
    EXPECT_EQ(cv_common_fingertip_tracker_create(package.get(), &t), 0);
    return t;
  }
  // Label of the record of one frame (-1: nothing reported).
  int Frame(cv_fingertip_tracker_t* t, cv_rect_t* rect = nullptr) {
    cv_target_t* r = nullptr;
    EXPECT_EQ(cv_common_fingertip_tracker_track(t, &frame_, &r), 0);
    if (r == nullptr) return -99;
    const int label = r->landmarks.label;
    EXPECT_EQ(r->detection.label, label);
    EXPECT_EQ(r->landmarks.point_count, 1);
    if (rect != nullptr) *rect = r->detection.rect;
    cv_common_fingertip_tracker_release_result(r);
    return label;
  }
  std::vector<uint8_t> bytes_;
  cv_image_t frame_{};
};

TEST_F(FingertipTest, PresenceSequenceAndSearch) {
  // "small_scale_ratio" as text keeps 1.0: window 0 (side 320) gives scale
  // 3.2 and an output box (0, 0, 100, 100) lands on the window itself.
  cv_fingertip_tracker_t* t = Make({{"small_scale_ratio", "2"}});
  auto* tracker = reinterpret_cast<handsdk::FingertipTracker*>(t);
  Script("track_model").runs = {Tip(1, 0.95f), Tip(1, 0.95f), Tip(1, 0.95f), Tip(2, 0.99f),
                                Tip(2, 0.99f), Tip(2, 0.99f), Tip(0, 0.9f)};
  cv_rect_t rect{};
  EXPECT_EQ(Frame(t), -1);
  EXPECT_EQ(Frame(t), -1);
  EXPECT_EQ(Frame(t, &rect), 1);
  EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<int>({80, 80, 400, 400}));
  // Absent (label 2; then 0.9 in single precision is not above 0.9): still
  // reported three times, then back to searching on window 1.
  // Reported frames carry that frame's class.
  EXPECT_EQ(Frame(t), 2);
  EXPECT_EQ(Frame(t), 2);
  EXPECT_EQ(Frame(t), 2);
  EXPECT_EQ(Frame(t), -1);
  EXPECT_EQ(tracker->state(), 0);
  EXPECT_EQ(tracker->window_index(), 1);
  EXPECT_EQ(tracker->box().left, 240);
  cv_common_fingertip_tracker_destroy(t);
}

// A reported frame carries the tip and the class value: window 0 (side 320
// at (80, 80), scale 3.2) puts tip cell (50, 25) at (240, 160).
TEST_F(FingertipTest, ReportedFramesCarryTheTipAndTheClassValue) {
  cv_fingertip_tracker_t* t = Make(json::object());
  Script("track_model").runs = {Tip(1, 0.95f, {0, 0, 100, 100, 50, 25})};
  Frame(t);
  Frame(t);
  cv_target_t* r = nullptr;
  ASSERT_EQ(cv_common_fingertip_tracker_track(t, &frame_, &r), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->landmarks.label, 1);
  EXPECT_EQ(r->landmarks.label_score, 0.95f);
  EXPECT_EQ(r->landmarks.points[0], 240.f);
  EXPECT_EQ(r->landmarks.points[1], 160.f);
  cv_common_fingertip_tracker_release_result(r);
  cv_common_fingertip_tracker_destroy(t);
}

TEST_F(FingertipTest, CandidateLostAndSizeChange) {
  cv_fingertip_tracker_t* t = Make(json::object());
  auto* tracker = reinterpret_cast<handsdk::FingertipTracker*>(t);
  Script("track_model").runs = {Tip(1, 0.95f), Tip(0, 0.5f)};
  EXPECT_EQ(Frame(t), -1);
  EXPECT_EQ(tracker->state(), 1);
  EXPECT_EQ(Frame(t), -1);
  EXPECT_EQ(tracker->state(), 0);
  EXPECT_EQ(tracker->window_index(), 1);
  // Tracking, then 1280 x 720 frames: the box moves to the new window 0.
  Script("track_model").runs = {Tip(1, 0.95f, {10, 10, 60, 60, 5, 5})};
  Frame(t);
  Frame(t);
  EXPECT_EQ(Frame(t), 1);
  frame_ = ImageOver(bytes_, 1280, 720, CV_PIX_FMT_BGR888);
  Script("track_model").runs = {Tip(1, 0.95f, {0, 0, 100, 100, 50, 50})};
  cv_rect_t rect{};
  EXPECT_EQ(Frame(t, &rect), 1);
  EXPECT_EQ(rect.left, 360 - 240);  // window 0: centre (360, 360), side 480
  EXPECT_EQ(tracker->state(), 2);
  // Short outputs change nothing and report nothing.
  Script("track_model").runs = {Tip(1, 0.95f, {0, 0, 100, 100, 50})};
  EXPECT_EQ(Frame(t), -1);
  EXPECT_EQ(tracker->state(), 2);
  cv_common_fingertip_tracker_destroy(t);
}

// A tracked box smaller than 50 pixels is searched with a patch of side 50:
// a box of side 40 at (80, 80) gives the patch at (75, 75), scale 0.5.
TEST_F(FingertipTest, SmallBoxesAreSearchedWithSide50) {
  cv_fingertip_tracker_t* t = Make(json::object());
  auto* tracker = reinterpret_cast<handsdk::FingertipTracker*>(t);
  // Window 0: side 320 at (80, 80), scale 3.2; 12.5 cells are 40 pixels.
  Script("track_model").runs = {Tip(1, 0.95f, {0, 0, 12.5f, 12.5f, 5, 5}), Tip(1, 0.95f)};
  Frame(t);
  EXPECT_EQ(tracker->box().right, 120);
  Frame(t);
  EXPECT_EQ(std::vector<int>({tracker->box().left, tracker->box().top, tracker->box().right, tracker->box().bottom}),
            std::vector<int>({75, 75, 125, 125}));
  cv_common_fingertip_tracker_destroy(t);
}

TEST_F(FingertipTest, EntryCodes) {
  cv_fingertip_tracker_t* t = Make(json::object());
  cv_target_t* r = nullptr;
  cv_image_t rgb = frame_;
  rgb.pixel_format = CV_PIX_FMT_RGB888;
  EXPECT_EQ(cv_common_fingertip_tracker_track(t, &rgb, &r), -1);
  EXPECT_EQ(cv_common_fingertip_tracker_track(nullptr, &frame_, &r), -2);
  EXPECT_EQ(cv_common_fingertip_tracker_track(t, &frame_, nullptr), -1);
  EXPECT_EQ(r, nullptr);
  cv_common_fingertip_tracker_destroy(t);
  cv_common_fingertip_tracker_destroy(nullptr);
  cv_common_fingertip_tracker_release_result(nullptr);

  cv_fingertip_tracker_t* out = nullptr;
  Package no_net({{"parameters", "{}"}}, {});
  EXPECT_EQ(cv_common_fingertip_tracker_create(no_net.get(), &out), -2);
  Package bad({{"parameters", "{"}}, {"track_model"});
  EXPECT_EQ(cv_common_fingertip_tracker_create(bad.get(), &out), -8);
  Package zero({{"parameters", R"({"small_scale_ratio": 0})"}}, {"track_model"});
  EXPECT_EQ(cv_common_fingertip_tracker_create(zero.get(), &out), -8);
  EXPECT_EQ(cv_common_fingertip_tracker_create(nullptr, &out), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_LT(cv_common_fingertip_tracker_create_from_file("/nonexistent/hand.model", &out), 0);
}

// Heat-map peaks.
struct PeakCase {
  const char* name;
  std::vector<std::array<int, 3>> blocks;  // 3 x 3 blocks: centre row, column, value
  int threshold, radius;
  size_t gate_index;
  int gate;
  // (column, row). Every cell of a block scores alike when the window
  // covers the block: the first in scan order (its top-left) wins.
  std::vector<std::array<int, 2>> expect;
};

TEST(FingertipPeaks, Table) {
  const PeakCase cases[] = {
      {"one strong peak", {{33, 64, 240}}, 100, 2, 0, 1000, {{63, 32}}},
      {"weak best peak stops at once; ties in scan order", {{70, 10, 101}, {20, 80, 101}}, 100, 2, 0, 1000, {{79, 19}}},
      {"close peaks give one point", {{40, 40, 250}, {44, 44, 240}}, 100, 2, 0, 1000, {{41, 41}}},
      {"far peaks, best first", {{10, 10, 200}, {80, 80, 250}}, 100, 2, 0, 1000, {{79, 79}, {9, 9}}},
      {"at most five",
       {{10, 10, 200}, {10, 50, 200}, {10, 90, 200}, {50, 10, 200}, {50, 50, 200}, {90, 90, 200}},
       100, 2, 0, 1000, {{9, 9}, {49, 9}, {89, 9}, {9, 49}, {49, 49}}},
      {"second map: weak second-best stops after one", {{10, 10, 200}, {80, 80, 40}}, 75, 4, 1, 400, {{9, 9}}},
      {"second map: a single candidate is taken", {{10, 10, 80}}, 75, 4, 1, 400, {{10, 10}}},
      {"peaks 50 apart (squared) are two", {{40, 40, 250}, {45, 45, 240}}, 100, 2, 0, 1000, {{39, 39}, {44, 44}}},
      {"a best peak at the gate stops at once", {{10, 10, 200}, {80, 80, 200}}, 100, 2, 0, 1800, {{9, 9}}},
      {"cells at the threshold are no candidates", {{10, 10, 200}, {80, 80, 100}}, 100, 2, 0, 1000, {{9, 9}}},
  };
  for (const PeakCase& c : cases) {
    std::vector<uint8_t> map(100 * 100, 0);
    for (const auto& b : c.blocks)
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) map[static_cast<size_t>((b[0] + dr) * 100 + b[1] + dc)] = static_cast<uint8_t>(b[2]);
    if (std::string(c.name).rfind("second map: a single", 0) == 0)
      std::fill(map.begin(), map.end(), 0), map[10 * 100 + 10] = 80;
    EXPECT_EQ(handsdk::FindHeatPeaks(map.data(), c.threshold, c.radius, c.gate_index, c.gate), c.expect)
        << c.name;
  }
}

class MultipointTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    bytes_.assign(640 * 480 * 4, 70);
    frame_ = ImageOver(bytes_, 640, 480, CV_PIX_FMT_BGR888);
  }
  int Create(const json& config, cv_fingertip_multipoint_t** out, int channels = 3,
             std::vector<std::string> nets = {"track_model"}) {
    Script("track_model").input_shape = {1, channels, 64, 64};
    Package package({{"parameters", config.dump()}}, nets);
    return cv_common_fingertip_multipoint_create(package.get(), out);
  }
  json Multi(float ratio = 1.5f) {
    return {{"multi",
             {{"scale_ratio", ratio},
              {"input_size", 64},
              {"layer_name_thumb", "t"},
              {"layer_name_forefinger", "f"},
              {"layer_name_middlefinger", "m"},
              {"layer_name_ringfinger", "r"},
              {"layer_name_littlefinger", "l"}}}};
  }
  void Fingers(std::vector<bool> found, std::vector<float> tips) {
    const char* names[] = {"t", "f", "m", "r", "l"};
    auto& s = Script("track_model");
    s.named.clear();
    for (int k = 0; k < 5; ++k) {
      dz_test::ScriptedBlob b = dz_test::MakeBlob(names[k], {1, 2, 1, 1});
      b.values = found[static_cast<size_t>(k)] ? std::vector<float>{0.2f, 0.8f} : std::vector<float>{0.8f, 0.2f};
      s.named.push_back(b);
    }
    dz_test::ScriptedBlob o = dz_test::MakeBlob("tips", {1, static_cast<int>(tips.size()), 1, 1});
    o.values = std::move(tips);
    s.runs = {{o}};
  }
  std::vector<uint8_t> bytes_;
  cv_image_t frame_{};
};

TEST_F(MultipointTest, UnusableConfigurationsAreRefused) {
  cv_fingertip_multipoint_t* out = nullptr;
  json zero_size = Multi();
  zero_size["multi"]["input_size"] = 0;
  json big = Multi();
  big["multi"]["input_size"] = 4097;
  const json refused[] = {{{"multi", json::object()}}, zero_size, big, Multi(0.f), Multi(-1.f)};
  for (const json& c : refused) EXPECT_EQ(Create(c, &out), -8) << c;
  EXPECT_EQ(Create(Multi(), &out, 3, {}), -8);
  Package bad({{"parameters", "[1,"}}, {"track_model"});
  EXPECT_EQ(cv_common_fingertip_multipoint_create(bad.get(), &out), -8);
  EXPECT_EQ(cv_common_fingertip_multipoint_create(nullptr, &out), -1);
  EXPECT_EQ(out, nullptr);
}

TEST_F(MultipointTest, MultiModeGeometryFingersAndBoxStabilisation) {
  cv_fingertip_multipoint_t* a = nullptr;
  ASSERT_EQ(Create(Multi(), &a), 0);
  // Box (100, 100, 200, 160), ratio 1.5: patch side 156 at (75, 85); a tip
  // value of 64 (the input side) lands 156 pixels past the origin.
  Fingers({false, true, false, false, true}, {0, 0, 64, 64, 0, 0, 0, 0, 32, 16});
  cv_rect_t box{100, 100, 200, 160};
  cv_landmarks_t* r = nullptr;
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), 0);
  ASSERT_EQ(r->point_count, 2);
  EXPECT_EQ(std::vector<float>(r->points, r->points + 6),
            std::vector<float>({75 + 156, 85 + 156, 0, 75 + 78, 85 + 39, 0}));
  EXPECT_EQ(r->value0, 2.f);
  EXPECT_EQ(static_cast<int>(r->value1), (1 << 20) | (1 << 12) | 1);
  const dz_test::RecordedInput& in = Script("track_model").inputs.back()[0];
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 3, 64, 64}));
  EXPECT_EQ(in.FloatAt(0), 0.f);  // a constant frame normalises to zeros
  cv_common_fingertip_multipoint_release_result(r);

  // (101, 100, 201, 200) after (100, 100, 200, 200): IoU above 0.9, the
  // kept box is used; (130, 100, 230, 200) replaces it. The thumb's tip at
  // (0, 0) marks the patch origin x = left - 0.25 * width.
  Fingers({true, false, false, false, false}, std::vector<float>(10, 0.f));
  const std::pair<cv_rect_t, float> steps[] = {
      {{100, 100, 200, 200}, 75.f}, {{101, 100, 201, 200}, 75.f}, {{130, 100, 230, 200}, 105.f}};
  for (const auto& s : steps) {
    ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &s.first, &r), 0);
    EXPECT_EQ(r->points[0], s.second);
    cv_common_fingertip_multipoint_release_result(r);
  }
  // No finger: no points, bit 20 alone.
  Fingers({false, false, false, false, false}, std::vector<float>(10, 0.f));
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), 0);
  EXPECT_EQ(r->point_count, 0);
  EXPECT_EQ(r->points, nullptr);
  EXPECT_EQ(static_cast<int>(r->value1), 1 << 20);
  cv_common_fingertip_multipoint_release_result(r);

  // Short outputs and missing blobs fail with -4 and hand nothing out.
  r = nullptr;
  Fingers({true, true, true, true, true}, std::vector<float>(8, 0.f));
  EXPECT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), -4);
  Fingers({true, true, true, true, true}, std::vector<float>(10, 0.f));
  Script("track_model").named.pop_back();
  EXPECT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), -4);
  EXPECT_EQ(r, nullptr);
  cv_common_fingertip_multipoint_destroy(a);
}

// A box near the left edge: the patch starts at the edge. Box (10, 100,
// 110, 200), ratio 1.5: x from 0 to 137, y from 75 to 231, side 156.
TEST_F(MultipointTest, MultiModePatchStopsAtTheImageEdge) {
  cv_fingertip_multipoint_t* a = nullptr;
  ASSERT_EQ(Create(Multi(), &a), 0);
  Fingers({true, true, false, false, false}, {0, 0, 64, 64, 0, 0, 0, 0, 0, 0});
  const cv_rect_t box{10, 100, 110, 200};
  cv_landmarks_t* r = nullptr;
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), 0);
  ASSERT_EQ(r->point_count, 2);
  EXPECT_EQ(std::vector<float>(r->points, r->points + 6), std::vector<float>({0, 75, 0, 156, 75 + 156, 0}));
  cv_common_fingertip_multipoint_release_result(r);
  cv_common_fingertip_multipoint_destroy(a);
}

// A finger whose two class values are equal counts as found.
TEST_F(MultipointTest, EqualClassValuesFindTheFinger) {
  cv_fingertip_multipoint_t* a = nullptr;
  ASSERT_EQ(Create(Multi(), &a), 0);
  Fingers({false, false, false, false, false}, std::vector<float>(10, 0.f));
  Script("track_model").named[2].values = {0.5f, 0.5f};  // the middle finger
  const cv_rect_t box{100, 100, 200, 200};
  cv_landmarks_t* r = nullptr;
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), 0);
  EXPECT_EQ(r->point_count, 1);
  EXPECT_EQ(static_cast<int>(r->value1), (1 << 20) | (1 << 8));
  cv_common_fingertip_multipoint_release_result(r);
  cv_common_fingertip_multipoint_destroy(a);
}

TEST_F(MultipointTest, ArgumentCodes) {
  cv_fingertip_multipoint_t* a = nullptr;
  json gray = Multi();
  gray["inputimage_format"] = "gray";
  ASSERT_EQ(Create(gray, &a, 3), 0);  // a three-channel network for grey images
  Fingers({true, true, true, true, true}, std::vector<float>(10, 0.f));
  cv_landmarks_t* r = nullptr;
  const struct {
    cv_rect_t box;
    int format;
    int code;
  } cases[] = {
      {{0, 0, 640, 480}, CV_PIX_FMT_GRAY8, -6},   // channels differ from the network
      {{640, 0, 640, 10}, CV_PIX_FMT_GRAY8, -1},  // left at the width
      {{-1, 0, 10, 10}, CV_PIX_FMT_GRAY8, -1},
      {{0, 0, 10, 481}, CV_PIX_FMT_GRAY8, -1},
      {{0, 0, 10, 10}, CV_PIX_FMT_NV12, -6},      // neither the format nor RGB/GRAY
  };
  for (const auto& c : cases) {
    cv_image_t image = frame_;
    image.pixel_format = c.format;
    EXPECT_EQ(cv_common_fingertip_multipoint_detect(a, &image, &c.box, &r), c.code);
  }
  EXPECT_EQ(r, nullptr);
  cv_rect_t box{0, 0, 10, 10};
  EXPECT_EQ(cv_common_fingertip_multipoint_detect(nullptr, &frame_, &box, &r), -2);
  EXPECT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, nullptr, &r), -1);
  cv_common_fingertip_multipoint_destroy(a);
  cv_common_fingertip_multipoint_destroy(nullptr);
  cv_common_fingertip_multipoint_release_result(nullptr);

  // A BGR network takes an RGB frame after conversion; the right edge may
  // equal the width.
  ASSERT_EQ(Create(Multi(), &a, 3), 0);
  cv_image_t rgb = frame_;
  rgb.pixel_format = CV_PIX_FMT_RGB888;
  cv_rect_t edge{600, 400, 640, 480};
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &rgb, &edge, &r), 0);
  EXPECT_EQ(r->point_count, 5);
  cv_common_fingertip_multipoint_release_result(r);
  cv_common_fingertip_multipoint_destroy(a);
}

TEST_F(MultipointTest, SingleModeHeatMaps) {
  cv_fingertip_multipoint_t* a = nullptr;
  ASSERT_EQ(Create(json::object(), &a), 0);
  // Map 0: 40 at cell (10, 20) -> bytes 240 on rows 32-34, columns 63-65 of
  // the 100 x 100 grid: one point (63, 32). Map 1: 20 at (25, 5) -> 120 on
  // rows 79-81, columns 16-18: one point (16, 79).
  dz_test::ScriptedBlob maps = dz_test::MakeBlob("maps", {1, 3, 32, 32});
  maps.values[10 * 32 + 20] = 40.f;
  maps.values[1024 + 25 * 32 + 5] = 20.f;
  Script("track_model").runs = {{maps}};
  // Box (100, 100, 300, 300): margins 25, origin (75, 75), side 250, and
  // 2.5 image pixels per grid cell.
  cv_rect_t box{100, 100, 300, 300};
  cv_landmarks_t* r = nullptr;
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), 0);
  ASSERT_EQ(r->point_count, 2);
  EXPECT_EQ(std::vector<float>(r->points, r->points + 6),
            std::vector<float>({75 + 157, 75 + 80, 0, 75 + 40, 75 + 197, 0}));
  EXPECT_EQ(r->value0, 1.f);
  EXPECT_EQ(r->value1, 1.f);
  const dz_test::RecordedInput& in = Script("track_model").inputs.back()[0];
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 3, 256, 256}));
  cv_common_fingertip_multipoint_release_result(r);
  // A second peak on map 1, 20 at (5, 25) -> rows 16-18, columns 79-81,
  // first in scan order: each map's points are counted apart.
  maps.values[1024 + 5 * 32 + 25] = 20.f;
  Script("track_model").runs = {{maps}};
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), 0);
  ASSERT_EQ(r->point_count, 3);
  EXPECT_EQ(std::vector<float>(r->points, r->points + 9),
            std::vector<float>({75 + 157, 75 + 80, 0, 75 + 197, 75 + 40, 0, 75 + 40, 75 + 197, 0}));
  EXPECT_EQ(r->value0, 1.f);
  EXPECT_EQ(r->value1, 2.f);
  cv_common_fingertip_multipoint_release_result(r);
  // Map 0 alone: 40 at cell (8, 8) -> a 4 x 4 block, rows and columns
  // 25-28; the first cell whose window of radius 2 holds it all is (26, 26),
  // at 75 + trunc(26 x 2.5).
  dz_test::ScriptedBlob block = dz_test::MakeBlob("maps", {1, 3, 32, 32});
  block.values[8 * 32 + 8] = 40.f;
  Script("track_model").runs = {{block}};
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), 0);
  ASSERT_EQ(r->point_count, 1);
  EXPECT_EQ(std::vector<float>(r->points, r->points + 3), std::vector<float>({75 + 65, 75 + 65, 0}));
  cv_common_fingertip_multipoint_release_result(r);
  // Margins are an eighth of each side: box (100, 100, 300, 260) gives the
  // origin (75, 80) and side 250; box (100, 300, 150, 480) the origin
  // (93, 277) and, clipped at the height, 480 - 277 = 203. Map 0's peak at
  // grid (63, 32) lands at the origin plus trunc(63 f), trunc(32 f).
  const struct {
    cv_rect_t box;
    float x, y;
  } boxes[] = {{{100, 100, 300, 260}, 75 + 157, 80 + 80}, {{100, 300, 150, 480}, 93 + 127, 277 + 64}};
  for (const auto& b : boxes) {
    dz_test::ScriptedBlob one = dz_test::MakeBlob("maps", {1, 3, 32, 32});
    one.values[10 * 32 + 20] = 40.f;
    Script("track_model").runs = {{one}};
    ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &b.box, &r), 0);
    ASSERT_EQ(r->point_count, 1);
    EXPECT_EQ(r->points[0], b.x) << b.box.top;
    EXPECT_EQ(r->points[1], b.y) << b.box.top;
    cv_common_fingertip_multipoint_release_result(r);
  }
  // Past the right edge the patch is 128, not the next row's pixels: box
  // (600, 100, 640, 140) samples columns from 595 to 644 of the frame of 70s,
  // so after normalisation a row starts below 0 and ends above.
  const cv_rect_t edge{600, 100, 640, 140};
  Script("track_model").runs = {{maps}};
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &edge, &r), 0);
  cv_common_fingertip_multipoint_release_result(r);
  const dz_test::RecordedInput& cut = Script("track_model").inputs.back()[0];
  EXPECT_LT(cut.FloatAt(0), 0.f);
  EXPECT_GT(cut.FloatAt(255), 0.f);
  // Short maps fail.
  Script("track_model").runs = {{dz_test::MakeBlob("maps", {1, 2, 32, 32})}};
  EXPECT_EQ(cv_common_fingertip_multipoint_detect(a, &frame_, &box, &r), -4);
  cv_common_fingertip_multipoint_destroy(a);

  // A BGRA frame with a four-channel network: the patch stays 128, zeros
  // after normalisation.
  ASSERT_EQ(Create({{"inputimage_format", "bgra"}}, &a, 4), 0);
  Script("track_model").runs = {{maps}};
  cv_image_t bgra = ImageOver(bytes_, 640, 480, CV_PIX_FMT_BGRA8888);
  ASSERT_EQ(cv_common_fingertip_multipoint_detect(a, &bgra, &box, &r), 0);
  const dz_test::RecordedInput& zeros = Script("track_model").inputs.back()[0];
  for (size_t i = 0; i < 3 * 256 * 256; i += 997) ASSERT_EQ(zeros.FloatAt(i), 0.f);
  cv_common_fingertip_multipoint_release_result(r);
  cv_common_fingertip_multipoint_destroy(a);
}

}  // namespace
}  // namespace hand_test
