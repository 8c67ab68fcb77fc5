#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>

#include "detect_test_kit.h"
#include "rcnnDetect.h"

namespace {

using detect_test::json;
using dz_test::MakeBlob;
using dz_test::ScriptedBlob;

DetectionBox Box(float x1, float y1, float x2, float y2, float score = 0.f, int label = 0) {
  DetectionBox b;
  b.x1 = x1, b.y1 = y1, b.x2 = x2, b.y2 = y2, b.score = score, b.label = label;
  return b;
}

// x1, y1, x2, y2 of a box, to compare all four at once.
std::array<float, 4> Sides(const DetectionBox& b) { return {b.x1, b.y1, b.x2, b.y2}; }

DetectorHunterParam Param(const json& doc) {
  DetectorHunterParam p;
  std::istringstream in(doc.dump());
  EXPECT_TRUE(parse_hunter_parameters("parameters", in, &p));
  return p;
}

std::vector<protector::ShadowBlob> Views(std::vector<ScriptedBlob>& blobs) {
  std::vector<protector::ShadowBlob> out;
  for (ScriptedBlob& b : blobs)
    out.emplace_back(b.values.data(), b.shape, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                     sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  return out;
}

std::vector<int> Kept(const std::vector<DetectionBox>& boxes, int mode, float threshold) {
  std::vector<int> kept;
  suppressBoxes(boxes.data(), static_cast<int>(boxes.size()), &kept, mode, threshold);
  return kept;
}

TEST(SuppressBoxes, MeasuresAndStrictness) {
  const std::vector<DetectionBox> pair = {Box(0, 0, 9, 9), Box(5, 0, 14, 9)};
  struct Case {
    int mode;
    float threshold;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {0, 0.3f, {0}},          // IoU 1/3 above 0.3
      {0, 1.f / 3.f, {0, 1}},  // equal does not suppress
      {1, 0.49f, {0}},         // larger own-area ratio 0.5
      {1, 0.5f, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Kept(pair, c.mode, c.threshold), c.kept) << c.mode << " " << c.threshold;
  // Different labels never suppress each other; a nested box falls in mode 1.
  EXPECT_EQ(Kept({Box(0, 0, 9, 9, 0, 1), Box(0, 0, 9, 9, 0, 2)}, 0, 0.f), (std::vector<int>{0, 1}));
  EXPECT_EQ(Kept({Box(0, 0, 99, 99), Box(10, 10, 19, 19)}, 1, 0.99f), (std::vector<int>{0}));
  EXPECT_EQ(Kept({Box(0, 0, 99, 99), Box(10, 10, 19, 19)}, 0, 0.5f), (std::vector<int>{0, 1}));
  // Boxes apart on both axes share nothing (two negative sides are no area),
  // nor do boxes apart on one axis: even a threshold below 0 keeps them.
  EXPECT_EQ(Kept({Box(0, 0, 9, 9), Box(20, 20, 29, 29)}, 0, 0.5f), (std::vector<int>{0, 1}));
  EXPECT_EQ(Kept({Box(0, 0, 9, 9), Box(5, 20, 14, 29)}, 0, -0.5f), (std::vector<int>{0, 1}));
  EXPECT_EQ(Kept({Box(0, 0, 9, 9), Box(5, 5, 14, 14)}, 0, -0.5f), (std::vector<int>{0}));
  // A kept box suppresses only later ones; order is the input order.
  EXPECT_EQ(Kept({Box(50, 50, 59, 59), Box(0, 0, 9, 9), Box(1, 0, 10, 9)}, 0, 0.5f),
            (std::vector<int>{0, 1}));

  std::vector<DetectionBox> ties = {Box(0, 0, 1, 1, 0.5f, 1), Box(0, 0, 1, 1, 0.9f, 2),
                                    Box(0, 0, 1, 1, 0.5f, 3)};
  sortByScore(ties);
  EXPECT_EQ(ties[0].label, 2);
  EXPECT_EQ(ties[1].label, 1);
  EXPECT_EQ(ties[2].label, 3);
}

TEST(SuppressBoxes, OverlapMeasuresByHand) {
  // 11 x 11 inclusive boxes 5 apart: inclusive 6 x 11 shared; plain 10 x 10
  // boxes sharing 5 x 10.
  const DetectionBox a = Box(0, 0, 10, 10), b = Box(5, 0, 15, 10);
  EXPECT_FLOAT_EQ(OverlapIoU(a, b), 66.f / (121.f + 121.f - 66.f));
  EXPECT_FLOAT_EQ(OverlapIoUPlain(a, b), 50.f / (100.f + 100.f - 50.f));
  // Nested: the smaller box lies wholly inside, whichever comes first.
  const DetectionBox outer = Box(0, 0, 19, 19), inner = Box(5, 5, 14, 14);
  EXPECT_FLOAT_EQ(OverlapMaxRatio(outer, inner), 1.f);
  EXPECT_FLOAT_EQ(OverlapMaxRatio(inner, outer), 1.f);
  EXPECT_FLOAT_EQ(OverlapMaxRatio(a, b), 66.f / 121.f);
  // Away from the origin: 10 x 20 and 20 x 10 boxes sharing 10 x 5.
  EXPECT_FLOAT_EQ(OverlapIoUPlain(Box(10, 20, 20, 40), Box(10, 35, 30, 45)), 50.f / (200.f + 200.f - 50.f));
  EXPECT_FLOAT_EQ(OverlapIoU(Box(0, 0, 9, 9), Box(20, 20, 29, 29)), 0.f);
  EXPECT_FLOAT_EQ(OverlapIoUPlain(Box(0, 0, 9, 9), Box(20, 20, 29, 29)), 0.f);
}

// Boxes apart on one axis only have one negative inclusive side: that is no
// shared area in any measure, not a negative one.
TEST(SuppressBoxes, BoxesApartOnOneAxisOverlapByNothing) {
  const struct {
    DetectionBox a, b;
  } pairs[] = {{Box(0, 0, 9, 9), Box(20, 0, 29, 9)}, {Box(0, 0, 9, 9), Box(3, 20, 12, 29)},
               {Box(20, 5, 29, 14), Box(0, 0, 9, 9)}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.b.x1 << "," << p.b.y1);
    EXPECT_EQ(OverlapIoU(p.a, p.b), 0.f);
    EXPECT_EQ(OverlapIoUPlain(p.a, p.b), 0.f);
    EXPECT_EQ(OverlapMaxRatio(p.a, p.b), 0.f);
  }
}

// The larger-ratio measure counts the share of either box: a kept small box
// wholly inside a later large one removes it, as the large one removes a
// later small one.
TEST(SuppressBoxes, LargerRatioTakesEitherBoxsShare) {
  const DetectionBox small = Box(10, 10, 19, 19), large = Box(0, 0, 99, 99);
  EXPECT_EQ(Kept({small, large}, 1, 0.99f), (std::vector<int>{0}));
  EXPECT_EQ(Kept({large, small}, 1, 0.99f), (std::vector<int>{0}));
  EXPECT_EQ(Kept({small, large}, 0, 0.5f), (std::vector<int>{0, 1}));
}

// A mapped coordinate lands inside [1, frame side]: below 1 and NaN give 1,
// anything past the side gives the side.
TEST(BoxDecoding, MappedCoordinatesStayInTheFrame) {
  const struct {
    float v;
    int frame, input;
    float want;
  } cases[] = {{NAN, 64, 64, 1.f},      {NAN, 640, 320, 1.f},    {0.5f, 64, 64, 1.f},
               {64.5f, 64, 64, 64.f},   {320.25f, 640, 320, 640.f}, {1.f, 640, 320, 1.f},
               {320.f, 640, 320, 640.f}};
  for (const auto& c : cases)
    EXPECT_EQ(MapToFrame(c.v, c.frame, c.input), c.want) << c.v << " " << c.frame << "/" << c.input;
}

// Equal scores keep their input order however many boxes there are.
TEST(SuppressBoxes, SortKeepsTheOrderOfEqualScoresInLongLists) {
  std::vector<DetectionBox> boxes;
  for (int i = 0; i < 64; ++i) boxes.push_back(Box(0, 0, 1, 1, (i * 7 % 3) * 0.25f, i));
  sortByScore(boxes);
  for (size_t i = 1; i < boxes.size(); ++i) {
    ASSERT_GE(boxes[i - 1].score, boxes[i].score) << i;
    if (boxes[i - 1].score == boxes[i].score) {
      ASSERT_LT(boxes[i - 1].label, boxes[i].label) << i;
    }
  }
}

// A blob's view needs a float value for every position its shape names: a
// blob one value short, or of bytes, has none.
TEST(BlobViews, ShapesNeedTheirValues) {
  std::vector<float> values(6, 1.f);
  const struct {
    int count;
    sdk_cv::ElementType type;
    bool ok;
  } cases[] = {{6, sdk_cv::ELEM_F32, true}, {5, sdk_cv::ELEM_F32, false}, {6, sdk_cv::ELEM_U8, false}};
  for (const auto& c : cases) {
    protector::ShadowBlob blob(values.data(), std::array<int, 4>{1, 2, 1, 3}, c.type,
                               protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                               sdk_cv::LAYOUT_NCHW);
    blob.count_ = c.count;
    BlobView view;
    EXPECT_EQ(ViewOf(blob, &view), c.ok) << c.count << " " << c.type;
  }
}

TEST(BoxDecoding, DeltasMappingAndRecord) {
  DetectionBox b;
  DecodeDeltas(8, 8, 23, 23, 0.1f, -0.1f, 0.5f, 0.f, &b);
  const float pw = 16.f * static_cast<float>(std::exp(0.5));
  EXPECT_EQ(b.x1, (15.5f + 16.f * 0.1f) - (pw - 1.f) * 0.5f);
  EXPECT_EQ(b.x2, (15.5f + 16.f * 0.1f) + (pw - 1.f) * 0.5f);
  EXPECT_EQ(b.y1, (15.5f + 16.f * -0.1f) - 7.5f);
  EXPECT_EQ(b.y2, (15.5f + 16.f * -0.1f) + 7.5f);
  // The height delta scales the height as the width delta the width.
  DecodeDeltas(8, 8, 23, 23, 0.f, 0.f, 0.f, -0.5f, &b);
  const float ph = 16.f * static_cast<float>(std::exp(-0.5));
  EXPECT_EQ(b.x1, 8.f);
  EXPECT_EQ(b.y1, 15.5f - (ph - 1.f) * 0.5f);
  EXPECT_EQ(b.y2, 15.5f + (ph - 1.f) * 0.5f);

  EXPECT_EQ(MapToFrame(33.f, 640, 320), 32.f * 639.f / 319.f + 1.f);
  EXPECT_EQ(MapToFrame(33.5f, 64, 64), 33.5f);
  EXPECT_EQ(MapToFrame(-4.f, 64, 64), 1.f);
  EXPECT_EQ(MapToFrame(90.f, 64, 64), 64.f);
  EXPECT_EQ(MapToFrame(1.f, 64, 1), 1.f);

  const cv_detection_result_t def = ToDetectionResult(DetectionBox());
  EXPECT_EQ(def.rect.left, 0);
  EXPECT_EQ(def.rect.bottom, 0);
  EXPECT_EQ(def.score, 0.f);
  EXPECT_EQ(def.label, 0);
  EXPECT_EQ(def.rotation, -1);
  const cv_detection_result_t r = ToDetectionResult(Box(-1.7f, 2.9f, 1e20f, NAN, 0.25f, 7));
  EXPECT_EQ(r.rect.left, -1);
  EXPECT_EQ(r.rect.top, 2);
  EXPECT_EQ(r.rect.right, INT32_MAX);
  EXPECT_EQ(r.rect.bottom, 0);
  EXPECT_EQ(r.label, 7);
  EXPECT_EQ(r.reserved[0], 0);  // detectors write 0; trackers keep flags there
  EXPECT_EQ(r.reserved[1], 0);
}

class SingleGroup : public ::testing::Test {
 protected:
  json config = detect_test::BaseConfig();
  std::vector<ScriptedBlob> outputs = detect_test::SingleGroupOutputs(2, 2, 1, 1, 0.9f);
  void Deltas(int row, int col, std::array<float, 4> d) {
    for (int k = 0; k < 4; ++k) outputs[0].values[static_cast<size_t>(k * 4 + row * 2 + col)] = d[k];
  }
  std::vector<DetectionBox> Run(const DecodeSizes& sizes = {64, 64, 64, 64}) {
    return DecodeSingleGroup(Param(config), Views(outputs), sizes);
  }
};

TEST_F(SingleGroup, PeakDecodesAndMaps) {
  Deltas(1, 1, {0.1f, -0.1f, 0.5f, 0.f});
  const std::vector<DetectionBox> boxes = Run({128, 128, 64, 64});
  ASSERT_EQ(boxes.size(), 1u);
  DetectionBox expect;
  DecodeDeltas(8, 8, 23, 23, 0.1f, -0.1f, 0.5f, 0.f, &expect);
  EXPECT_EQ(boxes[0].x1, MapToFrame(expect.x1, 128, 64));
  EXPECT_EQ(boxes[0].y2, MapToFrame(expect.y2, 128, 64));
  EXPECT_EQ(boxes[0].score, 0.9f);
  EXPECT_EQ(boxes[0].label, 0);
  EXPECT_EQ(boxes[0].rotation, -1);
}

// Cells step by the stride of their own axis: stride (8, 16) puts cell
// (row 1, column 1) 8 to the right and 16 down.
TEST_F(SingleGroup, CellsStepByTheStrideOfEachAxis) {
  config["stride"] = {8, 16};
  const std::vector<DetectionBox> boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Sides(boxes[0]), (std::array<float, 4>{8, 16, 23, 31}));
}

TEST_F(SingleGroup, EachAnchorReadsItsOwnFourDeltaChannels) {
  // Two anchors: deltas in channels 4a..4a+3, scores background A then
  // foreground A. The peak is anchor 1 at cell (0, 0).
  config["anchors"] = {{0, 0, 15, 15}, {0, 0, 31, 31}};
  outputs = {MakeBlob("deltas", {1, 8, 1, 1}), MakeBlob("scores", {1, 4, 1, 1})};
  outputs[0].values = {0.3f, 0.3f, 0.3f, 0.3f, 0.2f, 0.1f, -0.5f, -0.25f};
  outputs[1].values = {0.f, 0.f, 0.2f, 0.9f};
  config["rpn"]["rpn_nms"] = 1.0;
  const std::vector<DetectionBox> boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);  // anchor 0 scores below the threshold
  // 32 x 32 anchor, centre 15.5: moved 6.4 right and 3.2 down, sides 32 e^-0.5
  // and 32 e^-0.25 (inclusive).
  const float pw = 32.f * static_cast<float>(std::exp(-0.5)), ph = 32.f * static_cast<float>(std::exp(-0.25));
  EXPECT_FLOAT_EQ(boxes[0].x1, 15.5f + 6.4f - (pw - 1.f) * 0.5f);
  EXPECT_FLOAT_EQ(boxes[0].x2, 15.5f + 6.4f + (pw - 1.f) * 0.5f);
  EXPECT_FLOAT_EQ(boxes[0].y1, 15.5f + 3.2f - (ph - 1.f) * 0.5f);
  EXPECT_FLOAT_EQ(boxes[0].y2, 15.5f + 3.2f + (ph - 1.f) * 0.5f);
}

