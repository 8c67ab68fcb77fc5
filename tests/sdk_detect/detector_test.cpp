#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "cv_common_image_ops.h"
#include "detect_test_kit.h"
#include "license_adapter.h"
#include "package_writer.h"

namespace {

using detect_test::BaseConfig;
using detect_test::Hunter;
using detect_test::ImageOver;
using detect_test::json;
using detect_test::MakeHunter;
using detect_test::Package;
using dz_test::MakeBlob;

struct Results {
  cv_detection_result_t* boxes = nullptr;
  int count = 0;
  int code = 0;
  ~Results() { cv_common_detection_release_result(boxes); }
};

void Detect(cv_detector_base_t* detector, const cv_image_t& image, Results* r) {
  r->code = cv_common_detection_detect(detector, &image, &r->boxes, &r->count);
}

class Detector : public detect_test::ScriptedTest {
 protected:
  std::vector<uint8_t> photo = detect_test::PhotoBgr(128, 128);
  cv_image_t frame = ImageOver(photo, 128, 128, CV_PIX_FMT_BGR888);
};

TEST_F(Detector, PeakOnThePhotographGivesTheHandComputedBox) {
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 3, 5, 0.95f)};
  auto hunter = MakeHunter(BaseConfig(), {"rpn"});
  ASSERT_NE(hunter, nullptr);
  Results r;
  Detect(hunter.get(), frame, &r);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.count, 1);
  // "default" [64, 64] on 128 x 128: r = 0.5, a 64 x 64 input. The anchor of
  // cell (row 3, column 5) is (40, 24, 55, 39); x -> (x - 1) * 127 / 63 + 1.
  auto map = [](float v) { return static_cast<int>((v - 1.f) * 127.f / 63.f + 1.f); };
  EXPECT_EQ(r.boxes[0].rect.left, map(40.f));
  EXPECT_EQ(r.boxes[0].rect.top, map(24.f));
  EXPECT_EQ(r.boxes[0].rect.right, map(55.f));
  EXPECT_EQ(r.boxes[0].rect.bottom, map(39.f));
  EXPECT_EQ(r.boxes[0].score, 0.95f);
  EXPECT_EQ(r.boxes[0].label, 0);
  EXPECT_EQ(r.boxes[0].rotation, -1);
  EXPECT_EQ(r.boxes[0].reserved[1], 0);

  // The input blob holds the bilinear 64 x 64 frame as B, G, R planes.
  const auto& in = Script("rpn").inputs.at(0).at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 3, 64, 64}));
  std::vector<uint8_t> small(64 * 64 * 3);
  cv_image_t expect = ImageOver(small, 64, 64, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_resize(&frame, &expect, CV_IMAGE_RESIZE_BILINEAR), 0);
  for (int i : {0, 1000, 4095})
    for (int c = 0; c < 3; ++c) EXPECT_EQ(in.FloatAt(c * 4096 + i), small[3 * i + c]) << i << " " << c;
}

TEST_F(Detector, ScalesCascadeAndStop) {
  json config = BaseConfig();
  config["scale"] = {{64, 64}, {32, 32}};
  auto empty = detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.f);
  auto peak = detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.9f);
  Script("rpn").runs = {peak, empty};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  Results first;
  Detect(hunter.get(), frame, &first);
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(Script("rpn").inputs.size(), 1u);  // the second scale never ran

  Script("rpn").runs = {empty, empty};
  Script("rpn").inputs.clear();
  Results none;
  Detect(hunter.get(), frame, &none);
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.boxes, nullptr);
  ASSERT_EQ(Script("rpn").inputs.size(), 2u);
  EXPECT_EQ(Script("rpn").inputs[1][0].shape, (std::array<int, 4>{1, 3, 32, 32}));
}

// A third number in a scale entry leaves that many input pixels at the
// mean (blob zeros) on every side of the scaled frame, and the boxes map
// back past them. With "scale_stop_score" only a box that reaches it ends
// the cascade: weaker boxes stay in a pool with the next scale's, best
// first.
TEST_F(Detector, AScaleMarginAndAStopScore) {
  json config = BaseConfig();
  config["scale"] = {{64, 64}, {32, 32, 8}};
  config["scale_stop_score"] = 0.95;
  auto weak = detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.9f);
  auto sure = detect_test::SingleGroupOutputs(8, 8, 2, 2, 0.97f);
  Script("rpn").runs = {weak, sure};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  Results pooled;
  Detect(hunter.get(), frame, &pooled);
  ASSERT_EQ(pooled.code, 0);
  ASSERT_EQ(Script("rpn").inputs.size(), 2u);
  ASSERT_EQ(pooled.count, 2);
  EXPECT_EQ(pooled.boxes[0].score, 0.97f);
  EXPECT_EQ(pooled.boxes[1].score, 0.9f);
  // Cell (2, 2)'s anchor (16, 16, 31, 31) less the margin, on the 32 x 32
  // scaled frame: x -> (x - 1) * 127 / 31 + 1.
  auto map = [](float v) { return static_cast<int>((v - 8.f - 1.f) * 127.f / 31.f + 1.f); };
  EXPECT_EQ(pooled.boxes[0].rect.left, map(16.f));
  EXPECT_EQ(pooled.boxes[0].rect.top, map(16.f));
  EXPECT_EQ(pooled.boxes[0].rect.right, map(31.f));
  EXPECT_EQ(pooled.boxes[0].rect.bottom, map(31.f));
  // The second input: the 32 x 32 frame inside 8 zeros on every side.
  const auto& in = Script("rpn").inputs[1][0];
  ASSERT_EQ(in.shape, (std::array<int, 4>{1, 3, 48, 48}));
  std::vector<uint8_t> small(32 * 32 * 3);
  cv_image_t expect = ImageOver(small, 32, 32, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_resize(&frame, &expect, CV_IMAGE_RESIZE_BILINEAR), 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(in.FloatAt(c * 48 * 48 + 7 * 48 + 20), 0.f) << c;  // above the frame
    EXPECT_EQ(in.FloatAt(c * 48 * 48 + 20 * 48 + 40), 0.f) << c;  // right of it
    for (int i : {0, 33 * 5 + 7, 1023})
      EXPECT_EQ(in.FloatAt(c * 48 * 48 + (8 + i / 32) * 48 + 8 + i % 32), small[3 * i + c]) << i << " " << c;
  }

  // Pooled boxes of the scales are suppressed by IoU (the 29 x 29 box inside
  // the 58 x 58 one shares a quarter of it, under 0.3) and cut to rpn_aft_topk.
  for (int topk : {10, 1}) {
    json two = BaseConfig();
    two["scale"] = {{64, 64}, {32, 32}};
    two["scale_stop_score"] = 0.95;
    two["rpn"]["rpn_aft_topk"] = topk;
    Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.9f),
                          detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.8f)};
    Script("rpn").inputs.clear();
    auto pool = MakeHunter(two, {"rpn"});
    ASSERT_NE(pool, nullptr);
    Results both;
    Detect(pool.get(), frame, &both);
    ASSERT_EQ(both.count, topk == 1 ? 1 : 2) << topk;
    EXPECT_EQ(both.boxes[0].rect.right, 29);
    if (topk != 1) {
      EXPECT_EQ(both.boxes[1].rect.right, 58);
    }
  }
  // A sure box ends the cascade, one on the stop score too.
  for (float stop : {0.97f, 0.95f}) {
    Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 2, 2, stop), weak};
    Script("rpn").inputs.clear();
    Results stopped;
    Detect(hunter.get(), frame, &stopped);
    EXPECT_EQ(stopped.count, 1) << stop;
    EXPECT_EQ(Script("rpn").inputs.size(), 1u) << stop;
  }
}

