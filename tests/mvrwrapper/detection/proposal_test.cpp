// The proposal layers against a reference written from their definition:
// candidates in (y, x, m) order, a stable best-N by (score, index), greedy
// suppression over the whole ranked list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dz/saturate.h"
#include "layer_net.h"
#include "mvrwrapper/layers/detection_base.h"

namespace {

using hpc::mvrwrapper::AnchorBox;
using hpc::mvrwrapper::buildAnchors;

struct Settings {
  int pre = 6000, post = 300, minSize = 16;
  float nms = 0.7f, score = 0.0f;
  bool logits = false;
  int stride = 16;
  std::vector<float> ratios{1.0f};
  std::vector<int32_t> scales{8};
  bool bounded = false;
  float xyLimit = 5.0f, temp = 1.0f, hi = 5.0f, lo = 0.2f;
};

struct Maps {
  size_t w, h, a;
  std::vector<float> scores;  // 2A planes of h x w
  std::vector<float> deltas;  // 4A planes
  std::vector<float> info;    // height, width, scale
};

struct Row {
  float x1, y1, x2, y2, score;
  int anchor;
};

float iou(const Row& a, const Row& b) {
  const float ix1 = std::max(a.x1, b.x1), ix2 = std::min(a.x2, b.x2);
  const float iy1 = std::max(a.y1, b.y1), iy2 = std::min(a.y2, b.y2);
  if (ix1 > ix2 || iy1 > iy2) return 0.0f;
  const float aa = (a.x2 - a.x1 + 1) * (a.y2 - a.y1 + 1), ab = (b.x2 - b.x1 + 1) * (b.y2 - b.y1 + 1);
  const float inter = (ix2 - ix1 + 1) * (iy2 - iy1 + 1);
  const float u = aa + ab - inter;
  return u <= 0 ? 0.0f : inter / u;
}

std::vector<Row> reference(const Maps& in, const Settings& s) {
  const std::vector<AnchorBox> anchors = buildAnchors(s.stride, s.ratios, s.scales, !s.bounded);
  const size_t plane = in.w * in.h;
  const float t = s.logits ? -std::log(1.0f / s.score - 1.0f) : 0.0f;
  const float xmax = static_cast<float>(dz::saturate_f64_to_i32(in.info[1] + 0.0001) - 1);
  const float ymax = static_cast<float>(dz::saturate_f64_to_i32(in.info[0] + 0.0001) - 1);
  const double ms = static_cast<double>(in.info[2] * static_cast<float>(s.minSize)) - 0.0001;
  std::vector<Row> cand;
  for (size_t y = 0; y < in.h; ++y)
    for (size_t x = 0; x < in.w; ++x)
      for (size_t m = 0; m < in.a; ++m) {
        const float fg = in.scores[(in.a + m) * plane + y * in.w + x];
        const float bg = in.scores[m * plane + y * in.w + x];
        if (s.logits ? !(fg - bg >= t) : !(fg > s.score)) continue;
        const AnchorBox& an = anchors[m];
        const float sx = static_cast<float>(s.stride * x), sy = static_cast<float>(s.stride * y);
        const float w = (an[2] + sx) - (an[0] + sx) + 1, h = (an[3] + sy) - (an[1] + sy) + 1;
        const float cx = an[0] + sx + 0.5f * w, cy = an[1] + sy + 0.5f * h;
        auto D = [&](size_t c) { return in.deltas[c * plane + y * in.w + x]; };
        float dx = D(4 * m), dy = D(4 * m + 1);
        double ew, eh;
        if (s.bounded) {
          dx = std::clamp(dx, -s.xyLimit, s.xyLimit);
          dy = std::clamp(dy, -s.xyLimit, s.xyLimit);
          ew = std::max(std::min(std::exp((1.0f / s.temp) * D(4 * m + 2)), s.hi), s.lo);
          eh = std::max(std::min(std::exp((1.0f / s.temp) * D(4 * m + 3)), s.hi), s.lo);
        } else {
          ew = std::exp(static_cast<double>(D(4 * m + 2)));
          eh = std::exp(static_cast<double>(D(4 * m + 3)));
        }
        const double px = static_cast<double>(w) * dx + cx, py = static_cast<double>(h) * dy + cy;
        const double hw = 0.5 * w * ew, hh = 0.5 * h * eh;
        auto clip = [](double v, float hi) { return std::max(std::min(static_cast<float>(v), hi), 0.0f); };
        Row r{clip(px - hw, xmax), clip(py - hh, ymax), clip(px + hw, xmax), clip(py + hh, ymax), fg,
              static_cast<int>(m)};
        if (ms <= r.x2 - r.x1 + 1 && ms <= r.y2 - r.y1 + 1) cand.push_back(r);
      }
  std::vector<size_t> order(cand.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return cand[a].score != cand[b].score ? cand[a].score > cand[b].score : a > b;
  });
  if (s.pre >= 1 && order.size() > static_cast<size_t>(s.pre)) order.resize(static_cast<size_t>(s.pre));
  std::vector<Row> kept;
  std::vector<bool> gone(order.size(), false);
  for (size_t i = 0; i < order.size(); ++i) {
    if (gone[i]) continue;
    kept.push_back(cand[order[i]]);
    for (size_t j = i + 1; j < order.size(); ++j)
      if (!gone[j] && iou(cand[order[i]], cand[order[j]]) > s.nms) gone[j] = true;
  }
  if (kept.size() > static_cast<size_t>(s.post)) kept.resize(static_cast<size_t>(s.post));
  return kept;
}

