// The template tracking network over a simulated Siamese network, its box
// filter, and its crop against OpenCV.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "BilateralFilterRect.h"
#include "TemplateCore.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "imgproc/cv_common_exception.h"
#include "template_kit.h"

namespace template_core_test {
namespace {

using template_test::json;
using template_test::Sim;
using template_test::TemplatePackage;
using vizov::TemplateCore;
using vizov::track_state;

class TemplateCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    template_test::RegisterSimNetwork();
    template_test::ResetSim();
  }
  // The core, or the code its construction threw.
  std::unique_ptr<TemplateCore> Make(const json& settings, int* code = nullptr) {
    TemplatePackage package(settings);
    testing::internal::CaptureStderr();
    try {
      auto core = std::make_unique<TemplateCore>(package.get());
      testing::internal::GetCapturedStderr();
      if (code != nullptr) *code = 0;
      return core;
    } catch (const CV_Common_Exception& e) {
      testing::internal::GetCapturedStderr();
      if (code != nullptr) *code = e.code();
      return nullptr;
    }
  }
  json With(std::initializer_list<std::pair<const char*, json>> changes) {
    json s = template_test::BaseSettings();
    for (const auto& [k, v] : changes) s[k] = v;
    return s;
  }
  std::vector<uint8_t> grey_ = std::vector<uint8_t>(160 * 120, 200);
  cv_image_t frame_ = detect_test::ImageOver(grey_, 160, 120, CV_PIX_FMT_GRAY8);
};

TEST_F(TemplateCoreTest, AnchorsWindowAndCropSidesOfTheContractShapes) {
  Sim().exemplar = 127;
  Sim().instance = 255;
  auto core = Make(With({{"ratios", {0.33, 0.5, 1, 2, 3}}, {"score_size", 17}}));
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->anchor_scale, 8);
  ASSERT_EQ(core->anchors.size(), 5u * 17 * 17);
  ASSERT_EQ(core->window.size(), core->anchors.size());
  const float sizes[5][2] = {{112, 32}, {88, 40}, {64, 64}, {48, 96}, {40, 120}};
  for (int r = 0; r < 5; ++r) {
    const vizov::template_anchor& a = core->anchors[static_cast<size_t>(r) * 289];
    EXPECT_EQ(a.w, sizes[r][0]) << r;
    EXPECT_EQ(a.h, sizes[r][1]) << r;
    EXPECT_EQ(a.x, -64.f);
    EXPECT_EQ(a.y, -64.f);
  }
  const vizov::template_anchor& last = core->anchors[289 - 1];
  EXPECT_EQ(last.x, 64.f);
  EXPECT_EQ(last.y, 64.f);
  EXPECT_EQ(core->anchors[17].x, -64.f);  // second row starts again at the left
  EXPECT_EQ(core->anchors[17].y, -56.f);
  // Hann window: 0 at the border, 1 at the centre, repeated per ratio.
  EXPECT_EQ(core->window[0], 0.f);
  EXPECT_FLOAT_EQ(core->window[8 * 17 + 8], 1.f);
  EXPECT_EQ(core->window[289 + 8 * 17 + 8], core->window[8 * 17 + 8]);

  EXPECT_EQ(TemplateCore::ExemplarSide({0, 0, 100, 100}, 0.5f), 201);  // 200 made odd
  float scale_z = 0.f;
  EXPECT_EQ(core->InstanceSide(201, &scale_z), 405);  // 201 + 64 / (127/201) * 2 = 403.6 -> 404 -> 405
  EXPECT_FLOAT_EQ(scale_z, 127.f / 201.f);
}