// A fourth number in a scale entry cuts the scaled frame into that many
// strips across its longer side, each reaching an eighth of the side into
// its neighbours. A detector spreading its scales runs one strip a call, by
// turns, with the boxes mapped back past the strip's offset; one that does
// not (the default) runs the whole scaled frame. Counts outside 1 to 8 are
// refused.
TEST_F(Detector, ScaleStripsTakeTurnsWhenSpread) {
  json config = BaseConfig();
  config["resize_type"] = "fix_range";
  config["scale"] = {{64, 64, 0, 2}};
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 2, 2, 0.9f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  Results whole;
  Detect(hunter.get(), frame, &whole);
  ASSERT_EQ(Script("rpn").inputs.size(), 1u);
  EXPECT_EQ(Script("rpn").inputs[0][0].shape, (std::array<int, 4>{1, 3, 64, 64}));

  std::vector<uint8_t> small(64 * 64 * 3);
  cv_image_t expect = ImageOver(small, 64, 64, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_resize(&frame, &expect, CV_IMAGE_RESIZE_BILINEAR), 0);
  hunter->SetSpreadScales(true);
  // Columns 0-39, then 24-63 of the 64 x 64 scaled frame, then 0-39 again.
  for (const int first : {0, 24, 0}) {
    SCOPED_TRACE(first);
    Script("rpn").inputs.clear();
    Results r;
    Detect(hunter.get(), frame, &r);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(Script("rpn").inputs.size(), 1u);
    const auto& in = Script("rpn").inputs[0][0];
    ASSERT_EQ(in.shape, (std::array<int, 4>{1, 3, 64, 40}));
    for (int c = 0; c < 3; ++c)
      for (const int i : {0, 39, 64 * 31 + 17, 64 * 63 + 39})
        EXPECT_EQ(in.FloatAt(c * 64 * 40 + (i / 64) * 40 + i % 64), small[3 * ((i / 64) * 64 + first + i % 64) + c]) << i;
    // Cell (2, 2)'s anchor (16, 16, 31, 31) in the strip, on the 64 x 64
    // scaled frame: x -> (x - 1) * 127 / 63 + 1.
    ASSERT_EQ(r.count, 1);
    auto map = [](float v) { return static_cast<int>((v - 1.f) * 127.f / 63.f + 1.f); };
    EXPECT_EQ(r.boxes[0].rect.left, map(16.f + first));
    EXPECT_EQ(r.boxes[0].rect.right, map(31.f + first));
    EXPECT_EQ(r.boxes[0].rect.top, map(16.f));
  }
  // A portrait frame is cut across its height: rows 0-39, then 24-63 of
  // the 32 x 64 scaled frame.
  std::vector<uint8_t> tall_small(32 * 64 * 3);
  const cv_image_t portrait = ImageOver(photo, 64, 128, CV_PIX_FMT_BGR888, 128 * 3);
  cv_image_t tall_expect = ImageOver(tall_small, 32, 64, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_resize(&portrait, &tall_expect, CV_IMAGE_RESIZE_BILINEAR), 0);
  auto tall = MakeHunter(config, {"rpn"});
  ASSERT_NE(tall, nullptr);
  tall->SetSpreadScales(true);
  for (const int first : {0, 24}) {
    Script("rpn").inputs.clear();
    Results r;
    Detect(tall.get(), portrait, &r);
    ASSERT_EQ(r.code, 0);
    const auto& in = Script("rpn").inputs.at(0).at(0);
    ASSERT_EQ(in.shape, (std::array<int, 4>{1, 3, 40, 32})) << first;
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(in.FloatAt(c * 40 * 32 + 32 + 5), tall_small[static_cast<size_t>(3 * ((first + 1) * 32 + 5) + c)]) << first;
  }
  for (const int strips : {0, 9}) {
    config["scale"] = {{64, 64, 0, strips}};
    EXPECT_EQ(MakeHunter(config, {"rpn"}), nullptr) << strips;
  }
}

// With "mirror" every scale also runs on its input's mirror image. A box the
// mirror view finds maps back mirrored; where both views find an object the
// plain view's box is the one kept. Spread over calls, the scales take the
// mirror view every other round of strips.
TEST_F(Detector, AMirrorViewAddsWhatThePlainViewMissed) {
  json config = BaseConfig();
  config["mirror"] = true;
  config["ignore_orientation"] = true;
  config["scale_stop_score"] = 0.95;
  std::vector<uint8_t> small(64 * 64 * 3);
  cv_image_t expect = ImageOver(small, 64, 64, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_resize(&frame, &expect, CV_IMAGE_RESIZE_BILINEAR), 0);
  // Input pixel (x, y) of a plain or a mirrored 64-wide input, columns from
  // `first` on.
  auto pixel = [&](bool mirrored, int first, int x, int y, int c) {
    const int column = mirrored ? 63 - (first + x) : first + x;
    return static_cast<float>(small[3 * (y * 64 + column) + c]);
  };
  // x -> (x - 1) * 127 / 63 + 1 on the 64 x 64 scaled frame; a mirror-view
  // anchor column a..a+15 comes back as 64 - (a + 15)..64 - a.
  auto map = [](float v) { return static_cast<int>((v - 1.f) * 127.f / 63.f + 1.f); };
  const auto empty = detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.f);
  struct Case {
    const char* name;
    std::vector<std::vector<dz_test::ScriptedBlob>> runs;  // plain view, then mirror view
    std::vector<std::pair<int, float>> boxes;               // left edge, score
  };
  const Case cases[] = {
      {"mirror view only", {empty, detect_test::SingleGroupOutputs(8, 8, 2, 5, 0.9f)}, {{map(9.f), 0.9f}}},
      {"plain view only", {detect_test::SingleGroupOutputs(8, 8, 2, 2, 0.9f), empty}, {{map(16.f), 0.9f}}},
      // Column 4 of the mirror view is 17..32 back in the plain one: the same
      // object, kept as the plain view found it though the mirror rated it
      // higher.
      {"both views",
       {detect_test::SingleGroupOutputs(8, 8, 2, 2, 0.6f), detect_test::SingleGroupOutputs(8, 8, 2, 4, 0.9f)},
       {{map(16.f), 0.6f}}},
      {"two objects",
       {detect_test::SingleGroupOutputs(8, 8, 2, 1, 0.6f), detect_test::SingleGroupOutputs(8, 8, 5, 1, 0.9f)},
       {{map(49.f - 8.f), 0.9f}, {map(8.f), 0.6f}}},
  };
  Script("rpn").runs = cases[0].runs;
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script("rpn").runs = c.runs;
    Script("rpn").inputs.clear();
    Results r;
    Detect(hunter.get(), frame, &r);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(Script("rpn").inputs.size(), 2u);
    for (int view = 0; view < 2; ++view)
      for (int ch = 0; ch < 3; ++ch)
        for (const int i : {0, 63, 64 * 20 + 5, 64 * 63 + 40})
          EXPECT_EQ(Script("rpn").inputs[view][0].FloatAt(ch * 4096 + i), pixel(view == 1, 0, i % 64, i / 64, ch))
              << view << " " << i;
    ASSERT_EQ(r.count, static_cast<int>(c.boxes.size()));
    for (size_t k = 0; k < c.boxes.size(); ++k) {
      EXPECT_EQ(r.boxes[k].rect.left, c.boxes[k].first) << k;
      EXPECT_EQ(r.boxes[k].score, c.boxes[k].second) << k;
    }
  }
  // The mirror view's box has the plain box's size, only mirrored.
  Script("rpn").runs = {empty, detect_test::SingleGroupOutputs(8, 8, 2, 5, 0.9f)};
  Script("rpn").inputs.clear();
  Results one;
  Detect(hunter.get(), frame, &one);
  ASSERT_EQ(one.count, 1);
  EXPECT_EQ(one.boxes[0].rect.right, map(24.f));
  EXPECT_EQ(one.boxes[0].rect.top, map(16.f));

  // Spread: a round of strips (the most a scale has, 2 here) in the plain
  // view, then one in the mirror view, for every scale: the first round is
  // what the detector saw without the mirror.
  config["resize_type"] = "fix_range";
  config["scale"] = {{64, 64, 0, 2}, {32, 32}};
  std::vector<uint8_t> tiny(32 * 32 * 3);
  cv_image_t tiny_frame = ImageOver(tiny, 32, 32, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_resize(&frame, &tiny_frame, CV_IMAGE_RESIZE_BILINEAR), 0);
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 2, 2, 0.9f), empty};
  auto spread = MakeHunter(config, {"rpn"});
  ASSERT_NE(spread, nullptr);
  spread->SetSpreadScales(true);
  const auto expect_turn = [&](bool mirrored, int first) {
    SCOPED_TRACE(std::to_string(mirrored) + " " + std::to_string(first));
    Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 2, 2, 0.9f), empty};
    Script("rpn").inputs.clear();
    Results r;
    Detect(spread.get(), frame, &r);
    ASSERT_EQ(Script("rpn").inputs.size(), 2u);
    const auto& in = Script("rpn").inputs[0][0];
    ASSERT_EQ(in.shape, (std::array<int, 4>{1, 3, 64, 40}));
    for (int ch = 0; ch < 3; ++ch)
      for (const int i : {0, 39, 40 * 31 + 17, 40 * 63 + 39})
        EXPECT_EQ(in.FloatAt(ch * 64 * 40 + i), pixel(mirrored, first, i % 40, i / 40, ch)) << i;
    // The scale without strips takes the same view.
    const auto& whole = Script("rpn").inputs[1][0];
    ASSERT_EQ(whole.shape, (std::array<int, 4>{1, 3, 32, 32}));
    for (int ch = 0; ch < 3; ++ch)
      for (const int i : {0, 31, 32 * 9 + 4, 32 * 31 + 30}) {
        const int column = mirrored ? 31 - i % 32 : i % 32;
        EXPECT_EQ(whole.FloatAt(ch * 32 * 32 + i), tiny[3 * ((i / 32) * 32 + column) + ch]) << i;
      }
    // Cell (2, 2) of the strip: columns 16..31 from the strip's start, in
    // the plain or the mirrored scaled frame.
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.boxes[0].rect.left, map(mirrored ? 64.f - (first + 31.f) : first + 16.f));
  };
  const std::pair<bool, int> turns[] = {{false, 0}, {false, 24}, {true, 0}, {true, 24}, {false, 0}};
  for (const auto& [mirrored, first] : turns) expect_turn(mirrored, first);
  // A restart (its tracker reset) starts the round again wherever it was:
  // the plain view's first strip, then its second.
  spread->Restart();
  expect_turn(false, 0);
  expect_turn(false, 24);
  expect_turn(true, 0);
  for (int k = 0; k < 2; ++k) {
    spread->Restart();
    expect_turn(false, 0);
  }
}