TEST_F(SingleGroup, EqualScoresKeepTheEarlierCellThenAnchor) {
  // Anchor 1 of cell (0, 0) and anchor 0 of cell (0, 1) tie: with room for
  // one, the earlier cell's is kept (cell-major, then anchor).
  config["anchors"] = {{0, 0, 15, 15}, {0, 0, 31, 31}};
  config["rpn"]["rpn_pre_topk"] = 1;
  outputs = {MakeBlob("deltas", {1, 8, 1, 2}), MakeBlob("scores", {1, 4, 1, 2})};
  outputs[1].values[5] = 0.9f;  // foreground, anchor 0, column 1
  outputs[1].values[6] = 0.9f;  // foreground, anchor 1, column 0
  std::vector<DetectionBox> boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x2, 31.f);
  // Both anchors of cell (0, 0) tie: anchor 0's is kept.
  outputs[1].values[5] = 0.f;
  outputs[1].values[4] = 0.9f;
  boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x2, 15.f);
}

TEST_F(SingleGroup, ThresholdsCountsAndRunoff) {
  config["rpn"]["rpn_thres"] = 0.9;  // equal is kept
  EXPECT_EQ(Run().size(), 1u);
  config["rpn"]["rpn_pre_topk"] = 0;
  EXPECT_TRUE(Run().empty());
  config["rpn"]["rpn_pre_topk"] = 4;
  config["rpn"]["rpn_thres"] = 0.0;
  config["rpn"]["rpn_nms"] = 1.0;
  EXPECT_EQ(Run().size(), 4u);
  config["rpn"]["rpn_aft_topk"] = 3;
  EXPECT_EQ(Run().size(), 3u);
  // Cells whose anchors reach past a 20 x 20 input are dropped.
  config["rpn"]["rpn_drop_boxes_runoff_image"] = true;
  EXPECT_EQ(Run({20, 20, 20, 20}).size(), 1u);
  // An anchor ending on the input's last column and row (15 of 15) stays.
  EXPECT_EQ(Run({15, 15, 15, 15}).size(), 1u);
  // Each edge counts: anchors starting 4 rows above the input are dropped
  // on row 0; on row 1, column 0 fits (x 0..15, y 4..19) and column 1
  // reaches x 23.
  config["anchors"] = {{0, -4, 15, 11}};
  EXPECT_EQ(Run({20, 20, 20, 20}).size(), 1u);
}