TEST_F(TemplateCoreTest, SettingsAreReadAsWrittenAndRefusedWhereNothingCouldBeBuilt) {
  auto core = Make(With({{"interpolate", 3}, {"init_from", json::array({"a", "b"})}}));
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->interpolate, 0);  // a number: bilinear
  EXPECT_EQ(core->init_from, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(core->init_to, (std::vector<std::string>{"init_to"}));
  EXPECT_TRUE(core->has_rotate);
  EXPECT_FALSE(core->use_bilateral_smooth);
  EXPECT_TRUE(core->batch_mode);
  EXPECT_EQ(core->shared_tensor_shape, (std::array<int, 4>{1, 2, 1, 1}));
  EXPECT_EQ(Make(With({{"interpolate", "nearest"}}))->interpolate, 1);
  json no_rotate = With({{"has_rotate", false}});
  no_rotate.erase("rotate_cls_threshold");
  EXPECT_NE(Make(no_rotate), nullptr);

  struct Case {
    const char* what;
    json settings;
  };
  json no_lr = template_test::BaseSettings();
  no_lr.erase("lr");
  json no_threshold = template_test::BaseSettings();
  no_threshold.erase("rotate_cls_threshold");
  json no_batch = template_test::BaseSettings();
  no_batch.erase("batch_mode");
  const Case cases[] = {
      {"stride 0", With({{"total_stride", 0}})},
      {"stride -8", With({{"total_stride", -8}})},
      {"stride not dividing 31 - 15", With({{"total_stride", 3}})},
      {"score_size 1", With({{"score_size", 1}})},
      {"empty ratios", With({{"ratios", json::array()}})},
      {"ratios not a list", With({{"ratios", "1"}})},
      {"ratio 0", With({{"ratios", {1, 0}}})},
      {"anchor_scale 0", With({{"context_amount", 100}})},
      {"unknown interpolate", With({{"interpolate", "cubic"}})},
      {"lr missing", no_lr},
      {"rotate_cls_threshold missing", no_threshold},
      {"batch_mode missing", no_batch},
      {"layer names of another type", With({{"track_to", 5}})},
      {"grid too large", With({{"score_size", 1 << 13}})},
  };
  for (const Case& c : cases) {
    int code = 0;
    EXPECT_EQ(Make(c.settings, &code), nullptr) << c.what;
    EXPECT_EQ(code, -8) << c.what;
  }
  int code = 0;
  Sim().non_square = true;
  EXPECT_EQ(Make(template_test::BaseSettings(), &code), nullptr);
  EXPECT_EQ(code, -8);
  Sim().non_square = false;
  TemplatePackage without_network(template_test::BaseSettings(), false);
  testing::internal::CaptureStderr();
  EXPECT_THROW(TemplateCore core(without_network.get()), CV_Common_Exception);
  testing::internal::GetCapturedStderr();
}

TEST_F(TemplateCoreTest, EvalProposalsOnAHandComputedThreeByThreeMap) {
  // One ratio: anchors 8 x 8 at offsets -8, 0, 8; window 1 at the centre only.
  auto core = Make(With({{"window_influence", 0.2}, {"lr", 0.5}}));
  ASSERT_NE(core, nullptr);
  std::vector<float> scores(18, 0.f), deltas(36, 0.f);
  // Centre: p 0.5, 0.8 * 0.5 + 0.2 = 0.6. Anchor 5 (x +8): p 0.9 gives 0.72.
  scores[9 + 5] = std::log(9.f);
  deltas[5] = 0.25f;                  // x = 0.25 * 8 + 8 = 10
  deltas[2 * 9 + 5] = std::log(2.f);  // w = 16
  const vizov::proposal_pick p = core->EvalProposals(scores.data(), deltas.data(), 100, 50, 20, 10, 2);
  // l = 0.9 * 0.5; x = 105, W = 8 l + 10 (1 - l) = 9.1, H = 4 l + 5 (1 - l) = 4.55.
  EXPECT_EQ(p.box.left, 100);
  EXPECT_EQ(p.box.top, 48);
  EXPECT_EQ(p.box.right, 110);
  EXPECT_EQ(p.box.bottom, 52);
  EXPECT_FLOAT_EQ(p.score, 0.9f);
  // Anchor 3 (x -8) with the same score: the earlier anchor wins the tie.
  scores[9 + 3] = std::log(9.f);
  deltas[3] = 0.25f;                  // x = 2 - 8 = -6
  deltas[2 * 9 + 3] = std::log(2.f);
  const vizov::proposal_pick tie = core->EvalProposals(scores.data(), deltas.data(), 100, 50, 20, 10, 2);
  EXPECT_EQ(tie.box.left, 100 - 8);
  EXPECT_EQ(tie.box.right, 110 - 8);
  // Logits that overflow exp still give a probability.
  scores[9 + 3] = 1000.f;
  const vizov::proposal_pick big = core->EvalProposals(scores.data(), deltas.data(), 100, 50, 20, 10, 2);
  EXPECT_FLOAT_EQ(big.score, 1.f);
}