std::string description(const Maps& in, const Settings& s, bool threeTops = false) {
  std::string text = mvr_test::inputLines({{"scores", {1, 2 * in.a, in.h, in.w}},
                                           {"deltas", {1, 4 * in.a, in.h, in.w}},
                                           {"info", {1, 3, 1, 1}}});
  std::string p = "feat_stride: " + std::to_string(s.stride) + " score: " + std::to_string(s.score) +
                  (s.logits ? " withOutSoftmax: true" : "");
  for (float r : s.ratios) p += " anchor_ratios: " + std::to_string(r);
  for (int32_t c : s.scales) p += " anchor_scales: " + std::to_string(c);
  p += " test_desc_param { rpn_pre_nms_top_n: " + std::to_string(s.pre) + " rpn_post_nms_top_n: " +
       std::to_string(s.post) + " rpn_min_size: " + std::to_string(s.minSize) + " rpn_nms_thresh: " +
       std::to_string(s.nms) + " }";
  const char* type = s.bounded ? "RpnProposal_GlimNet2" : "RpnProposal";
  text += std::string("layer { name: \"rpn\" type: \"") + type +
          "\" bottom: \"scores\" bottom: \"deltas\" bottom: \"info\" top: \"rois\"" +
          (threeTops ? " top: \"sc\" top: \"ids\"" : "") + " rpn_proposal_param { " + p + " } }\n";
  return text;
}

// Writes the three inputs and runs the net once.
void feed(mvr_test::LayerNet& run, const Maps& m) {
  run.set("scores", m.scores);
  run.set("deltas", m.deltas);
  run.set("info", m.info);
  run.net->forward();
}