TEST_F(SingleGroup, EqualScoresKeepTheFirstCell) {
  // Cells (1, 1) and (0, 0) score alike; with room for one the earlier cell
  // in row-major order is kept.
  outputs[1].values[4] = 0.9f;
  config["rpn"]["rpn_pre_topk"] = 1;
  const std::vector<DetectionBox> boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 1.f);  // anchor x1 0 mapped onto the frame's first pixel
  EXPECT_EQ(boxes[0].x2, 15.f);
}

TEST_F(SingleGroup, OrientationOrderAndTies) {
  config["rpn"]["rpn_output_orientation"] = true;
  ScriptedBlob orient = MakeBlob("orient", {1, 4, 2, 2});
  const float groups[4] = {0.1f, 0.5f, 0.2f, 0.5f};
  for (int q = 0; q < 4; ++q) orient.values[static_cast<size_t>(q * 4 + 3)] = groups[q];
  outputs.push_back(orient);
  std::vector<DetectionBox> boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rotation, 1);
  orient.values[15] = 0.1f;  // group 1 alone is largest
  outputs[2] = orient;
  boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rotation, 3);
  for (int q = 0; q < 4; ++q) orient.values[static_cast<size_t>(q * 4 + 3)] = q == 0 ? 0.9f : 0.1f * q;
  outputs[2] = orient;  // group 0 largest
  boxes = Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rotation, 0);
  // A missing or mis-shaped output gives no boxes.
  outputs.pop_back();
  EXPECT_TRUE(Run().empty());
  outputs.push_back(MakeBlob("orient", {1, 4, 2, 3}));
  EXPECT_TRUE(Run().empty());
}

TEST_F(SingleGroup, OutputShapesAreChecked) {
  const std::vector<std::array<int, 4>> bad_scores = {{1, 1, 2, 2}, {1, 2, 2, 3}, {1, 4, 2, 2}};
  for (const auto& shape : bad_scores) {
    outputs[1] = MakeBlob("scores", shape, 0.9f);
    EXPECT_TRUE(Run().empty());
  }
  outputs = detect_test::SingleGroupOutputs(2, 2, 1, 1, 0.9f);
  outputs[0] = MakeBlob("deltas", {1, 3, 2, 2});
  EXPECT_TRUE(Run().empty());
  outputs.resize(1);
  EXPECT_TRUE(Run().empty());
}

class Groups : public detect_test::ScriptedTest {
 protected:
  json config;
  void SetUp() override {
    ScriptedTest::SetUp();
    config = detect_test::BaseConfig();
    config["rpn_output_name"] = json::array();
    config["stride"] = json::array();
    config["anchors"] = json::array();
  }
  // A 1 x 1 group with one anchor and the given scores.
  void AddGroup(const std::array<float, 4>& anchor, const std::vector<float>& scores) {
    const std::string id = std::to_string(config["rpn_output_name"].size());
    config["rpn_output_name"].push_back({"s" + id, "d" + id});
    config["stride"].push_back({8, 8});
    config["anchors"].push_back(anchor);
    ScriptedBlob s = MakeBlob("s" + id, {1, static_cast<int>(scores.size()), 1, 1});
    s.values = scores;
    Script("rpn").named.push_back(s);
    Script("rpn").named.push_back(MakeBlob("d" + id, {1, 4, 1, 1}));
  }
};

TEST_F(Groups, AllInOneLabels) {
  config["all_in_one"] = true;
  config["class"] = {{{"id", 9}, {"index", 1}}};
  AddGroup({10, 10, 109, 109}, {0.1f, 0.8f, 0.1f});   // listed class, square
  AddGroup({10, 10, 139, 109}, {0.1f, 0.7f, 0.1f});   // listed class, 130 x 100
  AddGroup({10, 10, 109, 109}, {0.6f, 0.1f, 0.1f});   // class 0, not listed
  AddGroup({10, 10, 109, 109}, {0.1f, 0.1f, 0.4f});   // below the threshold
  auto rpn = dz_test::ScriptedModel("rpn");
  const DecodeSizes sizes{200, 200, 200, 200};
  std::vector<DetectionBox> boxes = DecodeAllInOne(Param(config), *rpn, sizes);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].label, 37017);
  EXPECT_EQ(boxes[1].label, 221488);
  EXPECT_EQ(boxes[2].label, 1);
  EXPECT_EQ(boxes[0].rotation, 1);
  EXPECT_EQ(boxes[2].rotation, 0);
  EXPECT_EQ(boxes[1].score, 0.7f);

  config["keep_label"] = true;
  config["ignore_orientation"] = true;
  config["rpn"]["rpn_nms"] = 0.9;
  boxes = DecodeAllInOne(Param(config), *rpn, sizes);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].label, 1);
  EXPECT_EQ(boxes[2].label, 0);
  EXPECT_EQ(boxes[0].rotation, 0);

  // The threshold row follows the equalisation state; equal scores enter.
  config["rpn"]["rpn_thres_low"] = 0.4;
  DetectorHunterParam p = Param(config);
  p.equalize_state = 1;
  EXPECT_EQ(DecodeAllInOne(p, *rpn, sizes).size(), 4u);
  // Heap bound: groups x pre_topk candidates.
  config["rpn"]["rpn_pre_topk"] = 0;
  EXPECT_TRUE(DecodeAllInOne(Param(config), *rpn, sizes).empty());
  // A name the network does not have, or a class count that does not divide.
  config["rpn"]["rpn_pre_topk"] = 10;
  config["rpn_output_name"][3][0] = "missing";
  EXPECT_TRUE(DecodeAllInOne(Param(config), *rpn, sizes).empty());
  config["rpn_output_name"][3][0] = "s3";
  Script("rpn").named[6] = MakeBlob("s3", {1, 2, 1, 1});
  EXPECT_TRUE(DecodeAllInOne(Param(config), *rpn, sizes).empty());
}