// The shape penalty exp(-k (rc sc - 1)) with k = 1 and lr = 1, for a target
// of 20 x 10 in the crop (q 15, size sqrt(35 * 25)) at scale 0.2: the
// centre anchor scores p 0.9, the rest p 0.5 at 8 x 8. The penalty both
// ranks the proposals and sets how far the size moves: l = penalty p lr,
// W = (w l + 20 (1 - l)) / 0.2, H = (h l + 10 (1 - l)) / 0.2 about (100, 50).
TEST_F(TemplateCoreTest, EvalProposalsPenalisesShapeAndScaleChanges) {
  auto core = Make(With({{"penalty_k", 1.0}, {"lr", 1.0}}));
  ASSERT_NE(core, nullptr);
  struct Case {
    float w_log2, h_log2;  // the centre proposal's size: 8 times 2^these
    cv_rect_t expect;
  };
  const Case cases[] = {
      // 16 x 16: rc 2, sc 32 / sqrt(875), penalty 0.3124, l 0.2811:
      // W 94.38, H 58.43.
      {1.f, 1.f, {53, 21, 147, 79}},
      // 16 x 8: the target's own ratio (rc 1), sc 1.25, penalty e^-0.25,
      // l 0.7009: W 85.98, H 42.99.
      {1.f, 0.f, {57, 29, 143, 71}},
  };
  for (const Case& c : cases) {
    std::vector<float> scores(18, 0.f), deltas(36, 0.f);
    scores[9 + 4] = std::log(9.f);
    deltas[2 * 9 + 4] = c.w_log2 * std::log(2.f);
    deltas[3 * 9 + 4] = c.h_log2 * std::log(2.f);
    const vizov::proposal_pick p = core->EvalProposals(scores.data(), deltas.data(), 100, 50, 20, 10, 0.2f);
    EXPECT_EQ(p.box.left, c.expect.left) << c.h_log2;
    EXPECT_EQ(p.box.top, c.expect.top) << c.h_log2;
    EXPECT_EQ(p.box.right, c.expect.right) << c.h_log2;
    EXPECT_EQ(p.box.bottom, c.expect.bottom) << c.h_log2;
    EXPECT_FLOAT_EQ(p.score, 0.9f);
  }
}

TEST_F(TemplateCoreTest, RefineAngleTurnsByTheConfidentClassWithOneUpperWrap) {
  struct Case {
    int bins;
    std::vector<float> logits;
    float angle, expected;
  };
  const float big = 10.f;
  const Case cases[] = {
      {4, {0, 0, big, 0}, 30.f, 30.f},         // bin n/2: no correction
      {4, {big, 0, 0, 0}, 10.f, -170.f},       // bin 0: -180, no lower wrap
      {4, {0, 0, 0, big}, 270.f, 360.f},       // 360 is not above 360: kept
      {18, [&] { std::vector<float> v(18, 0.f); v[10] = big; return v; }(), 350.f, 10.f},
      {4, {0, 0, 0, 0}, 30.f, 30.f},           // p 0.25 is not above 0.5
      {4, {0, -200, -200, 0}, 30.f, 30.f},     // p exactly 0.5 is not above 0.5 either
      {4, {1000, 0, 0, 0}, 90.f, -90.f},       // plain softmax overflows
      {0, {}, 30.f, 30.f},                     // no value per box: no correction
  };
  for (bool batch : {true, false}) {
    for (const Case& c : cases) {
      template_test::ResetSim();
      Sim().rotation = [&](size_t, const float*) { return c.logits; };
      auto core = Make(With({{"batch_mode", batch}}));
      ASSERT_NE(core, nullptr);
      std::vector<float> angles = {c.angle, c.angle};
      ASSERT_EQ(core->RefineAngle(&frame_, {{10, 10, 40, 40}, {60, 60, 90, 90}}, angles), 0);
      EXPECT_FLOAT_EQ(angles[0], c.expected) << c.bins << " batch " << batch;
      EXPECT_FLOAT_EQ(angles[1], c.expected);
      EXPECT_EQ(Sim().init_runs, batch ? 1 : 2);
    }
  }
}

TEST_F(TemplateCoreTest, RefineAngleTakesTheFirstOfTiedClasses) {
  // Under a threshold of 0.3 two tied classes (p about 0.5 each) turn the
  // face: by class 1 (-90), the first.
  Sim().rotation = [](size_t, const float*) { return std::vector<float>{0, 10, 10, 0}; };
  auto core = Make(With({{"rotate_cls_threshold", 0.3}}));
  ASSERT_NE(core, nullptr);
  std::vector<float> angles = {30.f, 30.f};
  ASSERT_EQ(core->RefineAngle(&frame_, {{10, 10, 40, 40}, {60, 60, 90, 90}}, angles), 0);
  EXPECT_FLOAT_EQ(angles[0], -60.f);
}

TEST_F(TemplateCoreTest, TemplateCropIsCentredOnTheBoxCentre) {
  // A bright dot at (50, 60), the centre of a box 20 wide and 40 high.
  std::vector<uint8_t> px(160 * 120, 50);
  for (int y = 58; y <= 62; ++y)
    for (int x = 48; x <= 52; ++x) px[static_cast<size_t>(y) * 160 + x] = 250;
  const cv_image_t dot = detect_test::ImageOver(px, 160, 120, CV_PIX_FMT_GRAY8);
  auto core = Make(template_test::BaseSettings());
  ASSERT_NE(core, nullptr);
  std::vector<track_state> states;
  ASSERT_EQ(core->InitTemplate(&dot, {{40, 40, 60, 80}}, {0.f}, states), 0);
  const std::vector<float>& crop = Sim().exemplar_crops.back();
  const int side = Sim().exemplar, m = side / 2;
  EXPECT_EQ(crop[static_cast<size_t>(m * side + m)], 250.f);
}