// Where both views find an object at one place but with different labels,
// they are two objects: the mirror view's box is kept beside the plain one.
TEST_F(Detector, AMirrorBoxOfAnotherLabelIsKept) {
  json config = BaseConfig();
  config["mirror"] = true;
  config["ignore_orientation"] = true;
  config["scale_stop_score"] = 0.95;
  config["all_in_one"] = true;
  config["keep_label"] = true;
  config["rpn_output_name"] = json::array({json::array({"s", "d"}), json::array({"s1", "d1"})});
  config["stride"] = {{8, 8}, {8, 8}};
  config["anchors"] = {{0, 0, 15, 15}, {0, 0, 15, 15}};
  // Two classes over an 8 x 8 grid; the second group finds nothing.
  auto view = [](int cls, int col, float score) {
    dz_test::ScriptedBlob s = MakeBlob("s", {1, 2, 8, 8});
    s.values[static_cast<size_t>(cls * 64 + 2 * 8 + col)] = score;
    return std::vector<dz_test::ScriptedBlob>{s, MakeBlob("d", {1, 4, 8, 8}), MakeBlob("s1", {1, 2, 8, 8}),
                                              MakeBlob("d1", {1, 4, 8, 8})};
  };
  // Column 4 of the mirror view is 17..32 back in the plain one, over the
  // plain view's column 2 (16..31).
  Script("rpn").runs = {view(0, 2, 0.6f), view(1, 4, 0.9f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  Results r;
  Detect(hunter.get(), frame, &r);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.boxes[0].label, 1);
  EXPECT_EQ(r.boxes[1].label, 0);
  // The same label at the same place is one object, as the plain view saw it.
  Script("rpn").runs = {view(1, 2, 0.6f), view(1, 4, 0.9f)};
  Script("rpn").inputs.clear();
  Results one;
  Detect(hunter.get(), frame, &one);
  ASSERT_EQ(one.count, 1);
  EXPECT_EQ(one.boxes[0].score, 0.6f);
}

// A grey frame for a colour network is resized at its own format and
// written straight into the blob, scale by scale: the network must see
// exactly the blobs the caller's own colour copy of the frame gives, on sides
// that do not divide, padded to a divisor, normalised, stretched over a
// canvas, as bytes and cut into strips.
TEST_F(Detector, GreyFrameGivesTheBlobsOfItsColourCopy) {
  json padded = BaseConfig();
  padded["size_divisor"] = 16;
  padded["image_mean"] = {127.5, 100.0, 60.25};
  padded["image_std"] = {127.5, 3.0, 0.5};
  json stretched = BaseConfig();
  stretched["resize_type"] = "fix_scale";
  json bytes = padded;
  bytes["is_int8"] = true;
  bytes["image_scale_factor"] = 0.75;
  json unscaled = BaseConfig();
  unscaled["resize_type"] = "none";
  json filled = BaseConfig();
  filled["resize_type"] = "fill_bnd";
  const struct {
    json config;
    const char* what;
    bool strips = false;
    json scale = nullptr;  // in place of the two scales below
  } cases[] = {{BaseConfig(), "fix_range"}, {padded, "padded, normalised"},
               {stretched, "fix_scale canvas"}, {padded, "padded, in strips", true},
               // 70 x 53 and 75 x 57: odd sides, kept without a divisor.
               {BaseConfig(), "odd sides", false, {{70, 70}, {75, 75}}},
               {unscaled, "unscaled"},
               {filled, "fill_bnd canvas"},
               {BaseConfig(), "with a margin", false, {{48, 48, 4}, {80, 80, 4}}},
               {bytes, "bytes, scaled"}};
  std::vector<uint8_t> grey(101 * 77), colour(101 * 77 * 3);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = photo[3 * ((i * 7) % (128 * 128)) + 1];
  cv_image_t g = ImageOver(grey, 101, 77, CV_PIX_FMT_GRAY8);
  cv_image_t c = ImageOver(colour, 101, 77, CV_PIX_FMT_BGR888);
  ASSERT_EQ(cv_common_color_convert(&g, &c), 0);
  for (const auto& t : cases) {
    json config = t.config;
    if (config["resize_type"] != "fix_scale" && config["resize_type"] != "none" &&
        config["resize_type"] != "fill_bnd")
      config["resize_type"] = "fix_range";
    config["scale"] = {{48, 48}, {80, 80}};
    // Each scale's first strip: columns 0-29 of 48 x 36, 0-35 of 80 x 61.
    if (t.strips) config["scale"] = {{48, 48, 0, 2}, {80, 80, 0, 3}};
    if (!t.scale.is_null()) config["scale"] = t.scale;
    Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.f)};
    Script("rpn").inputs.clear();
    auto hunter = MakeHunter(config, {"rpn"}), colour_hunter = MakeHunter(config, {"rpn"});
    ASSERT_NE(hunter, nullptr) << t.what;
    ASSERT_NE(colour_hunter, nullptr) << t.what;
    hunter->SetSpreadScales(t.strips);
    colour_hunter->SetSpreadScales(t.strips);
    Results from_grey, from_colour;
    Detect(hunter.get(), g, &from_grey);
    const auto grey_inputs = Script("rpn").inputs;
    Script("rpn").inputs.clear();
    Detect(colour_hunter.get(), c, &from_colour);
    ASSERT_EQ(from_grey.code, 0) << t.what;
    ASSERT_EQ(grey_inputs.size(), 2u) << t.what;
    ASSERT_EQ(Script("rpn").inputs.size(), 2u) << t.what;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(grey_inputs[i][0].shape, Script("rpn").inputs[i][0].shape) << t.what << i;
      EXPECT_TRUE(grey_inputs[i][0].bytes == Script("rpn").inputs[i][0].bytes)
          << t.what << ", scale " << i;
    }
  }
  // The last case's first scale: 48 x 36 padded to 48 x 48.
  EXPECT_EQ(Script("rpn").inputs[0][0].shape, (std::array<int, 4>{1, 3, 48, 48}));
}