// Among equal scores the smaller position is the lower heap entry, dropped
// first at the bound: of three equal cells of a 1 x 3 grid the multi-group
// decoder (one per group) keeps the last, the all-in-one decoder (two groups,
// two in all) the last two, later first.
TEST_F(Groups, BoundDropsTheEarlierCellsOfEqualScores) {
  config["rpn"]["rpn_pre_topk"] = 1;
  config["rpn"]["rpn_nms"] = 0.9;  // the boxes 8 apart do not suppress each other
  config["rpn_output_name"] = json::array({json::array({"s", "d"}), json::array({"s1", "d1"})});
  config["stride"] = {{8, 8}, {8, 8}};
  config["anchors"] = {{10, 10, 25, 25}, {10, 10, 25, 25}};
  ScriptedBlob s = MakeBlob("s", {1, 2, 1, 3});
  s.values = {0.f, 0.f, 0.f, 0.9f, 0.9f, 0.9f};
  Script("rpn").named = {s, MakeBlob("d", {1, 4, 1, 3}), MakeBlob("s1", {1, 2, 1, 1}),
                         MakeBlob("d1", {1, 4, 1, 1})};
  auto rpn = dz_test::ScriptedModel("rpn");
  const DecodeSizes sizes{100, 100, 100, 100};
  const std::vector<DetectionBox> multi = DecodeMultiGroup(Param(config), *rpn, sizes);
  ASSERT_EQ(multi.size(), 1u);
  EXPECT_EQ(multi[0].x1, 26.f);
  config["all_in_one"] = true;
  const std::vector<DetectionBox> all = DecodeAllInOne(Param(config), *rpn, sizes);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].x1, 26.f);
  EXPECT_EQ(all[1].x1, 18.f);
}

// Groups the decoders cannot read give no boxes instead of a read past a list
// or a blob: fewer strides than groups, an anchor of three numbers, a box
// blob with fewer than four channels per anchor.
TEST_F(Groups, UnreadableGroupsGiveNoBoxes) {
  AddGroup({10, 10, 25, 25}, {0.f, 0.9f});
  AddGroup({40, 40, 55, 55}, {0.f, 0.8f});
  auto rpn = dz_test::ScriptedModel("rpn");
  const DecodeSizes sizes{100, 100, 100, 100};
  ASSERT_EQ(DecodeMultiGroup(Param(config), *rpn, sizes).size(), 2u);
  ASSERT_EQ(DecodeAllInOne(Param(config), *rpn, sizes).size(), 2u);
  const std::function<void(DetectorHunterParam&)> breaks[] = {
      [](DetectorHunterParam& p) { p.stride_x.pop_back(); },
      [](DetectorHunterParam& p) { p.anchors[1][0].pop_back(); },
      [this](DetectorHunterParam&) { Script("rpn").named[3] = MakeBlob("d1", {1, 2, 1, 1}); },
  };
  for (size_t k = 0; k < std::size(breaks); ++k) {
    DetectorHunterParam p = Param(config);
    breaks[k](p);
    EXPECT_TRUE(DecodeMultiGroup(p, *rpn, sizes).empty()) << k;
    EXPECT_TRUE(DecodeAllInOne(p, *rpn, sizes).empty()) << k;
  }
}

// Of classes with equal scores the first is the best: a later class wins only
// when strictly greater.
TEST_F(Groups, AllInOneEqualClassScoresKeepTheFirstClass) {
  config["all_in_one"] = true;
  config["keep_label"] = true;
  AddGroup({10, 10, 25, 25}, {0.1f, 0.7f, 0.7f});
  AddGroup({40, 40, 55, 55}, {0.8f, 0.8f, 0.8f});
  auto rpn = dz_test::ScriptedModel("rpn");
  const std::vector<DetectionBox> boxes = DecodeAllInOne(Param(config), *rpn, {100, 100, 100, 100});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].label, 0);
  EXPECT_EQ(boxes[1].label, 1);
}

// With "objectflow2" the boxes of two groups are moved apart by the frame's
// longer side, so on a frame taller than wide, with an input wider than the
// frame, equal boxes of two groups still do not suppress each other.
TEST_F(Groups, ObjectFlowGroupsApartOnATallFrame) {
  config["objectflow2"] = true;
  config["rpn"]["rpn_nms"] = 0.1;
  AddGroup({0, 0, 40, 60}, {0.f, 0.9f});
  AddGroup({0, 0, 40, 60}, {0.f, 0.8f});
  auto rpn = dz_test::ScriptedModel("rpn");
  // Frame 20 x 100, input 40 x 100.
  const std::vector<DetectionBox> boxes = DecodeMultiGroup(Param(config), *rpn, {20, 100, 40, 100});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].x2, 40.f);
  EXPECT_EQ(boxes[1].x2, 40.f);
}

TEST_F(Groups, MultiGroupMinimumSizeAndScores) {
  config["rpn"]["rpn_min_proposal_size"] = 8;
  AddGroup({10, 10, 17, 29}, {0.f, 0.9f});  // 8 x 20: too small, still suppresses
  AddGroup({10, 10, 18, 18}, {0.f, 0.8f});  // overlaps the first by IoU 72 / 169
  AddGroup({40, 40, 48, 48}, {0.f, 0.7f});  // 9 x 9
  AddGroup({60, 60, 68, 68}, {0.f, 0.4f});  // under "rpn_thres"
  auto rpn = dz_test::ScriptedModel("rpn");
  std::vector<DetectionBox> boxes = DecodeMultiGroup(Param(config), *rpn, {100, 100, 100, 100});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 40.f);
  EXPECT_EQ(boxes[0].score, 0.7f);
  EXPECT_EQ(boxes[0].label, 0);
  EXPECT_EQ(boxes[0].rotation, -1);

  // Per-group boxes never suppress each other with "objectflow2"; labels go
  // back to 0.
  config["objectflow2"] = true;
  boxes = DecodeMultiGroup(Param(config), *rpn, {100, 100, 100, 100});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].x1, 10.f);
  EXPECT_EQ(boxes[0].label, 0);
  config["rpn"]["rpn_aft_topk"] = 1;
  boxes = DecodeMultiGroup(Param(config), *rpn, {100, 100, 100, 100});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 10.f);
}

TEST_F(Groups, AllInOneSquareBandAndRotation) {
  // Listed classes are "square" for a width-to-height ratio strictly between
  // 0.8 and 1.2, sides measured x2 - x1 over y2 - y1.
  config["all_in_one"] = true;
  config["class"] = {{{"id", 9}, {"index", 1}}, {{"id", 9}, {"index", 2}}};
  AddGroup({10, 10, 90, 110}, {0.f, 0.9f, 0.f});      // ratio 0.8
  AddGroup({200, 10, 320, 110}, {0.f, 0.8f, 0.f});    // ratio 1.2
  AddGroup({400, 10, 479.5f, 110}, {0.f, 0.f, 0.7f}); // ratio 0.795
  AddGroup({600, 10, 700, 110}, {0.f, 0.f, 0.6f});    // ratio 1
  AddGroup({10, 120, 69.5f, 190}, {0.f, 0.55f, 0.f});  // ratio 0.85
  AddGroup({200, 120, 280.5f, 190}, {0.f, 0.5f, 0.f}); // ratio 1.15
  auto rpn = dz_test::ScriptedModel("rpn");
  const std::vector<DetectionBox> boxes = DecodeAllInOne(Param(config), *rpn, {800, 200, 800, 200});
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0].label, 221488);
  EXPECT_EQ(boxes[1].label, 221488);
  EXPECT_EQ(boxes[2].label, 221488);
  EXPECT_EQ(boxes[3].label, 37017);
  EXPECT_EQ(boxes[4].label, 37017);
  EXPECT_EQ(boxes[5].label, 37017);
  EXPECT_EQ(boxes[0].rotation, 1);
  EXPECT_EQ(boxes[3].rotation, 2);  // the class index
}