TEST_F(TemplateCoreTest, InitTemplateTakesEachSlotsFeaturesAndKeepsRemainingStates) {
  std::vector<uint8_t> px(160 * 120);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i % 160) + (i / 160));
  const cv_image_t ramp = detect_test::ImageOver(px, 160, 120, CV_PIX_FMT_GRAY8);
  const std::vector<cv_rect_t> boxes = {{10, 10, 40, 40}, {80, 50, 120, 100}};
  std::vector<std::vector<float>> features[2];
  for (bool batch : {true, false}) {
    template_test::ResetSim();
    auto core = Make(With({{"batch_mode", batch}}));
    std::vector<track_state> states(3);
    states[0].score = 0.7f;
    states[0].upright_rect = {1, 2, 3, 4};
    const auto filter = states[0].filter;
    ASSERT_EQ(core->InitTemplate(&ramp, boxes, {0.f, 90.f}, states), 0);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].score, 0.7f);
    EXPECT_EQ(states[0].upright_rect.right, 3);
    EXPECT_EQ(states[0].filter, filter);
    EXPECT_EQ(states[1].rect.left, 80);
    EXPECT_EQ(states[1].angle, 90.f);
    for (const track_state& s : states) {
      ASSERT_EQ(s.template_feature.size(), 2u);
      features[batch ? 0 : 1].push_back(s.template_feature);
    }
    EXPECT_EQ(Sim().init_batches, (batch ? std::vector<int>{2} : std::vector<int>{1, 1}));
  }
  EXPECT_EQ(features[0], features[1]);
  EXPECT_NE(features[0][0], features[0][1]);

  // A shared tensor shorter than the templates of the batch (1 value, or
  // one target's 2 for the two boxes): -4, states unchanged.
  template_test::ResetSim();
  auto core = Make(template_test::BaseSettings());
  std::vector<track_state> states(1);
  states[0].rect = {5, 5, 6, 6};
  for (int values : {1, 2}) {
    template_test::ResetSim();
    Sim().fail_init_after = 0;
    Sim().short_values = values;
    testing::internal::CaptureStderr();
    EXPECT_EQ(core->InitTemplate(&ramp, boxes, {0.f, 0.f}, states), -4) << values;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].rect.left, 5);
  }
  EXPECT_EQ(core->InitTemplate(&ramp, boxes, {0.f}, states), -1);  // fewer angles than boxes
}

// A bright dot 20 px right of a box's centre: a network that points at the
// brightest crop pixel moves the box onto the dot, whatever the angle.
TEST_F(TemplateCoreTest, TrackFollowsTheTargetThroughTurnedCropsInBothModes) {
  std::vector<uint8_t> px(160 * 120, 50);
  for (int y = 48; y <= 52; ++y)
    for (int x = 68; x <= 72; ++x) px[static_cast<size_t>(y) * 160 + x] = 250;
  const cv_image_t dot = detect_test::ImageOver(px, 160, 120, CV_PIX_FMT_GRAY8);
  for (bool batch : {true, false}) {
    for (float angle : {0.f, 90.f, 30.f}) {
      template_test::ResetSim();
      Sim().track = [](size_t, const float*, const float* crop, std::vector<float>& s,
                       std::vector<float>& d) {
        // The centroid of the bright crop pixels, in pixels from the centre.
        const int side = Sim().instance, m = side / 2;
        float sx = 0.f, sy = 0.f, sw = 0.f;
        for (int i = 0; i < side * side; ++i) {
          const float w = std::max(crop[i] - 200.f, 0.f);  // the dot, not the grey border
          sx += w * static_cast<float>(i % side - m);
          sy += w * static_cast<float>(i / side - m);
          sw += w;
        }
        s[9 + 4] = 5.f;
        d[4] = sx / sw / 8.f;
        d[9 + 4] = sy / sw / 8.f;
      };
      auto core = Make(With({{"batch_mode", batch}}));
      std::vector<track_state> states;
      ASSERT_EQ(core->InitTemplate(&dot, {{40, 40, 60, 60}, {90, 20, 110, 40}}, {angle, angle}, states), 0);
      ASSERT_EQ(core->Track(&dot, states), 0);
      const cv_rect_t& r = states[0].rect;
      EXPECT_NEAR((r.left + r.right) / 2.f, 70.f, 1.f) << angle << " batch " << batch;
      EXPECT_NEAR((r.top + r.bottom) / 2.f, 50.f, 1.f) << angle;
      EXPECT_EQ(r.right - r.left, 20);
      EXPECT_EQ(states[0].angle, angle);
      EXPECT_NEAR(states[0].score, 1.f / (1.f + std::exp(-5.f)), 1e-6);
      EXPECT_EQ(Sim().track_batches, (batch ? std::vector<int>{2} : std::vector<int>{1, 1}));
    }
  }
}