// Runs the layer and compares every row with the reference.
void expectReference(const Maps& in, const Settings& s, size_t expectedCount = SIZE_MAX) {
  mvr_test::LayerNet run;
  const bool three = s.bounded;
  ASSERT_TRUE(run.build(description(in, s, three)));
  // The text path writes nms_thresh in decimal; the reference uses what the
  // layer read.
  Settings used = s;
  used.nms = static_cast<hpc::mvrwrapper::RpnProposalParameterBase*>(run.model->findLayerParameter("rpn"))->nms_thresh;
  used.score = static_cast<hpc::mvrwrapper::RpnProposalParameterBase*>(run.model->findLayerParameter("rpn"))->score;
  feed(run, in);
  const std::vector<Row> want = reference(in, used);
  if (expectedCount != SIZE_MAX) {
    EXPECT_EQ(expectedCount, want.size());
  }
  const size_t width = s.bounded ? 5 : 6;
  EXPECT_EQ((std::array<size_t, 4>{1, 1, width, want.size()}), mvr_test::dimsOf(*run.tensor("rois")));
  const std::vector<float> got = run.get("rois");
  ASSERT_EQ(want.size() * width, got.size());
  const std::vector<float> scores = three ? run.get("sc") : std::vector<float>{};
  const std::vector<float> ids = three ? run.get("ids") : std::vector<float>{};
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    const float* r = &got[k * width];
    EXPECT_EQ(0.0f, r[0]);
    EXPECT_NEAR(want[k].x1, r[1], 1e-5);
    EXPECT_NEAR(want[k].y1, r[2], 1e-5);
    EXPECT_NEAR(want[k].x2, r[3], 1e-5);
    EXPECT_NEAR(want[k].y2, r[4], 1e-5);
    if (!s.bounded) {
      EXPECT_EQ(want[k].score, r[5]);
    }
    if (three) {
      EXPECT_EQ(want[k].score, scores[k]);
      EXPECT_EQ(static_cast<float>(want[k].anchor), ids[k]);
    }
  }
}

Maps randomMaps(size_t w, size_t h, size_t a, unsigned seed, float deltaSpread = 0.3f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), delta(-deltaSpread, deltaSpread);
  Maps m{w, h, a, {}, {}, {static_cast<float>(h * 16), static_cast<float>(w * 16), 1.0f}};
  for (size_t i = 0; i < 2 * a * w * h; ++i) m.scores.push_back(unit(rng));
  for (size_t i = 0; i < 4 * a * w * h; ++i) m.deltas.push_back(delta(rng));
  return m;
}

TEST(RpnProposal, MatchesTheReference) {
  Settings s;
  s.ratios = {0.5f, 1.0f, 2.0f};
  s.scales = {2, 4};
  s.minSize = 8;
  s.pre = 40;
  s.post = 12;
  s.score = 0.3f;
  expectReference(randomMaps(7, 5, 6, 1), s);
  s.pre = 0;  // every candidate goes to suppression
  s.post = 1000;
  s.nms = 0.5f;
  expectReference(randomMaps(7, 5, 6, 2, 1.5f), s);
  // Many overlapping candidates, the kept count stopping suppression early.
  s.pre = 1500;
  s.post = 60;
  s.nms = 0.7f;
  expectReference(randomMaps(24, 16, 6, 4), s, 60);
}

TEST(RpnProposal, LogitsAtScoreHalfKeepEqualScores) {
  Settings s;
  s.logits = true;
  s.score = 0.5f;
  s.minSize = 1;
  Maps m = randomMaps(4, 3, 1, 3);
  // Foreground equal to background in every second cell: kept (t = 0).
  for (size_t i = 0; i < 12; i += 2) m.scores[12 + i] = m.scores[i];
  expectReference(m, s);
  s.nms = 1.0f;  // nothing suppressed: every cell with fg >= bg survives
  size_t expected = 0;
  for (size_t i = 0; i < 12; ++i) expected += m.scores[12 + i] >= m.scores[i];
  expectReference(m, s, expected);
}

TEST(RpnProposal, TiesAtTheCutKeepTheLaterCandidate) {
  // One anchor, deltas 0, all boxes disjoint (stride 32, anchor 16 wide).
  Settings s;
  s.stride = 32;
  s.scales = {1};
  s.ratios = {1.0f};
  s.minSize = 1;
  s.pre = 3;
  Maps m{4, 1, 1, {0, 0, 0, 0, 0.9f, 0.5f, 0.5f, 0.5f}, std::vector<float>(16, 0.0f), {32, 128, 1}};
  mvr_test::LayerNet run;
  ASSERT_TRUE(run.build(description(m, s)));
  feed(run, m);
  const std::vector<float> rows = run.get("rois");
  ASSERT_EQ(18u, rows.size());
  // 0.9 at x = 0, then the tied 0.5s of x = 3 and x = 2; x = 1 is cut.
  EXPECT_EQ(1.0f, rows[1]);
  EXPECT_EQ(97.0f, rows[6 + 1]);
  EXPECT_EQ(65.0f, rows[12 + 1]);
  expectReference(m, s, 3);
}