TEST_F(Groups, MultiGroupEdgesOfTheRules) {
  config["rpn"]["rpn_nms"] = 0.5;
  AddGroup({10, 10, 29, 17}, {0.f, 0.9f});  // 20 x 8: too short
  AddGroup({50, 10, 59, 29}, {0.f, 0.8f});  // 10 x 20
  AddGroup({50, 10, 59, 19}, {0.f, 0.7f});  // inside the last: IoU 100 / 200, not above 0.5
  AddGroup({80, 10, 89, 19}, {0.f, 0.5f});  // on "rpn_thres"
  auto rpn = dz_test::ScriptedModel("rpn");
  const std::vector<DetectionBox> boxes = DecodeMultiGroup(Param(config), *rpn, {100, 100, 100, 100});
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].y2, 29.f);
  EXPECT_EQ(boxes[1].y2, 19.f);
  EXPECT_EQ(boxes[2].x1, 80.f);
  EXPECT_EQ(boxes[2].score, 0.5f);
}

TEST_F(Groups, ObjectFlowSuppressesOnPlainAreasAndClampsToTheInput) {
  // One group over a 1 x 2 grid: plain 24 x 16 boxes 8 apart, IoU 16 / 32.
  config["objectflow2"] = true;
  config["rpn"]["rpn_nms"] = 0.5;
  config["rpn_output_name"] = json::array({json::array({"s", "d"}), json::array({"s1", "d1"})});
  config["stride"] = {{8, 8}, {8, 8}};
  config["anchors"] = {{0, 0, 24, 16}, {0, 0, 24, 16}};
  ScriptedBlob s = MakeBlob("s", {1, 2, 1, 2});
  s.values = {0.f, 0.f, 0.9f, 0.8f};
  Script("rpn").named = {s, MakeBlob("d", {1, 4, 1, 2}), MakeBlob("s1", {1, 2, 1, 1}),
                         MakeBlob("d1", {1, 4, 1, 1})};
  auto rpn = dz_test::ScriptedModel("rpn");
  // An input 100 wide and 20 high: x stays within 100, y within 20.
  std::vector<DetectionBox> boxes = DecodeMultiGroup(Param(config), *rpn, {100, 20, 100, 20});
  ASSERT_EQ(boxes.size(), 1u);  // equal to "rpn_nms" suppresses here
  EXPECT_EQ(boxes[0].x1, 0.f);
  EXPECT_EQ(boxes[0].x2, 24.f);
  EXPECT_EQ(boxes[0].y2, 16.f);
  config["rpn"]["rpn_nms"] = 0.51;
  boxes = DecodeMultiGroup(Param(config), *rpn, {100, 20, 100, 20});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].x1, 8.f);
  EXPECT_EQ(boxes[1].x2, 32.f);
  // On a 28-wide input the second box ends on its edge.
  config["rpn"]["rpn_nms"] = 0.6;
  boxes = DecodeMultiGroup(Param(config), *rpn, {28, 20, 28, 20});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].x2, 28.f);
}

TEST(FasterRcnn, ProposalsClampOrDrop) {
  json config = detect_test::BaseConfig();
  config["anchors"] = {{-3, 0, 12, 15}};
  config["rpn"]["rpn_thres"] = 0.1;
  std::vector<ScriptedBlob> out = {MakeBlob("d", {1, 4, 1, 1}), MakeBlob("s", {1, 2, 1, 1})};
  out[1].values = {0.f, 0.6f};
  std::vector<DetectionBox> boxes = decodeFasterRcnnProposals(Param(config), Views(out), 64, 64);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 1.f);
  EXPECT_EQ(boxes[0].x2, 12.f);
  EXPECT_EQ(boxes[0].score, 0.6f);
  config["rpn"]["rpn_drop_boxes_runoff_image"] = true;
  EXPECT_TRUE(decodeFasterRcnnProposals(Param(config), Views(out), 64, 64).empty());
  config["rpn"]["rpn_drop_boxes_runoff_image"] = false;
  config["rpn"].erase("rpn_pre_topk");
  EXPECT_TRUE(decodeFasterRcnnProposals(Param(config), Views(out), 64, 64).empty());
}

class Stages : public detect_test::ScriptedTest {
 protected:
  json config = [] {
    json c = detect_test::BaseConfig();
    c["det"] = {{"det_mod", "det"}, {"det_thres", 0.5}, {"det_nms", 0.5},
                {"shared_rpn_layer", "conv"}};
    return c;
  }();
  void SetUp() override {
    ScriptedTest::SetUp();
    Script("rpn").named.push_back(MakeBlob("conv", {1, 2, 1, 1}, 3.f));
  }
  // Detection outputs: zero deltas, the given class scores per proposal.
  void ScoreRows(const std::vector<std::vector<float>>& rows) {
    const int n = static_cast<int>(rows.size()), k = static_cast<int>(rows[0].size());
    ScriptedBlob scores = MakeBlob("cls", {n, k, 1, 1});
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < k; ++j) scores.values[static_cast<size_t>(i * k + j)] = rows[i][j];
    Script("det").runs = {{MakeBlob("bbox", {n, 4 * k, 1, 1}), scores}};
  }
  // A refinement stage over the scripted "x48" network, unit box spreads.
  RefineStage Refinement(float score_threshold, float min_score, float overlap_threshold) {
    RefineStage stage;
    stage.score_threshold = score_threshold;
    stage.min_score = min_score;
    stage.overlap_threshold = overlap_threshold;
    stage.box_stds = {1, 1, 1, 1, 1, 1, 1, 1};
    Script("x48").named.clear();
    stage.net = dz_test::ScriptedModel("x48");
    return stage;
  }
  std::vector<DetectionBox> RunStage(const std::vector<DetectionBox>& proposals, float r) {
    auto rpn = dz_test::ScriptedModel("rpn");
    auto det = dz_test::ScriptedModel("det");
    return DetectionStage(Param(config), *rpn, *det, proposals, r, 100, 80);
  }
};

TEST_F(Stages, DetectionStageClassesAndInputs) {
  ScoreRows({{0.1f, 0.6f, 0.6f}});
  std::vector<DetectionBox> boxes = RunStage({Box(10, 10, 29, 29)}, 0.5f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].label, 1);
  EXPECT_EQ(boxes[0].rotation, 0);
  EXPECT_EQ(boxes[0].x1, 10.f);
  EXPECT_EQ(boxes[0].score, 0.6f);
  // Shared blob first, then the regions in network-input pixels.
  const auto& inputs = Script("det").inputs.back();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].FloatAt(0), 3.f);
  EXPECT_EQ(inputs[1].shape, (std::array<int, 4>{1, 5, 1, 1}));
  EXPECT_EQ(inputs[1].FloatAt(1), 5.f);
  EXPECT_EQ(inputs[1].FloatAt(4), 14.5f);

  // Background scoring highest does not win: the best foreground class does.
  ScoreRows({{0.95f, 0.6f, 0.7f}});
  boxes = RunStage({Box(10, 10, 29, 29)}, 0.5f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].label, 2);
  EXPECT_EQ(boxes[0].rotation, 1);
  EXPECT_EQ(boxes[0].score, 0.7f);

  // Clipped to the frame; x1 exactly 0 stays 0.
  ScoreRows({{0.f, 0.9f}});
  boxes = RunStage({Box(0, -5, 120, 90)}, 1.f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 0.f);
  EXPECT_EQ(boxes[0].y1, 0.f);
  EXPECT_EQ(boxes[0].x2, 100.f);
  EXPECT_EQ(boxes[0].y2, 80.f);
}