TEST_F(TemplateCoreTest, TrackChecksOutputsAndTemplatesBeforeChangingAnything) {
  for (bool batch : {true, false}) {
    struct Case {
      const char* what;
      std::function<void(std::vector<track_state>&)> change;
    };
    const Case cases[] = {
        {"short score output", [](std::vector<track_state>&) { Sim().score_values = 17; }},
        {"long delta output", [](std::vector<track_state>&) { Sim().delta_values = 37; }},
        {"template of 3 values", [](std::vector<track_state>& s) { s[1].template_feature.push_back(1.f); }},
        {"templates refused", [](std::vector<track_state>&) { Sim().refuse_templates = true; }},
    };
    for (const Case& c : cases) {
      template_test::ResetSim();
      auto core = Make(With({{"batch_mode", batch}, {"use_bilateral_smooth", true}}));
      std::vector<track_state> states;
      ASSERT_EQ(core->InitTemplate(&frame_, {{10, 10, 30, 30}, {50, 50, 70, 70}}, {0.f, 0.f}, states), 0);
      c.change(states);
      const std::vector<track_state> before = states;
      testing::internal::CaptureStderr();
      EXPECT_EQ(core->Track(&frame_, states), -4) << c.what << " batch " << batch;
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(states[0].rect.left, before[0].rect.left);
      EXPECT_EQ(states[0].score, before[0].score);
      // No filter advanced.
      EXPECT_TRUE(states[0].filter->raw_history().empty()) << c.what;
    }
  }
}

TEST_F(TemplateCoreTest, UprightBoxSwapsSidesWithTheAngleAndTheFilterStartsWithTheBox) {
  const cv_rect_t box = {100, 100, 200, 180};
  const cv_rect_t turned = vizov::UprightRect(box, 90.f);
  EXPECT_EQ(turned.right - turned.left, 80);
  EXPECT_EQ(turned.bottom - turned.top, 100);
  EXPECT_EQ((turned.left + turned.right) / 2, 150);
  EXPECT_EQ((turned.top + turned.bottom) / 2, 140);
  const cv_rect_t same = vizov::UprightRect(box, 0.f);
  EXPECT_EQ(same.right, 200);
  EXPECT_EQ(same.bottom, 180);

  // Without bilateral smoothing the filter is never fed.
  auto plain = Make(template_test::BaseSettings());
  std::vector<track_state> unfiltered;
  ASSERT_EQ(plain->InitTemplate(&frame_, {{40, 40, 60, 60}}, {0.f}, unfiltered), 0);
  ASSERT_EQ(plain->Track(&frame_, unfiltered), 0);
  EXPECT_TRUE(unfiltered[0].filter->raw_history().empty());

  auto core = Make(With({{"use_bilateral_smooth", true}}));
  std::vector<track_state> states;
  ASSERT_EQ(core->InitTemplate(&frame_, {{40, 40, 60, 60}}, {0.f}, states), 0);
  ASSERT_EQ(core->Track(&frame_, states), 0);
  EXPECT_EQ(states[0].rect.left, 40);
  EXPECT_EQ(states[0].filter->raw_history().size(), 4u);

  // A tracked target turned by 90 degrees reports its upright box: the
  // tracked box with width and height swapped about the same centre.
  std::vector<track_state> turned_states;
  ASSERT_EQ(core->InitTemplate(&frame_, {{40, 40, 60, 70}}, {90.f}, turned_states), 0);
  ASSERT_EQ(core->Track(&frame_, turned_states), 0);
  const cv_rect_t& r = turned_states[0].rect;
  const cv_rect_t& u = turned_states[0].upright_rect;
  EXPECT_EQ(r.right - r.left, 20);
  EXPECT_EQ(r.bottom - r.top, 30);
  EXPECT_EQ(u.right - u.left, 30);
  EXPECT_EQ(u.bottom - u.top, 20);
  EXPECT_EQ(u.left + u.right, r.left + r.right);
  EXPECT_EQ(u.top + u.bottom, r.top + r.bottom);
}