TEST_F(Detector, PodsAndEmptyScales) {
  json config = BaseConfig();
  config["pod_name"] = "mask_rcnn";
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.9f)};
  auto pod = MakeHunter(config, {"rpn"});
  ASSERT_NE(pod, nullptr);
  Results r;
  Detect(pod.get(), frame, &r);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.boxes, nullptr);

  config = BaseConfig();
  config["scale"] = json::array();
  auto unscaled = MakeHunter(config, {"rpn"});
  ASSERT_NE(unscaled, nullptr);
  Script("rpn").inputs.clear();
  Results none;
  Detect(unscaled.get(), frame, &none);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(Script("rpn").inputs.empty());
}

TEST_F(Detector, FasterRcnnPipeline) {
  json config = BaseConfig();
  config["pod_name"] = "faster_rcnn";
  config["det"] = {{"det_mod", "det"}, {"det_thres", 0.3}, {"det_nms", 0.5}};
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 2, 2, 0.9f)};
  // The proposal score sits at channel 2a + 1 here, which is the same channel.
  dz_test::ScriptedBlob cls = MakeBlob("cls", {1, 2, 1, 1});
  cls.values = {0.2f, 0.8f};
  Script("det").runs = {{MakeBlob("bbox", {1, 8, 1, 1}), cls}};
  auto hunter = MakeHunter(config, {"rpn", "det"});
  ASSERT_NE(hunter, nullptr);
  Results r;
  Detect(hunter.get(), frame, &r);
  ASSERT_EQ(r.count, 1);
  // Proposal (16, 16, 31, 31) in input pixels over r = 0.5.
  EXPECT_EQ(r.boxes[0].rect.left, 32);
  EXPECT_EQ(r.boxes[0].rect.right, 62);
  EXPECT_EQ(r.boxes[0].label, 1);
  EXPECT_EQ(r.boxes[0].rotation, 0);
  EXPECT_EQ(r.boxes[0].score, 0.8f);

  // On a "fix_scale" canvas the frame's own size r is 64 over the shorter
  // side, 1 here; the proposal, the anchor of cell (row 2, column 1), goes to
  // the detection network in input pixels, x then y.
  config["resize_type"] = "fix_scale";
  config["scale"] = {{64, 128}};
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 16, 2, 1, 0.9f)};
  Script("rpn").inputs.clear();
  Script("det").inputs.clear();
  auto fixed = MakeHunter(config, {"rpn", "det"});
  ASSERT_NE(fixed, nullptr);
  Results f;
  Detect(fixed.get(), ImageOver(photo, 128, 64, CV_PIX_FMT_BGR888), &f);
  ASSERT_EQ(f.count, 1);
  const auto& rois = Script("det").inputs.back()[0];
  EXPECT_EQ(rois.FloatAt(1), 8.f);
  EXPECT_EQ(rois.FloatAt(2), 16.f);
  EXPECT_EQ(f.boxes[0].rect.left, 8);
  EXPECT_EQ(f.boxes[0].rect.top, 16);
  EXPECT_EQ(f.boxes[0].rect.right, 23);
}

// The network input's sides per resize type.
TEST_F(Detector, ResizeTypesGiveTheirInputSides) {
  struct Case {
    const char* type;
    std::vector<int> scale;
    int fw, fh;
    const char* format;
    int iw, ih;
  } cases[] = {
      {"default", {32, 256}, 128, 128, "bgr", 128, 128},     // r = min(max(32 / 128, 1), 256 / 128)
      {"fix_width", {16, 64}, 128, 64, "bgr", 64, 32},       // r = 64 / 128
      {"fix_width_height", {32, 48}, 128, 128, "bgr", 48, 32},
      {"fix_width_height", {33, 45}, 128, 128, "nv21", 44, 32},  // even sides for 4:2:0
      {"default", {64, 64}, 200, 1, "bgr", 64, 1},  // r = 0.32: a side of 0 becomes 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.format);
    json config = BaseConfig();
    config["resize_type"] = c.type;
    config["scale"] = {c.scale};
    config["inputimage_format"] = c.format;
    Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.f)};
    Script("rpn").inputs.clear();
    auto hunter = MakeHunter(config, {"rpn"});
    ASSERT_NE(hunter, nullptr);
    Results r;
    Detect(hunter.get(), ImageOver(photo, c.fw, c.fh, CV_PIX_FMT_BGR888), &r);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(Script("rpn").inputs.size(), 1u);
    const auto& shape = Script("rpn").inputs[0][0].shape;
    EXPECT_EQ(shape[1], 3);  // B, G, R planes; NV21's luma and two chroma planes
    EXPECT_EQ(shape[2], c.ih);
    EXPECT_EQ(shape[3], c.iw);
  }
}