// Each proposal takes the deltas of its own row and of its best class,
// scaled by the detection spreads.
// The edges of the detection stage: a decoded box just outside the frame is
// clipped to it, a best score equal to "det_thres" is kept, a box blob
// without four values per class gives no boxes, and object-flow boxes are
// divided by r on every side.
TEST_F(Stages, DetectionStageEdges) {
  ScoreRows({{0.f, 0.5f}});
  std::vector<DetectionBox> boxes = RunStage({Box(-0.5f, -0.5f, 100.5f, 80.5f)}, 1.f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Sides(boxes[0]), (std::array<float, 4>{0, 0, 100, 80}));
  EXPECT_EQ(boxes[0].score, 0.5f);

  ScriptedBlob scores = MakeBlob("cls", {1, 2, 1, 1});
  scores.values = {0.f, 0.9f};
  Script("det").runs = {{MakeBlob("bbox", {1, 4, 1, 1}), scores}};
  EXPECT_TRUE(RunStage({Box(10, 10, 29, 29)}, 1.f).empty());

  config["objectflow2"] = true;
  ScoreRows({{0.9f, 0.f}});
  boxes = RunStage({Box(10, 10, 29, 29)}, 0.5f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Sides(boxes[0]), (std::array<float, 4>{20, 20, 58, 58}));
}

TEST_F(Stages, DetectionStageAppliesEachProposalsClassDeltas) {
  config["det"]["detection_stds"] = {0.1, 0.2, 0.5, 0.25};
  ScriptedBlob deltas = MakeBlob("bbox", {2, 12, 1, 1}, 3.f);  // 3: deltas no class should take
  const float d0[4] = {1, 1, 1, 1}, d1[4] = {-1, 1, -1, 2};
  std::copy(d0, d0 + 4, deltas.values.begin() + 4);       // proposal 0, class 1
  std::copy(d1, d1 + 4, deltas.values.begin() + 12 + 8);  // proposal 1, class 2
  ScriptedBlob scores = MakeBlob("cls", {2, 3, 1, 1});
  scores.values = {0.f, 0.9f, 0.1f, 0.f, 0.1f, 0.8f};
  Script("det").runs = {{deltas, scores}};
  const std::vector<DetectionBox> boxes = RunStage({Box(10, 10, 29, 29), Box(40, 20, 59, 59)}, 1.f);
  ASSERT_EQ(boxes.size(), 2u);
  // Inclusive sides w, h, centre c: c + side * d, side * e^d wide.
  auto expect = [](const DetectionBox& got, float x1, float y1, float x2, float y2, const float* d,
                   const float* stds) {
    const float w = x2 - x1 + 1.f, h = y2 - y1 + 1.f;
    const float cx = x1 + 0.5f * (w - 1.f) + w * d[0] * stds[0];
    const float cy = y1 + 0.5f * (h - 1.f) + h * d[1] * stds[1];
    const float pw = w * std::exp(d[2] * stds[2]), ph = h * std::exp(d[3] * stds[3]);
    EXPECT_NEAR(got.x1, cx - 0.5f * (pw - 1.f), 1e-4f);
    EXPECT_NEAR(got.x2, cx + 0.5f * (pw - 1.f), 1e-4f);
    EXPECT_NEAR(got.y1, cy - 0.5f * (ph - 1.f), 1e-4f);
    EXPECT_NEAR(got.y2, cy + 0.5f * (ph - 1.f), 1e-4f);
  };
  const float stds[4] = {0.1f, 0.2f, 0.5f, 0.25f};
  EXPECT_EQ(boxes[0].label, 1);
  expect(boxes[0], 10, 10, 29, 29, d0, stds);
  EXPECT_EQ(boxes[1].label, 2);
  expect(boxes[1], 40, 20, 59, 59, d1, stds);
}

TEST_F(Stages, ObjectFlowKeepsAScoreOnTheThresholdAndItsClassDeltas) {
  config["objectflow2"] = true;
  ScriptedBlob deltas = MakeBlob("bbox", {1, 12, 1, 1});
  deltas.values[4] = 1.f;  // class index 1: one width right
  ScriptedBlob scores = MakeBlob("cls", {1, 3, 1, 1});
  scores.values = {0.5f, 0.9f, 0.f};  // 0.5 is the threshold
  Script("det").runs = {{deltas, scores}};
  const std::vector<DetectionBox> boxes = RunStage({Box(10, 10, 29, 29)}, 0.5f);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].label, 2);
  EXPECT_EQ(boxes[0].x1, (10.f + 20.f) / 0.5f);
  EXPECT_EQ(boxes[1].label, 1);
  EXPECT_EQ(boxes[1].score, 0.5f);
  EXPECT_EQ(boxes[1].x1, 10.f / 0.5f);
}

TEST_F(Stages, ObjectFlowAndExternalSuppression) {
  config["objectflow2"] = true;
  ScoreRows({{0.7f, 0.8f, 0.9f}});
  std::vector<DetectionBox> boxes = RunStage({Box(10, 10, 29, 29)}, 0.5f);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].label, 2);
  EXPECT_EQ(boxes[0].rotation, 3);
  EXPECT_EQ(boxes[1].label, 1);
  EXPECT_EQ(boxes[0].x1, 20.f);  // decoded from the proposal's own edges, over r
  EXPECT_EQ(Script("det").inputs.back()[1].FloatAt(1), 10.f);

  config["objectflow2"] = false;
  ScoreRows({{0.f, 0.9f, 0.f}, {0.f, 0.f, 0.8f}});
  EXPECT_EQ(RunStage({Box(10, 10, 29, 29), Box(10, 10, 29, 29)}, 1.f).size(), 2u);
  config["det"]["det_external_nms"] = 0.5;
  boxes = RunStage({Box(10, 10, 29, 29), Box(10, 10, 29, 29)}, 1.f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].label, 1);
  // Rows the network does not give: no boxes.
  ScoreRows({{0.f, 0.9f, 0.f}});
  EXPECT_TRUE(RunStage({Box(10, 10, 29, 29), Box(10, 10, 29, 29)}, 1.f).empty());
}

TEST_F(Stages, DetectionStageSuppressesNestedBoxes) {
  // Without "objectflow2" a box inside a stronger one of its class goes
  // (shared area over its own), however small its IoU.
  ScoreRows({{0.f, 0.9f}, {0.f, 0.8f}});
  const std::vector<DetectionBox> boxes = RunStage({Box(10, 10, 49, 49), Box(20, 20, 29, 29)}, 1.f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x2, 49.f);
}

TEST_F(Stages, ObjectFlowSuppressesByOverlapOverUnion) {
  // With "objectflow2" a box inside a stronger one stays unless their IoU
  // (100 / 1600 here) passes the threshold.
  config["objectflow2"] = true;
  ScoreRows({{0.9f, 0.f}, {0.8f, 0.f}});
  const std::vector<DetectionBox> boxes = RunStage({Box(10, 10, 49, 49), Box(20, 20, 29, 29)}, 1.f);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].x1, 20.f);
}

TEST_F(Stages, DetectionThresholdFollowsTheEqualisationState) {
  config["det"]["det_thres_low"] = 0.3;
  ScoreRows({{0.f, 0.4f}});
  auto rpn = dz_test::ScriptedModel("rpn");
  auto det = dz_test::ScriptedModel("det");
  DetectorHunterParam p = Param(config);
  EXPECT_TRUE(DetectionStage(p, *rpn, *det, {Box(10, 10, 29, 29)}, 1.f, 100, 80).empty());
  p.equalize_state = 1;
  EXPECT_EQ(DetectionStage(p, *rpn, *det, {Box(10, 10, 29, 29)}, 1.f, 100, 80).size(), 1u);
}

TEST_F(Stages, FasterRcnnEdgesOfTheRules) {
  // Zero deltas give back the proposal; a proposal left of the frame's first
  // column keeps its fraction; a score on the threshold passes; a nested
  // weaker box goes.
  config["det"]["det_thres"] = 0.5;
  ScoreRows({{0.f, 0.9f}, {0.f, 0.5f}, {0.f, 0.7f}});
  auto rpn = dz_test::ScriptedModel("rpn");
  auto det = dz_test::ScriptedModel("det");
  std::vector<DetectionBox> boxes = decodeFasterRcnnDetections(
      Param(config), *rpn, *det, {Box(0.5f, 10, 29, 29), Box(60, 40, 79, 59), Box(5, 15, 20, 25)}, 1.f, 100, 80);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].x1, 0.5f);
  EXPECT_EQ(boxes[0].y1, 10.f);
  EXPECT_EQ(boxes[0].y2, 29.f);
  EXPECT_EQ(boxes[1].x1, 60.f);
  EXPECT_EQ(boxes[1].score, 0.5f);
}