TEST_F(TemplateCoreTest, CropIsMidGreyOutsideTheFrameAndRefusesOtherFormats) {
  auto core = Make(template_test::BaseSettings());
  std::vector<float> out(15 * 15, -1.f);
  ASSERT_EQ(core->CropPatch(&frame_, 15, 15, out.data(), 0.f, 0.f, 0.f), 0);
  EXPECT_EQ(out[0], 127.f);           // up and left of the frame
  EXPECT_EQ(out[14 * 15 + 14], 200.f);  // inside
  cv_image_t nv12 = frame_;
  nv12.pixel_format = CV_PIX_FMT_NV12;
  std::fill(out.begin(), out.end(), -1.f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(core->CropPatch(&nv12, 15, 15, out.data(), 50.f, 50.f, 0.f), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unsupported pixel format"), std::string::npos);
  EXPECT_EQ(out[0], -1.f);
  // Nearest sampling copies source pixels.
  std::vector<uint8_t> px(160 * 120);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 % 25 * 10);
  const cv_image_t noise = detect_test::ImageOver(px, 160, 120, CV_PIX_FMT_GRAY8);
  auto nearest = Make(With({{"interpolate", "nearest"}}));
  ASSERT_EQ(nearest->CropPatch(&noise, 31, 15, out.data(), 80.f, 60.f, 17.f), 0);
  for (float v : out) EXPECT_EQ(static_cast<int>(v) % 10, 0);
  ASSERT_EQ(core->CropPatch(&noise, 31, 15, out.data(), 80.f, 60.f, 17.f), 0);
  int blended = 0;
  for (float v : out) blended += static_cast<int>(v) % 10 != 0;
  EXPECT_GT(blended, 0);  // bilinear sampling mixes pixels
}

// The crop of a turned box from the photograph against OpenCV's warpAffine
// and grey conversion of the same matrix.
TEST_F(TemplateCoreTest, CropOfThePhotographMatchesOpenCv) {
  Sim().exemplar = 127;
  Sim().instance = 255;
  auto core = Make(With({{"score_size", 17}}));
  ASSERT_NE(core, nullptr);
  std::vector<uint8_t> bgr = detect_test::PhotoBgr(320, 240);
  const cv_image_t frame = detect_test::ImageOver(bgr, 320, 240, CV_PIX_FMT_BGR888);
  struct Case {
    int s, c;
    float cx, cy, angle;
  };
  const Case cases[] = {{201, 127, 160.f, 110.f, 0.f}, {301, 255, 150.5f, 100.f, 33.f}, {151, 127, 20.f, 30.f, -75.f}};
  for (const Case& k : cases) {
    std::vector<float> ours(static_cast<size_t>(k.c) * k.c);
    ASSERT_EQ(core->CropPatch(&frame, k.s, k.c, ours.data(), k.cx, k.cy, k.angle), 0);
    const double scale = static_cast<double>(k.c) / k.s, m = k.c / 2;
    cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(k.cx, k.cy), k.angle, scale);
    M.at<double>(0, 2) += m - k.cx;
    M.at<double>(1, 2) += m - k.cy;
    cv::Mat src(240, 320, CV_8UC3, bgr.data()), warped, grey;
    cv::warpAffine(src, warped, M, cv::Size(k.c, k.c), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(127, 127, 127));
    cv::cvtColor(warped, grey, cv::COLOR_BGR2GRAY);
    // Pixels whose whole bilinear neighbourhood lies in the frame (at the
    // frame's edge the two warps blend the border differently).
    cv::Mat ones(240, 320, CV_8UC1, cv::Scalar(255)), inside;
    cv::warpAffine(ones, inside, M, cv::Size(k.c, k.c), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    int within = 0, worst = 0, compared = 0;
    for (int y = 0; y < k.c; ++y)
      for (int x = 0; x < k.c; ++x) {
        const int d = std::abs(static_cast<int>(ours[static_cast<size_t>(y) * k.c + x]) - grey.at<uint8_t>(y, x));
        within += d <= 1;
        if (inside.at<uint8_t>(y, x) != 255) continue;
        ++compared;
        worst = std::max(worst, d);
      }
    // OpenCV rounds sample positions to 1/32 pixel; ours samples exactly.
    EXPECT_GE(within, 0.97 * k.c * k.c) << k.angle << " worst " << worst;
    EXPECT_GT(compared, k.c * k.c / 4);
    EXPECT_LE(worst, 8) << k.angle;
  }
}

TEST(BilateralFilterRectTest, WeightsOverlapAndSmoothing) {
  EXPECT_EQ(vizov::AdaptiveBilateralFilterRect(3).weights(),
            (std::vector<float>{0.16363636f, 0.36363637f, 0.47272727f}));
  EXPECT_EQ(vizov::AdaptiveBilateralFilterRect(4).weights(),
            (std::vector<float>{0.0474198f, 0.16317992f, 0.34449092f, 0.44490933f}));
  // Other lengths: as many weights as boxes, the newest two 1/3 and 2/3.
  vizov::AdaptiveBilateralFilterRect five(5);
  EXPECT_EQ(five.weights(), (std::vector<float>{0, 0, 0, 1.f / 3.f, 2.f / 3.f}));
  five.Filter({0, 0, 10, 10}, 0.9f);
  EXPECT_EQ(five.raw_history().size(), 5u);
  // No length below one: the newest box alone, at weight 1.
  for (int n : {1, 0, -3}) EXPECT_EQ(vizov::AdaptiveBilateralFilterRect(n).weights(), std::vector<float>{1.f}) << n;

  // Three boxes of side 10 stepping by 1 across or down: 80 in common,
  // pairs 90 + 90 + 80, 80 / (300 + 80 - 260).
  const std::deque<vizov::filter_box> steps[] = {{{0, 0, 10, 10}, {1, 0, 11, 10}, {2, 0, 12, 10}},
                                                 {{0, 0, 10, 10}, {0, 1, 10, 11}, {0, 2, 10, 12}}};
  for (std::deque<vizov::filter_box> three : steps) {
    EXPECT_FLOAT_EQ(vizov::AdaptiveBilateralFilterRect::MultiIoU(three), 80.f / 120.f);
    three[2] = {20, 20, 30, 30};
    EXPECT_EQ(vizov::AdaptiveBilateralFilterRect::MultiIoU(three), 0.f);
  }

  vizov::AdaptiveBilateralFilterRect f(4);
  const vizov::filter_box first = {10, 10, 50, 50};
  EXPECT_EQ(f.Filter(first, 0.0f), first);  // the first call returns the box
  // Overlap 1 above the threshold: the previous output stays.
  EXPECT_EQ(f.Filter({10.4f, 10, 50.4f, 50}, 0.99f), first);
  // A jump (overlap under 0.85): the new box.
  const vizov::filter_box jump = {30, 30, 70, 70};
  EXPECT_EQ(f.Filter(jump, 0.99f), jump);
  // Overlap between 0.9 and the threshold: the bilateral mean, pulled toward
  // earlier boxes.
  vizov::AdaptiveBilateralFilterRect g(4);
  g.Filter({10, 10, 50, 50}, 0.99f);
  g.Filter({10, 10, 50, 50}, 0.99f);
  const vizov::filter_box moved = g.Filter({11, 10, 51, 50}, 0.99f);
  EXPECT_GT(moved[0], 10.f);
  EXPECT_LT(moved[0], 11.f);
  EXPECT_EQ(moved[1], 10.f);
  // A degenerate box (sigma 0) gives itself, not a division by zero.
  vizov::AdaptiveBilateralFilterRect d(4);
  d.Filter({5, 5, 5, 5}, 0.99f);
  EXPECT_EQ(d.BilateralMean(0.f), (vizov::filter_box{5, 5, 5, 5}));
}

// Two boxes of side 100, the second moved right by `shift`: their overlap
// (94/106 for 6) picks the band. With two boxes of history the weights are
// 1/3 and 2/3, sigma^2 = (100 sqrt 2 / 8)^2 = 312.5, so for the left edge the
// mean is (2/3 shift) / (e / 3 + 2/3) with e = exp(-shift^2 / 312.5); the
// band blends it with the new box by u = (overlap - 0.85) / 0.05.
TEST(BilateralFilterRectTest, OverlapBandsPickTheNewBoxTheBlendOrTheMean) {
  const vizov::filter_box still = {0, 0, 100, 100};
  struct Case {
    float shift, expect_left;
  };
  const Case cases[] = {
      {9.f, 9.f},           // overlap 0.835: the new box as it is
      {6.f, 4.6390776f},    // 0.887, u 0.736: mean 4.1505 blended with 6
      {3.f, 2.0191070f},    // 0.942: the mean alone
  };
  for (const Case& c : cases) {
    vizov::AdaptiveBilateralFilterRect f(2);
    ASSERT_EQ(f.Filter(still, 0.99f), still);
    const vizov::filter_box got = f.Filter({c.shift, 0, 100 + c.shift, 100}, 0.99f);
    EXPECT_NEAR(got[0], c.expect_left, 1e-4f) << c.shift;
    EXPECT_NEAR(got[1], 0.f, 1e-4f) << c.shift;
    EXPECT_NEAR(got[2], 100.f + c.expect_left, 1e-4f) << c.shift;
    EXPECT_NEAR(got[3], 100.f, 1e-4f) << c.shift;
    // What the filter gave is what it remembers: with any overlap above a
    // threshold of 0 the previous output comes back, not the raw box.
    EXPECT_NEAR(f.Filter({c.shift, 0, 100 + c.shift, 100}, 0.f)[0], c.expect_left, 1e-4f) << c.shift;
  }
  // Overlap equal to the threshold is not above it: truncated edges make
  // these two boxes overlap by exactly 1, and the mean of 10 and 10.4
  // (weights e/3 and 2/3, e = exp(-0.16 / 50)) comes back.
  vizov::AdaptiveBilateralFilterRect g(2);
  g.Filter({10, 10, 50, 50}, 1.f);
  const vizov::filter_box equal = g.Filter({10.4f, 10, 50.4f, 50}, 1.f);
  EXPECT_NEAR(equal[0], 10.266951f, 1e-4f);
  EXPECT_NEAR(equal[2], 50.266951f, 1e-4f);
}

}  // namespace
}  // namespace template_core_test