// "fix_scale" stretches the frame over the s1 x s0 input, but the
// detection stage reads the proposals at the frame's own ratio: s0 over
// the shorter side, unless the longer side would then pass s1.
TEST_F(Detector, FixScaleRegionsUseTheShorterSidesRatio) {
  json config = BaseConfig();
  config.update({{"resize_type", "fix_scale"}, {"scale", {{32, 128}}}});
  config["det"] = {{"det_mod", "det"}, {"det_thres", 0.5}, {"det_nms", 0.5}};
  Script("rpn").runs = {detect_test::SingleGroupOutputs(4, 16, 0, 0, 0.9f)};
  dz_test::ScriptedBlob cls = MakeBlob("cls", {1, 2, 1, 1});
  cls.values = {0.f, 0.9f};
  Script("det").runs = {{MakeBlob("bbox", {1, 8, 1, 1}), cls}};
  auto hunter = MakeHunter(config, {"rpn", "det"});
  ASSERT_NE(hunter, nullptr);
  Results r;
  Detect(hunter.get(), frame, &r);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Script("rpn").inputs.at(0).at(0).shape, (std::array<int, 4>{1, 3, 32, 128}));
  // Anchor (0, 0, 15, 15) on the 128 x 32 input maps to x 1..15 and y
  // 1..(14 * 127 / 31 + 1) of the frame; r = 32 / 128.
  const auto& region = Script("det").inputs.at(0).back();
  EXPECT_FLOAT_EQ(region.FloatAt(1), 1.f * 0.25f);
  EXPECT_FLOAT_EQ(region.FloatAt(3), 15.f * 0.25f);
  EXPECT_FLOAT_EQ(region.FloatAt(4), (14.f * 127.f / 31.f + 1.f) * 0.25f);
  // A 200 x 20 frame: 32 / 20 would take the longer side to 320, past 128,
  // so r = 128 / 200.
  Results wide;
  Detect(hunter.get(), ImageOver(photo, 200, 20, CV_PIX_FMT_BGR888), &wide);
  ASSERT_EQ(wide.code, 0);
  const auto& bound = Script("det").inputs.at(1).back();
  const float r2 = 128.f / 200.f;
  EXPECT_FLOAT_EQ(bound.FloatAt(1), 1.f * r2);
  EXPECT_FLOAT_EQ(bound.FloatAt(3), (14.f * 199.f / 127.f + 1.f) * r2);
  EXPECT_FLOAT_EQ(bound.FloatAt(4), (14.f * 19.f / 31.f + 1.f) * r2);
}

TEST_F(Detector, EqualisationWorksOnCopies) {
  // Grey input used as it is ("none"), per-scale equalisation: the caller's
  // frame stays as it was, the network sees the equalised copy.
  json config = BaseConfig();
  config.update({{"inputimage_format", "gray"}, {"resize_type", "none"}, {"equalize_hist", true},
                 {"equalize_threshold", 200}, {"equalize_threshold2", 50},
                 {"filter", {{"det_thres_high", 1.0}}}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(2, 2, 0, 0, 0.f)};
  Script("filter");
  auto hunter = MakeHunter(config, {"rpn", "filter"});
  ASSERT_NE(hunter, nullptr);
  std::vector<uint8_t> dark(16 * 12);
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = static_cast<uint8_t>(i % 60);
  const std::vector<uint8_t> before = dark;
  const cv_image_t image = ImageOver(dark, 16, 12, CV_PIX_FMT_GRAY8);
  Results r;
  Detect(hunter.get(), image, &r);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(dark, before);
  EXPECT_EQ(hunter->param().equalize_state, 2);
  const auto& in = Script("rpn").inputs.at(0).at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 1, 12, 16}));
  EXPECT_EQ(in.FloatAt(0), 0.f);
  EXPECT_GT(in.FloatAt(59), 200.f);  // the brightest grey is stretched to the top
  // Every call starts from state 0: a bright frame after the dark one.
  std::vector<uint8_t> bright(16 * 12, 220);
  Results again;
  Detect(hunter.get(), ImageOver(bright, 16, 12, CV_PIX_FMT_GRAY8), &again);
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(hunter->param().equalize_state, 0);
}

// CLAHE works on a copy of a dark frame before any scale runs.
TEST_F(Detector, ClaheWorksOnACopyBeforeTheScales) {
  json config = BaseConfig();
  config.update({{"clahe", true}, {"equalize_hist", false}, {"equalize_threshold", 200},
                 {"equalize_threshold2", 10}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  std::vector<uint8_t> dark(64 * 64 * 3);
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = static_cast<uint8_t>(20 + (i / 3 * 7) % 40);
  const std::vector<uint8_t> before = dark;
  Results r;
  Detect(hunter.get(), ImageOver(dark, 64, 64, CV_PIX_FMT_BGR888), &r);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(dark, before);
  EXPECT_EQ(hunter->param().equalize_state, 1);  // mean 39: dark, not below 10
  ASSERT_EQ(Script("rpn").inputs.size(), 1u);
  const auto& in = Script("rpn").inputs[0][0];
  ASSERT_EQ(in.shape, (std::array<int, 4>{1, 3, 64, 64}));  // r = 1
  int changed = 0;
  for (int i = 0; i < 64 * 64; ++i) changed += in.FloatAt(i) != static_cast<float>(dark[static_cast<size_t>(3 * i)]);
  EXPECT_GT(changed, 0);
}

TEST_F(Detector, CallerFrameWithPaddedRows) {
  json config = BaseConfig();
  config.update({{"inputimage_format", "gray"}, {"resize_type", "none"}, {"is_int8", true},
                 {"size_divisor", 8}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(2, 2, 0, 0, 0.f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  std::vector<uint8_t> rows(10 * 3, 255);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) rows[y * 10 + x] = static_cast<uint8_t>(10 * y + x);
  Results r;
  Detect(hunter.get(), ImageOver(rows, 5, 3, CV_PIX_FMT_GRAY8, 10), &r);
  EXPECT_EQ(r.code, 0);
  const auto& in = Script("rpn").inputs.at(0).at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 1, 8, 8}));
  EXPECT_EQ(in.type, sdk_cv::ELEM_U8);
  EXPECT_EQ(in.ByteAt(8 + 4), 14);
  EXPECT_EQ(in.ByteAt(8 + 5), 0);  // padding, not the frame's row gap
  EXPECT_EQ(in.ByteAt(2 * 8 + 1), 21);
}

TEST_F(Detector, FillBoundsCanvasAndNearestResize) {
  json config = BaseConfig();
  config.update({{"resize_type", "fill_bnd"}, {"scale", {{32, 48}}}, {"inputimage_format", "gray"}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(4, 6, 0, 2, 0.9f),
                        detect_test::SingleGroupOutputs(4, 6, 1, 0, 0.9f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  cv_common_detection_hunter_set_resize_nearest(hunter.get(), 1);
  EXPECT_TRUE(hunter->param().is_resize_nearest);
  std::vector<uint8_t> bright(100 * 40, 200);
  Results r;
  Detect(hunter.get(), ImageOver(bright, 100, 40, CV_PIX_FMT_GRAY8), &r);
  // r = min(32 / 40, 48 / 100) = 0.48: a 48 x 19 image on a 48 x 32 canvas.
  const auto& in = Script("rpn").inputs.at(0).at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 1, 32, 48}));
  EXPECT_EQ(in.FloatAt(18 * 48 + 47), 200.f);
  EXPECT_EQ(in.FloatAt(19 * 48), 0.f);
  // Boxes map back through the 48 x 19 image, not the canvas (which would
  // squeeze them into the frame's top 60%): the anchor of cell (row 0,
  // column 2) is (16, 0, 31, 15); x -> (x - 1) * 99 / 47 + 1, y -> (y - 1) *
  // 39 / 18 + 1, clamped to [1, 40].
  auto to = [](float v, float frame, float input) {
    return static_cast<int>(std::clamp((v - 1.f) * (frame - 1.f) / (input - 1.f) + 1.f, 1.f, frame));
  };
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.boxes[0].rect.left, to(16, 100, 48));
  EXPECT_EQ(r.boxes[0].rect.top, 1);
  EXPECT_EQ(r.boxes[0].rect.right, to(31, 100, 48));
  EXPECT_EQ(r.boxes[0].rect.bottom, to(15, 40, 19));
  // A portrait frame would reach below the canvas: it is cut to it, and its
  // boxes map through the whole 19 x 48 image. Cell (row 1, column 0):
  // anchor (0, 8, 15, 23).
  std::vector<uint8_t> portrait(40 * 100, 200);
  Results tall;
  Detect(hunter.get(), ImageOver(portrait, 40, 100, CV_PIX_FMT_GRAY8), &tall);
  EXPECT_EQ(tall.code, 0);
  EXPECT_EQ(Script("rpn").inputs.at(1).at(0).FloatAt(31 * 48 + 18), 200.f);
  ASSERT_EQ(tall.count, 1);
  EXPECT_EQ(tall.boxes[0].rect.left, 1);
  EXPECT_EQ(tall.boxes[0].rect.top, to(8, 100, 48));
  EXPECT_EQ(tall.boxes[0].rect.right, to(15, 40, 19));
  EXPECT_EQ(tall.boxes[0].rect.bottom, to(23, 100, 48));
}