TEST(RpnProposal, IoUEqualToTheThresholdKeepsBoth) {
  // Two overlapping boxes of one anchor in neighbouring cells, 16 apart.
  Settings s;
  s.scales = {2};
  s.minSize = 1;
  Maps m{2, 1, 1, {0, 0, 0.9f, 0.8f}, std::vector<float>(8, 0.0f), {64, 64, 1}};
  Settings all = s;
  all.nms = 1.0f;
  const std::vector<Row> both = reference(m, all);
  ASSERT_EQ(2u, both.size());
  const float overlap = iou(both[0], both[1]);
  ASSERT_GT(overlap, 0.0f);
  mvr_test::LayerNet run;
  ASSERT_TRUE(run.build(description(m, s)));
  auto* p = static_cast<hpc::mvrwrapper::RpnProposalParameterBase*>(run.model->findLayerParameter("rpn"));
  for (const auto& [thresh, count] : {std::pair<float, size_t>{overlap, 2}, {std::nextafter(overlap, 0.0f), 1}}) {
    p->nms_thresh = thresh;
    feed(run, m);
    EXPECT_EQ(count, run.tensor("rois")->dim(3)) << thresh;
  }
}

TEST(RpnProposal, OnePixelColumnAndNoSurvivors) {
  // The box lies right of the image: clipped to the single column xmax.
  Settings s;
  s.scales = {1};
  s.minSize = 1;
  Maps m{1, 1, 1, {0, 0.9f}, {3.0f, 0, 0, 0}, {16, 10, 1}};
  expectReference(m, s, 1);
  mvr_test::LayerNet run;
  ASSERT_TRUE(run.build(description(m, s)));
  feed(run, m);
  const std::vector<float> row = run.get("rois");
  ASSERT_EQ(6u, row.size());
  EXPECT_EQ(9.0f, row[1]);
  EXPECT_EQ(9.0f, row[3]);
  s.minSize = 2;  // a one-pixel column is then too narrow
  expectReference(m, s, 0);
  s.minSize = 1;
  s.score = 0.95f;  // nothing above the score
  expectReference(m, s, 0);
}

TEST(RpnProposalGlimNet2, BoundedRegressionMatchesTheReference) {
  Settings s;
  s.bounded = true;
  s.ratios = {0.5f, 2.0f};
  s.scales = {3, 6};
  s.minSize = 4;
  s.xyLimit = 0.4f;
  s.hi = 1.5f;
  s.lo = 0.7f;
  s.temp = 2.0f;
  s.pre = 30;
  s.post = 10;
  s.nms = 0.6f;
  Maps m = randomMaps(6, 4, 4, 5, 3.0f);
  mvr_test::LayerNet run;
  std::string text = description(m, s, true);
  text.insert(text.rfind(" } }"), " bbox_reg_xy_limit: 0.4 bbox_reg_hw_temp: 2 bbox_reg_hw_ratio_thresh_hi: 1.5 "
                                   "bbox_reg_hw_ratio_thresh_lo: 0.7");
  ASSERT_TRUE(run.build(text));
  feed(run, m);
  const std::vector<Row> want = reference(m, s);
  ASSERT_FALSE(want.empty());
  const std::vector<float> rois = run.get("rois"), scores = run.get("sc"), ids = run.get("ids");
  ASSERT_EQ(want.size() * 5, rois.size());
  ASSERT_EQ(want.size(), ids.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(want[k].x1, rois[5 * k + 1], 1e-5);
    EXPECT_NEAR(want[k].y2, rois[5 * k + 4], 1e-5);
    EXPECT_EQ(want[k].score, scores[k]);
    EXPECT_EQ(static_cast<float>(want[k].anchor), ids[k]);
  }
}

}  // namespace