namespace template_core_test {
namespace {

// A random-weight template network of the contract's shapes on the engine:
// template branch 127 -> shared tensor (4, 17, 17); search branch 255 ->
// (4, 17, 17) summed with the shared tensor; heads of 2 x 5 and 4 x 5
// channels over the 17 x 17 grid. The engine lists outputs by name: the
// score head's name sorts first.
detect_test::Net TemplateNetwork() {
  detect_test::Net net("exemplar", {1, 1, 127, 127});
  net.structure.add_input("instance");
  auto* shape = net.structure.add_input_shape();
  for (int d : {1, 1, 255, 255}) shape->add_dim(d);
  net.Conv("t1", "exemplar", 1, 4, 7, 8, 0);  // 16 x 16
  net.Relu("t1");
  net.Conv("shared", "t1", 4, 4, 2, 1, 1);    // 17 x 17
  net.Conv("s1", "instance", 1, 4, 7, 8, 0);  // 32 x 32
  net.Relu("s1");
  net.Conv("s2", "s1", 4, 4, 16, 1, 0);       // 17 x 17
  auto* fuse = net.structure.add_layer();
  fuse->set_name("fuse");
  fuse->set_type("Eltwise");
  fuse->add_bottom("s2");
  fuse->add_bottom("shared");
  fuse->add_top("fuse");
  net.Conv("cls_score", "fuse", 4, 10, 1, 1, 0);
  net.Conv("reg_delta", "fuse", 4, 20, 1, 1, 0);
  return net;
}

TEST(TemplateCoreEngineTest, RandomNetworkOfTheContractShapesTracksInBothModes) {
  const detect_test::Net net = TemplateNetwork();
  std::vector<uint8_t> bgr = detect_test::PhotoBgr(320, 240);
  const cv_image_t frame = detect_test::ImageOver(bgr, 320, 240, CV_PIX_FMT_BGR888);
  const std::vector<cv_rect_t> boxes = {{120, 60, 200, 150}, {20, 20, 70, 60}};
  std::vector<vizov::track_state> results[2];
  for (bool batch : {true, false}) {
    json settings = template_test::BaseSettings();
    settings["has_rotate"] = false;
    settings["ratios"] = {0.33, 0.5, 1, 2, 3};
    settings["score_size"] = 17;
    settings["penalty_k"] = 0.05;
    settings["window_influence"] = 0.4;
    settings["lr"] = 0.3;
    settings["init_from"] = "t1";
    settings["init_to"] = "shared";
    settings["track_from"] = "s1";
    settings["track_to"] = "reg_delta";
    settings["batch_mode"] = batch;
    face_test::EnginePackage package("M_Template_engine", settings, {{"track", &net}});
    ASSERT_EQ(package.loaded(), 0);
    TemplateCore core(package.get());
    EXPECT_EQ(core.exemplar_size, 127);
    EXPECT_EQ(core.instance_size, 255);
    EXPECT_EQ(core.shared_tensor_shape, (std::array<int, 4>{1, 4, 17, 17}));
    std::vector<track_state>& states = results[batch ? 0 : 1];
    ASSERT_EQ(core.InitTemplate(&frame, boxes, {0.f, 20.f}, states), 0);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].template_feature.size(), 4u * 17 * 17);
    for (int step = 0; step < 2; ++step) ASSERT_EQ(core.Track(&frame, states), 0);
    for (const track_state& s : states) {
      EXPECT_GT(s.score, 0.f);
      EXPECT_LE(s.score, 1.f);
      EXPECT_GT(s.rect.right, s.rect.left);
    }
  }
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(results[0][i].template_feature, results[1][i].template_feature);
    EXPECT_NEAR(results[0][i].score, results[1][i].score, 1e-5);
    EXPECT_NEAR(results[0][i].rect.left, results[1][i].rect.left, 1);
    EXPECT_NEAR(results[0][i].rect.bottom, results[1][i].rect.bottom, 1);
  }
}

}  // namespace
}  // namespace template_core_test