// A BGR frame on the canvas keeps whole rows: every byte of every pixel of
// the placed 48 x 19 image (r = 0.48), and nothing below it.
TEST_F(Detector, FillBoundsCanvasCarriesWholeBgrRows) {
  json config = BaseConfig();
  config.update({{"resize_type", "fill_bnd"}, {"scale", {{32, 48}}}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(4, 6, 0, 0, 0.f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  const float tint[3] = {40.f, 160.f, 220.f};
  std::vector<uint8_t> tinted(100 * 40 * 3);
  for (size_t i = 0; i < tinted.size(); ++i) tinted[i] = static_cast<uint8_t>(tint[i % 3]);
  Results r;
  Detect(hunter.get(), ImageOver(tinted, 100, 40, CV_PIX_FMT_BGR888), &r);
  ASSERT_EQ(r.code, 0);
  const auto& in = Script("rpn").inputs.at(0).at(0);
  ASSERT_EQ(in.shape, (std::array<int, 4>{1, 3, 32, 48}));
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 48; ++x) {
      ASSERT_EQ(in.FloatAt((c * 32 + 18) * 48 + x), tint[c]) << c << " column " << x;
      ASSERT_EQ(in.FloatAt((c * 32 + 19) * 48 + x), 0.f) << c << " column " << x;
    }
}

// On an NV21 canvas the chroma rows follow the luma rows they belong to:
// a frame of one colour gives one colour over the whole placed image.
TEST_F(Detector, FillBoundsCanvasCarriesEveryChromaRow) {
  json config = BaseConfig();
  config.update({{"resize_type", "fill_bnd"}, {"scale", {{32, 48}}}, {"inputimage_format", "nv21"}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(4, 6, 0, 0, 0.f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  std::vector<uint8_t> tinted(100 * 40 * 3);
  for (size_t i = 0; i < tinted.size(); i += 3) tinted[i] = 40, tinted[i + 1] = 160, tinted[i + 2] = 220;
  Results r;
  Detect(hunter.get(), ImageOver(tinted, 100, 40, CV_PIX_FMT_BGR888), &r);
  ASSERT_EQ(r.code, 0);
  // r = 0.48: a 48 x 18 image (even sides) in the top-left of 48 x 32.
  const auto& in = Script("rpn").inputs.at(0).at(0);
  ASSERT_EQ(in.shape, (std::array<int, 4>{1, 3, 32, 48}));
  for (int c = 0; c < 3; ++c) {
    const float first = in.FloatAt(c * 32 * 48 + 10);
    if (c > 0) {
      EXPECT_NE(first, in.FloatAt(c * 32 * 48 + 30 * 48 + 10)) << "a tint, not the empty canvas";
    }
    for (int y : {1, 2, 17}) EXPECT_EQ(in.FloatAt((c * 32 + y) * 48 + 10), first) << c << " row " << y;
  }
}

// A grey frame resized straight into the blob: its mirror view is the plain
// view flipped left to right, for a grey and for a colour network.
TEST_F(Detector, AMirrorViewOfAResizedGreyFrame) {
  std::vector<uint8_t> grey(64 * 32);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(3 * (i % 64) + i / 64);
  for (const char* format : {"gray", "bgr"}) {
    SCOPED_TRACE(format);
    json config = BaseConfig();
    config.update({{"inputimage_format", format}, {"mirror", true}, {"ignore_orientation", true},
                   {"scale_stop_score", 0.95}, {"scale", {{32, 128}}}});
    Script("rpn").runs = {detect_test::SingleGroupOutputs(4, 8, 0, 0, 0.f)};
    Script("rpn").inputs.clear();
    auto hunter = MakeHunter(config, {"rpn"});
    ASSERT_NE(hunter, nullptr);
    Results r;
    Detect(hunter.get(), ImageOver(grey, 64, 32, CV_PIX_FMT_GRAY8), &r);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(Script("rpn").inputs.size(), 2u);
    const auto& plain = Script("rpn").inputs[0][0];
    const auto& mirrored = Script("rpn").inputs[1][0];
    ASSERT_EQ(mirrored.shape, plain.shape);
    const int planes = plain.shape[1], h = plain.shape[2], w = plain.shape[3];
    ASSERT_EQ(w, 64);
    for (int c = 0; c < planes; ++c)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(mirrored.FloatAt((c * h + y) * w + x), plain.FloatAt((c * h + y) * w + w - 1 - x))
              << c << " " << x << "," << y;
  }
}

// Without a resize the network reads the caller's frame itself; its mirror
// view reads a mirrored copy, and the caller's frame stays as it was.
TEST_F(Detector, AMirrorViewOfTheUnscaledCallerFrame) {
  json config = BaseConfig();
  config.update({{"resize_type", "none"}, {"mirror", true}, {"ignore_orientation", true},
                 {"scale_stop_score", 0.95}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  const std::vector<uint8_t> before = photo;
  Results r;
  Detect(hunter.get(), frame, &r);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(photo, before);
  ASSERT_EQ(Script("rpn").inputs.size(), 2u);
  const auto& plain = Script("rpn").inputs[0][0];
  const auto& mirrored = Script("rpn").inputs[1][0];
  ASSERT_EQ(mirrored.shape, (std::array<int, 4>{1, 3, 128, 128}));
  for (int y : {0, 77})
    for (int x : {0, 5, 127})
      for (int c = 0; c < 3; ++c) {
        const int at = (c * 128 + y) * 128 + x;
        EXPECT_EQ(plain.FloatAt(at), photo[static_cast<size_t>(3 * (y * 128 + x) + c)]);
        EXPECT_EQ(mirrored.FloatAt(at), photo[static_cast<size_t>(3 * (y * 128 + 127 - x) + c)]);
      }
}

// The 48 x 48 refinement network rescores each proposal; with zero means
// and spreads it keeps the box, and a score below its minimum drops it.
TEST_F(Detector, RefinementRescoresTheProposals) {
  Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 3, 5, 0.95f)};
  dz_test::ScriptedBlob scores = MakeBlob("prob", {1, 2, 1, 1});
  scores.values = {0.2f, 0.8f};
  Script("face_deploy_x48_bbox").runs = {{MakeBlob("bbox", {1, 8, 1, 1}), scores}};
  auto hunter = MakeHunter(BaseConfig(), {"rpn", "face_deploy_x48_bbox"},
                           {{"stage2_parameters", R"({"score_threshold": [0, 0, 0.5], "nms_threshold": 0.45})"},
                            {"stage2_mean_std", std::string(64, '\0')}});
  ASSERT_NE(hunter, nullptr);
  Results r;
  Detect(hunter.get(), frame, &r);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.boxes[0].score, 0.8f);
  // The proposal of the first test: cell (3, 5) on the 64 x 64 input.
  auto map = [](float v) { return static_cast<int>((v - 1.f) * 127.f / 63.f + 1.f); };
  EXPECT_EQ(r.boxes[0].rect.left, map(40.f));
  EXPECT_EQ(r.boxes[0].rect.bottom, map(39.f));
  EXPECT_EQ(Script("face_deploy_x48_bbox").inputs.at(0).at(0).shape, (std::array<int, 4>{1, 3, 48, 48}));
  scores.values = {0.6f, 0.4f};
  Script("face_deploy_x48_bbox").runs = {{MakeBlob("bbox", {1, 8, 1, 1}), scores}};
  Results dropped;
  Detect(hunter.get(), frame, &dropped);
  EXPECT_EQ(dropped.code, 0);
  EXPECT_EQ(dropped.count, 0);
}

TEST_F(Detector, PartWayFailureKeepsTheCallersValues) {
  json config = BaseConfig();
  config.update({{"inputimage_format", "nv21"}, {"resize_type", "fix_width_height"}, {"scale", {{1, 1}}}});
  Script("rpn").runs = {detect_test::SingleGroupOutputs(2, 2, 0, 0, 0.9f)};
  auto hunter = MakeHunter(config, {"rpn"});
  ASSERT_NE(hunter, nullptr);
  cv_detection_result_t sentinel;
  cv_detection_result_t* out = &sentinel;
  int count = 42;
  EXPECT_LT(cv_common_detection_detect(hunter.get(), &frame, &out, &count), 0);
  EXPECT_EQ(out, &sentinel);
  EXPECT_EQ(count, 42);
  // A network that throws comes back as its code.
  config = BaseConfig();
  config["rpn_output_name"] = json::array({json::array({"s0", "d0"}), json::array({"s1", "d1"})});
  config["stride"] = {{8, 8}, {8, 8}};
  config["anchors"] = {{0, 0, 7, 7}, {0, 0, 7, 7}};
  Script("rpn").runs.clear();
  auto groups = MakeHunter(config, {"rpn"});
  ASSERT_NE(groups, nullptr);
  Results r;
  Detect(groups.get(), frame, &r);
  EXPECT_EQ(r.code, 0);  // missing blobs: that stage has no boxes
  EXPECT_EQ(r.count, 0);
}

TEST_F(Detector, ThresholdsReinitAndNetworkRelease) {
  json config = BaseConfig();
  config["rpn"]["rpn_thres_low2"] = 0.1;
  config["det"] = {{"det_mod", "det"}, {"det_thres", 0.6}, {"det_thres_low2", 0.2}};
  config["filter"] = {{"filter_thres", 0.7}, {"filter_thres_low", 0.3}};
  Script("rpn");
  Script("det");
  Script("filter");
  Script("face_deploy_x48_bbox");
  const std::vector<std::pair<std::string, std::string>> stage2 = {
      {"stage2_parameters", R"({"score_threshold": [0, 0, 0.5], "nms_threshold": 0.45})"},
      {"stage2_mean_std", std::string(64, '\0')}};
  struct Case {
    std::vector<std::string> nets;
    json config;
    float threshold;
  };
  json single = BaseConfig();
  single["rpn"]["rpn_thres_low2"] = 0.1;
  json with_det = config;
  with_det.erase("filter");
  json filter_low2 = single;
  filter_low2["filter"] = {{"filter_thres", 0.7}, {"filter_thres_low", 0.3}, {"filter_thres_low2", 0.25}};
  const Case cases[] = {{{"rpn"}, single, 0.1f},
                        {{"rpn", "det"}, with_det, 0.2f},
                        {{"rpn", "det", "face_deploy_x48_bbox"}, with_det, 0.45f},
                        {{"rpn", "det", "face_deploy_x48_bbox", "filter"}, config, 0.3f},
                        {{"rpn", "filter"}, filter_low2, 0.25f}};
  for (const Case& c : cases) {
    auto hunter = MakeHunter(c.config, c.nets, stage2);
    ASSERT_NE(hunter, nullptr) << c.nets.size();
    float t = -1.f;
    EXPECT_EQ(cv_common_detection_get_threshold(hunter.get(), &t), 0);
    EXPECT_EQ(t, c.threshold);
  }
  // Missing networks or refinement entries refuse the package.
  EXPECT_EQ(MakeHunter(config, {"rpn", "face_deploy_x48_bbox", "filter"}, stage2), nullptr);
  EXPECT_EQ(MakeHunter(with_det, {"rpn", "det", "face_deploy_x48_bbox"}, {stage2[0]}), nullptr);
  EXPECT_EQ(MakeHunter(config, {"rpn", "det"}), nullptr);

  Package package("M_Hunter", {{"parameters", config.dump()}}, {"rpn", "det", "filter"});
  Hunter hunter;
  ASSERT_TRUE(hunter.Init(package.get()));
  EXPECT_FALSE(hunter.Init(package.get()));
  cv_common_detection_hunter_release_nets(&hunter);
  cv_common_detection_hunter_release_nets(nullptr);
  EXPECT_EQ(Script("rpn").releases, 1);
  EXPECT_EQ(Script("det").releases, 1);
  EXPECT_EQ(Script("filter").releases, 1);
  Results r;
  Detect(&hunter, frame, &r);
  EXPECT_EQ(r.code, 0);
}

TEST_F(Detector, CInterfaceCodes) {
  Script("rpn");
  Package good("M_Hunter_x", {{"parameters", BaseConfig().dump()}}, {"rpn"});
  Package bare("M_Hunter_y", {}, {"rpn"});
  cv_detector_hunter_t* marker = reinterpret_cast<cv_detector_hunter_t*>(&good);
  cv_detector_hunter_t* out = marker;
  EXPECT_EQ(cv_common_detection_hunter_create(nullptr, &out), -1);
  EXPECT_EQ(out, marker);
  EXPECT_EQ(cv_common_detection_hunter_create(good.handle(), nullptr), -1);
  EXPECT_EQ(cv_common_detection_hunter_create(bare.handle(), &out), -8);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(cv_common_detection_hunter_create(good.handle(), &out), 0);
  ASSERT_NE(out, nullptr);

  Results r;
  cv_image_t no_data = frame;
  no_data.data = nullptr;
  EXPECT_EQ(cv_common_detection_detect(nullptr, &frame, &r.boxes, &r.count), -2);
  EXPECT_EQ(cv_common_detection_detect(out, nullptr, &r.boxes, &r.count), -1);
  EXPECT_EQ(cv_common_detection_detect(out, &no_data, &r.boxes, &r.count), -1);
  EXPECT_EQ(cv_common_detection_detect(out, &frame, nullptr, &r.count), -1);
  EXPECT_EQ(cv_common_detection_detect(out, &frame, &r.boxes, nullptr), -1);
  float t = 0.f;
  EXPECT_EQ(cv_common_detection_get_threshold(nullptr, &t), -2);
  EXPECT_EQ(cv_common_detection_get_threshold(out, nullptr), -1);
  EXPECT_TRUE(Script("rpn").inputs.empty());
  cv_common_detection_hunter_destroy(out);
  cv_common_detection_hunter_destroy(nullptr);
  cv_common_detection_release_result(nullptr);

  EXPECT_LT(cv_common_detection_hunter_create_from_file("/nonexistent/detect.model", &out), 0);
  const std::string bytes = dz_test::WriteDetectorPackage(
      "M_Hunter_file", {{"parameters", BaseConfig().dump()}}, {"rpn"});
  dz_test::TempFile file(bytes, ".model");
  EXPECT_EQ(cv_common_detection_hunter_create_from_file(file.path().c_str(), nullptr), -1);
  // From a file the network goes to the engine, and its empty description
  // gives a network without an input: refused when the detector is made,
  // not at its first Detect. The package is closed again before returning.
  out = marker;
  EXPECT_EQ(cv_common_detection_hunter_create_from_file(file.path().c_str(), &out), -8);
  EXPECT_EQ(out, nullptr);
  Package engine("M_Hunter_e", {{"parameters", BaseConfig().dump()}}, {"rpn"});
  ASSERT_EQ(cv_common_model_set_net_options(engine.handle(), nullptr, 1, nullptr), 0);
  EXPECT_EQ(cv_common_detection_hunter_create(engine.handle(), &out), -8);
  EXPECT_EQ(out, nullptr);
  // A detector that was never initialised refuses to detect.
  Hunter idle;
  EXPECT_EQ(idle.Detect(&frame, &r.boxes, &r.count), -4);
}

TEST_F(Detector, KindFromPackageName) {
  struct Case {
    const char* name;
    std::string parameters;
    int code;
    int kind;
  };
  const Case cases[] = {
      {"M_Zududo_Hunter", "not json", 0, 1},
      {"Devir_v2", "", 0, 1},
      {"x_Ziradov", "", 0, 1},
      {"M_Hunter_Face", R"({"det": false, "rpn": {"rpn_output_orientation": true}})", 0, 7},
      {"M_Hunter_Face", R"({"det": null})", 0, 1},
      {"M_Hunter_Face", "{", -8, 0},
      {"M_hunter_face", "{}", -8, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> customs;
    if (!c.parameters.empty()) customs.push_back({"parameters", c.parameters});
    Package package(c.name, customs, {});
    int kind = -1;
    EXPECT_EQ(cv_common_detection_kind_from_package(package.handle(), &kind), c.code) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name << " " << c.parameters;
  }
  int kind = 0;
  EXPECT_EQ(cv_common_detection_kind_from_package(nullptr, &kind), -1);
}

cv_detection_result_t Record(int left, int top, int right, int bottom, float score, int label) {
  cv_detection_result_t r{};
  r.rect = {left, top, right, bottom};
  r.score = score;
  r.label = label;
  r.rotation = 3;
  return r;
}

TEST(LabelPair, Reduction) {
  struct Case {
    std::vector<cv_detection_result_t> in;
    int detect_label;
    int count;
    int label, rotation, left;
  };
  const auto plate = Record(10, 10, 110, 60, 0.9f, 1);
  const auto chars = Record(12, 40, 30, 58, 0.8f, 2);
  const Case cases[] = {
      {{Record(0, 0, 5, 5, 0.5f, 0), plate, chars}, 1, 1, 2, 1, 10},
      {{chars, plate}, 1, 1, 2, 1, 10},
      {{plate}, 1, 1, 1, 3, 10},
      {{chars, chars}, 1, 0, 0, 0, 0},
      // |dl - dr| = |db - dt| = 0: the vertical rule, db <= dt gives 2.
      {{Record(0, 0, 10, 10, 0.9f, 1), Record(0, 0, 10, 10, 0.8f, 2)}, 2, 1, 3, 2, 0},
      // dl 0, dr 0, dt 0, db 4: o = 0.
      {{Record(0, 0, 10, 10, 0.9f, 1), Record(0, 0, 10, 14, 0.8f, 2)}, 1, 1, 1, 0, 0},
      // Scores of 0 are never chosen.
      {{Record(0, 0, 10, 10, 0.f, 1)}, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto* array = new cv_detection_result_t[c.in.size()];
    std::copy(c.in.begin(), c.in.end(), array);
    cv_detection_result_t* out = array;
    int count = static_cast<int>(c.in.size());
    vizov::detection::ReduceToLabelPair(c.detect_label, &out, &count);
    EXPECT_EQ(count, c.count);
    if (c.count == 0) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    EXPECT_EQ(out[0].label, c.label);
    EXPECT_EQ(out[0].rotation, c.rotation);
    EXPECT_EQ(out[0].rect.left, c.left);
    cv_common_detection_release_result(out);
  }
  cv_detection_result_t* none = nullptr;
  int zero = 0;
  vizov::detection::ReduceToLabelPair(1, &none, &zero);
  EXPECT_EQ(zero, 0);
}

TEST_F(Detector, LabelPairAdapterInit) {
  using Adapter = vizov::detection::DetectorHunterLicenseAdapter<cv_detection_result_t>;
  struct Case {
    json extend;
    bool ok;
  };
  const Case cases[] = {
      {json(), true},
      {{{"orient", {{"classtypes", {"bg", "plate", "char"}}, {"detect_label", "char"}}}}, true},
      {{{"orient", {{"classtypes", {"bg", "plate"}}, {"detect_label", "plate"}}}}, false},
      {{{"orient", {{"classtypes", {"bg", "plate", "char"}}, {"detect_label", "bg"}}}}, false},
      {{{"orient", {{"classtypes", {"bg", "plate", "char"}}, {"detect_label", 1}}}}, false},
      {{{"orient", {{"classtypes", {"bg", "plate", "char"}}}}}, false},
      {{{"orient", {{"classtypes", {"bg", "plate", "char"}}, {"detect_label", "car"}}}}, false},
  };
  // Two labelled boxes from an all-in-one network keeping its labels.
  json config = BaseConfig();
  config.update({{"rpn_output_name", json::array({json::array({"s0", "d0"}), json::array({"s1", "d1"})})}, {"stride", {{8, 8}, {8, 8}}},
                 {"anchors", {{10, 10, 110, 60}, {12, 40, 30, 58}}}, {"all_in_one", true},
                 {"keep_label", true}});
  config["scale"] = {{128, 128}};
  dz_test::ScriptedBlob s0 = MakeBlob("s0", {1, 3, 1, 1}), s1 = MakeBlob("s1", {1, 3, 1, 1});
  s0.values = {0.f, 0.9f, 0.f};
  s1.values = {0.f, 0.f, 0.8f};
  Script("rpn").named = {s0, MakeBlob("d0", {1, 4, 1, 1}), s1, MakeBlob("d1", {1, 4, 1, 1})};
  for (const Case& c : cases) {
    json doc = config;
    if (!c.extend.is_null()) doc["extend_process_param"] = c.extend;
    Package package("M_Hunter_plate", {{"parameters", doc.dump()}}, {"rpn"});
    Adapter adapter;
    EXPECT_FALSE(adapter.Init(nullptr));
    EXPECT_EQ(adapter.Init(package.get()), c.ok) << c.extend.dump();
    if (!c.ok) continue;
    Results r;
    Detect(&adapter, frame, &r);
    ASSERT_EQ(r.code, 0);
    if (c.extend.is_null()) {
      EXPECT_EQ(r.count, 2);
    } else {
      ASSERT_EQ(r.count, 1);
      EXPECT_EQ(r.boxes[0].label, 2);  // o = 1
      EXPECT_EQ(r.boxes[0].rotation, 1);
      EXPECT_EQ(r.boxes[0].rect.left, 12);
    }
  }
}

// Integer settings saturate at the int limit and load (a size is no fault of
// its own); the frame they would ask for is refused as out of memory on
// every detection, never allocated or overflowed.
TEST_F(Detector, SizesAtTheIntLimitAreRefusedPerFrame) {
  json divisor = BaseConfig();
  divisor["size_divisor"] = INT_MAX;
  json sides = BaseConfig();
  sides["resize_type"] = "fix_range";
  sides["scale"] = {{INT_MAX, INT_MAX}};
  for (const json& config : {divisor, sides}) {
    SCOPED_TRACE(config.dump());
    Script("rpn").runs = {detect_test::SingleGroupOutputs(8, 8, 0, 0, 0.f)};
    auto hunter = MakeHunter(config, {"rpn"});
    ASSERT_NE(hunter, nullptr);
    Results r;
    Detect(hunter.get(), frame, &r);
    EXPECT_EQ(r.code, CV_E_OUTOFMEMORY);
  }
}

}  // namespace