TEST_F(Stages, FasterRcnnFirstThresholdLeftEdgeAndMissingOutput) {
  // The first "det" threshold decides (the lower ones do not lower it); a
  // box reaching left of the frame starts on its edge.
  config["det"]["det_thres"] = 0.5;
  config["det"]["det_thres_low"] = 0.3;
  config["det"]["det_thres_low2"] = 0.3;
  ScoreRows({{0.f, 0.9f}, {0.f, 0.4f}});
  auto rpn = dz_test::ScriptedModel("rpn");
  auto det = dz_test::ScriptedModel("det");
  std::vector<DetectionBox> boxes = decodeFasterRcnnDetections(
      Param(config), *rpn, *det, {Box(-6, 10, 29, 29), Box(60, 40, 79, 59)}, 1.f, 100, 80);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 0.f);
  EXPECT_EQ(boxes[0].x2, 29.f);
  EXPECT_EQ(boxes[0].y1, 10.f);
  // A network giving deltas but no class scores: no boxes.
  Script("det").runs = {{MakeBlob("bbox", {1, 8, 1, 1})}};
  EXPECT_TRUE(decodeFasterRcnnDetections(Param(config), *rpn, *det, {Box(10, 10, 29, 29)}, 1.f, 100, 80)
                  .empty());
}

TEST(FasterRcnn, ProposalsDecodeTheirCellsAnchorAndDeltas) {
  // A 16 x 8 anchor at stride 8; the peak at row 1, column 0 of a 2 x 2
  // grid: anchor (0, 8, 15, 15). Centre (7.5 + 16 dx, 11.5 + 8 dy), half
  // sides (16 e^dw - 1) / 2 and (8 e^dh - 1) / 2.
  json config = detect_test::BaseConfig();
  config["anchors"] = {{0, 0, 15, 7}};
  config["rpn"]["rpn_thres"] = 0.5;
  config["rpn"]["rpn_thres_low"] = 0.9;  // only the first threshold applies
  std::vector<ScriptedBlob> out = {MakeBlob("d", {1, 4, 2, 2}), MakeBlob("s", {1, 2, 2, 2})};
  const float d[4] = {1.f, 0.5f, 0.5f, -0.5f};
  for (int c = 0; c < 4; ++c) out[0].values[static_cast<size_t>(c * 4 + 2)] = d[c];
  out[1].values[4 + 2] = 0.8f;
  const std::vector<DetectionBox> boxes = decodeFasterRcnnProposals(Param(config), Views(out), 64, 64);
  ASSERT_EQ(boxes.size(), 1u);
  const float cx = 7.5f + 16.f, cy = 11.5f + 4.f;
  const float hw = 0.5f * (16.f * std::exp(0.5f) - 1.f), hh = 0.5f * (8.f * std::exp(-0.5f) - 1.f);
  EXPECT_NEAR(boxes[0].x1, cx - hw, 1e-4f);
  EXPECT_NEAR(boxes[0].x2, cx + hw, 1e-4f);
  EXPECT_NEAR(boxes[0].y1, cy - hh, 1e-4f);
  EXPECT_NEAR(boxes[0].y2, cy + hh, 1e-4f);
  EXPECT_EQ(boxes[0].score, 0.8f);
}

TEST_F(Stages, FasterRcnnDetectionsTakeTheirClassDeltas) {
  config["det"]["det_thres"] = 0.5;
  ScriptedBlob deltas = MakeBlob("bbox", {1, 12, 1, 1});
  deltas.values[8] = 0.5f;  // class 2: half a width right
  ScriptedBlob probs = MakeBlob("cls", {1, 3, 1, 1});
  probs.values = {0.f, 0.1f, 0.9f};
  Script("det").runs = {{deltas, probs}};
  auto rpn = dz_test::ScriptedModel("rpn");
  auto det = dz_test::ScriptedModel("det");
  const std::vector<DetectionBox> boxes =
      decodeFasterRcnnDetections(Param(config), *rpn, *det, {Box(10, 10, 29, 29)}, 1.f, 100, 80);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].label, 2);
  EXPECT_EQ(boxes[0].x1, 20.f);
  EXPECT_EQ(boxes[0].x2, 39.f);
}

TEST(FasterRcnn, ProposalScoresAreForegroundOfEachAnchorPair) {
  // Two anchors: channels (background, foreground) per anchor.
  json config = detect_test::BaseConfig();
  config["anchors"] = {{1, 1, 10, 10}, {30, 30, 40, 40}};
  config["rpn"]["rpn_thres"] = 0.1;
  std::vector<ScriptedBlob> out = {MakeBlob("d", {1, 8, 1, 1}), MakeBlob("s", {1, 4, 1, 1})};
  out[1].values = {0.f, 0.6f, 0.05f, 0.9f};
  std::vector<DetectionBox> boxes = decodeFasterRcnnProposals(Param(config), Views(out), 64, 64);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].score, 0.9f);
  EXPECT_EQ(boxes[1].score, 0.6f);
  EXPECT_EQ(boxes[1].x1, 1.f);
  config["rpn"]["rpn_aft_topk"] = 1;
  boxes = decodeFasterRcnnProposals(Param(config), Views(out), 64, 64);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 30.f);
}

TEST_F(Stages, FasterRcnnDetections) {
  config["det"]["det_thres"] = 0.01;
  config["det"]["detection_stds"] = {0.1, 0.1, 0.2, 0.2};
  ScoreRows({{0.9f, 0.05f, 0.05f}, {0.1f, 0.2f, 0.7f}});
  auto rpn = dz_test::ScriptedModel("rpn");
  auto det = dz_test::ScriptedModel("det");
  std::vector<DetectionBox> boxes = decodeFasterRcnnDetections(
      Param(config), *rpn, *det, {Box(10, 10, 29, 29, 0.9f), Box(60, 40, 79, 59, 0.8f)}, 0.5f, 100, 80);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].label, 2);
  EXPECT_EQ(boxes[0].score, 0.7f);
  EXPECT_EQ(boxes[0].x2, 100.f);  // 159 over the frame width
  EXPECT_EQ(boxes[1].label, 1);   // background at index 0 is never chosen
  EXPECT_EQ(boxes[1].rotation, 0);
  EXPECT_EQ(boxes[1].x1, 20.f);
  EXPECT_EQ(Script("det").inputs.back()[1].FloatAt(1), 10.f);  // input pixels, not scaled
  // One class: no foreground, no box.
  ScoreRows({{0.9f}});
  EXPECT_TRUE(decodeFasterRcnnDetections(Param(config), *rpn, *det, {Box(10, 10, 29, 29)}, 1.f, 100, 80)
                  .empty());
}

TEST_F(Stages, RefinementDeltasAndOverlap) {
  // Means and spreads come in pairs per delta, the second of each pair
  // used; a box whose shared area is the overlap threshold of its own stays.
  RefineStage stage;
  stage.score_threshold = 0.5f;
  stage.min_score = 0.5f;
  stage.overlap_threshold = 0.6f;
  stage.box_means = {9, 0, 9, 0, 9, 0, 9, 0};
  stage.box_stds = {9, 2, 9, 4, 9, 1, 9, 1};
  Script("x48").named.clear();
  stage.net = dz_test::ScriptedModel("x48");
  std::vector<uint8_t> bgr(40 * 30 * 3, 50);
  const cv_image_t image = detect_test::ImageOver(bgr, 40, 30, CV_PIX_FMT_BGR888);
  ScriptedBlob deltas = MakeBlob("bbox", {2, 8, 1, 1});
  deltas.values[4] = 0.25f;  // dx
  deltas.values[5] = 0.25f;  // dy
  ScriptedBlob scores = MakeBlob("prob", {2, 2, 1, 1});
  scores.values = {0, 0.9f, 0, 0.8f};
  Script("x48").runs = {{deltas, scores}};
  std::vector<DetectionBox> out;
  ASSERT_EQ(RefineStageRun(stage, {Box(0, 0, 20, 10), Box(25, 10, 34, 19)}, &image, 40, 30, &out), 0);
  ASSERT_EQ(out.size(), 2u);
  // Width 20, height 10, centre (10, 5): x moves 0.25 * 2 widths, y 0.25 * 4 heights.
  EXPECT_EQ(out[0].x1, 10.f);
  EXPECT_EQ(out[0].x2, 30.f);
  EXPECT_EQ(out[0].y1, 10.f);
  EXPECT_EQ(out[0].y2, 20.f);
  // Shares 6 x 10 of its own 10 x 10 with the first.
  EXPECT_EQ(out[1].x1, 25.f);
  EXPECT_EQ(out[1].y2, 19.f);
  // Above the threshold it goes.
  stage.overlap_threshold = 0.55f;
  ASSERT_EQ(RefineStageRun(stage, {Box(0, 0, 20, 10), Box(25, 10, 34, 19)}, &image, 40, 30, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x1, 10.f);

  // The means shift and scale with zero deltas: centre (10, 5) moves a
  // quarter width right and half a height down, both sides double.
  stage.box_means = {9, 0.25f, 9, 0.5f, 9, std::log(2.f), 9, std::log(2.f)};
  deltas.values.assign(deltas.values.size(), 0.f);
  scores.values = {0, 0.9f, 0, 0.1f};
  Script("x48").runs = {{deltas, scores}};
  ASSERT_EQ(RefineStageRun(stage, {Box(0, 0, 20, 10), Box(25, 10, 34, 19)}, &image, 40, 30, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].x1, 15.f - 20.f);
  EXPECT_FLOAT_EQ(out[0].x2, 15.f + 20.f);
  EXPECT_FLOAT_EQ(out[0].y1, 0.f);
  EXPECT_FLOAT_EQ(out[0].y2, 20.f);
}

TEST_F(Stages, RefinementPatchIsTheBoxsOwnRegion) {
  // Pixels (B, G, R) = (column, row, 7): the patch of a box starting at
  // (10, 4) starts with that pixel, less the means.
  RefineStage stage;
  stage.image_means = {1.f, 2.f, 3.f};
  Script("x48").named.clear();
  stage.net = dz_test::ScriptedModel("x48");
  std::vector<uint8_t> bgr(40 * 30 * 3);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* px = &bgr[static_cast<size_t>(3 * (y * 40 + x))];
      px[0] = static_cast<uint8_t>(x), px[1] = static_cast<uint8_t>(y), px[2] = 7;
    }
  const cv_image_t image = detect_test::ImageOver(bgr, 40, 30, CV_PIX_FMT_BGR888);
  Script("x48").runs = {{MakeBlob("bbox", {3, 8, 1, 1}), MakeBlob("prob", {3, 2, 1, 1})}};
  std::vector<DetectionBox> out;
  ASSERT_EQ(RefineStageRun(stage, {Box(10, 4, 20, 14), Box(30, 20, 35, 25), Box(5, 2, 5, 12)}, &image, 40, 30,
                           &out),
            0);
  const auto& patch = Script("x48").inputs.back()[0];
  EXPECT_EQ(patch.FloatAt(0), 10.f - 1.f);
  EXPECT_EQ(patch.FloatAt(2304), 4.f - 2.f);
  EXPECT_EQ(patch.FloatAt(2 * 2304), 7.f - 3.f);
  // The second patch follows the first's three planes; a box of no width
  // gives a zero patch.
  EXPECT_EQ(patch.FloatAt(6911), 7.f - 3.f);  // the first patch's last R, kept whole
  EXPECT_EQ(patch.FloatAt(6912), 30.f - 1.f);
  EXPECT_EQ(patch.FloatAt(6912 + 2304), 20.f - 2.f);
  EXPECT_EQ(patch.FloatAt(2 * 6912), 0.f);
  EXPECT_EQ(patch.FloatAt(2 * 6912 + 2304 + 50), 0.f);
}

// A score equal to the score threshold goes even when it reaches the minimum
// score; a box blob of fewer than eight values per patch gives no boxes.
TEST_F(Stages, RefinementEdges) {
  RefineStage stage = Refinement(0.5f, 0.4f, 0.9f);
  std::vector<uint8_t> bgr(40 * 30 * 3, 50);
  const cv_image_t image = detect_test::ImageOver(bgr, 40, 30, CV_PIX_FMT_BGR888);
  ScriptedBlob scores = MakeBlob("prob", {2, 2, 1, 1});
  scores.values = {0, 0.5f, 0, 0.55f};
  Script("x48").runs = {{MakeBlob("bbox", {2, 8, 1, 1}), scores}};
  const std::vector<DetectionBox> boxes = {Box(0, 0, 20, 10), Box(25, 10, 34, 19)};
  std::vector<DetectionBox> out;
  ASSERT_EQ(RefineStageRun(stage, boxes, &image, 40, 30, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].score, 0.55f);
  Script("x48").runs = {{MakeBlob("bbox", {2, 4, 1, 1}), scores}};
  ASSERT_EQ(RefineStageRun(stage, boxes, &image, 40, 30, &out), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(Stages, RefinementThresholdsPatchesAndClamp) {
  RefineStage stage;
  stage.score_threshold = 0.5f;
  stage.min_score = 0.6f;
  stage.overlap_threshold = 0.9f;
  stage.image_means = {10.f, 0.f, 5.f};
  stage.box_stds = {1, 1, 1, 1, 1, 1, 1, 1};
  Script("x48").named.clear();
  stage.net = dz_test::ScriptedModel("x48");
  std::vector<uint8_t> bgr(40 * 30 * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) bgr[i] = 10, bgr[i + 1] = 20, bgr[i + 2] = 30;
  const cv_image_t image = detect_test::ImageOver(bgr, 40, 30, CV_PIX_FMT_BGR888);
  ScriptedBlob deltas = MakeBlob("bbox", {4, 8, 1, 1});
  deltas.values[4] = 0.25f;  // box 0: dx
  ScriptedBlob scores = MakeBlob("prob", {4, 2, 1, 1});
  scores.values = {0, 0.6f, 0, 0.5f, 0, 0.9f, 0, 0.7f};
  Script("x48").runs = {{deltas, scores}};
  const std::vector<DetectionBox> boxes = {Box(0, 0, 20, 10, 0.f, 4), Box(2, 2, 12, 12),
                                           Box(30, 20, 60, 50), Box(5, 29, 9, 29)};
  std::vector<DetectionBox> out;
  ASSERT_EQ(RefineStageRun(stage, boxes, &image, 40, 30, &out), 0);
  // Box 1 equals the score threshold and goes; box 0 equals the minimum
  // score and stays; order is by score.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].score, 0.9f);
  EXPECT_EQ(out[2].score, 0.6f);
  EXPECT_EQ(out[2].label, 4);
  EXPECT_EQ(out[2].x1, 0.25f * 20.f + 10.f - 10.f);
  const auto& patches = Script("x48").inputs.back()[0];
  EXPECT_EQ(patches.shape, (std::array<int, 4>{4, 3, 48, 48}));
  EXPECT_EQ(patches.FloatAt(0), 0.f);             // B 10 - 10
  EXPECT_EQ(patches.FloatAt(2304), 20.f);         // G
  EXPECT_EQ(patches.FloatAt(2 * 2304 + 47), 25.f);  // R 30 - 5
  // Box 2 reaches past the frame (cut to it); box 3 is empty (zero patch).
  EXPECT_EQ(patches.FloatAt(2 * 6912 + 2304 + 100), 20.f);
  EXPECT_EQ(patches.FloatAt(3 * 6912 + 2304), 0.f);
  EXPECT_EQ(RefineStageRun(stage, {}, &image, 40, 30, &out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Script("x48").inputs.size(), 1u);
}

}  // namespace
