/*
 * Checks how GenSeg turns its JSON documents into network and post-processing records, and what
 * its constructor and resets leave in the object. Most cases feed text straight to ParseParam and
 * read the public fields back, so they need neither a model package nor a frame. The Init case
 * goes through a scripted package instead, because a second document and the crop network only
 * come into play there. A refused document has to leave the record lists empty, while a refused
 * value only falls back to the record's own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "scripted_network.h"
#include "segment/gen_seg.h"

namespace {

bool Parse(GenSeg& g, const std::string& text) {
  std::istringstream in(text);
  return g.ParseParam(in);
}

// The range table holds exp(-i * i / 450), so entry 60 is exp(-8). The confidence values fit a
// sigmoid of |i - 100| / 10: 0.5 at 100, sigmoid(5.6) = 0.9963 at 156 and sigmoid(10) = 0.99995 at
// 0.
TEST(GenSegConfig, TablesAtConstruction) {
  GenSeg g;
  EXPECT_FLOAT_EQ(g.m_range_table[0], 1.0f);
  EXPECT_FLOAT_EQ(g.m_range_table[60], static_cast<float>(std::exp(-3600 / 450.0)));
  EXPECT_NEAR(g.m_confidence_table[100], 0.5f, 1e-7);
  EXPECT_NEAR(g.m_confidence_table[156], 0.9963f, 1e-4);
  EXPECT_NEAR(g.m_confidence_table[0], 0.99995f, 1e-5);
}

TEST(GenSegConfig, DocumentKeys) {
  struct Case {
    const char* doc;
    std::function<void(const GenSegNetParam&, const GenSegPostParam&)> check;
  } cases[] = {
      {R"({"width": 257, "height": 257})",
       [](const GenSegNetParam& n, const GenSegPostParam& p) {
         EXPECT_EQ(n.mean[0], 0.0f);
         EXPECT_EQ(n.data_scale[2], 0.0f);
         EXPECT_FALSE(n.padding);
         EXPECT_EQ(n.shrink, 8);
         EXPECT_FALSE(n.gray);
         EXPECT_TRUE(n.output_name.empty());
         EXPECT_EQ(n.keypoints_idx.size(), 8u);
         EXPECT_FLOAT_EQ(p.threshold_high, 0.85f);
         EXPECT_FLOAT_EQ(p.prob_temperature, -1.0f);
       }},
      {R"({"width": 9, "height": 9, "data_scale": 0.0078125, "shrink": 0})",
       [](const GenSegNetParam& n, const GenSegPostParam&) {
         // One number fills all channels. 0.0078125 is 1/128, exact in a float, so plain equality
         // holds.
         for (float s : n.data_scale) EXPECT_EQ(s, 0.0078125f);
         EXPECT_EQ(n.shrink, 8);
       }},
      {R"({"width": 9, "height": 9, "data_scale": [1, 2, 3, 4], "mean": [5, 6, 7, 8], "shrink": 16})",
       [](const GenSegNetParam& n, const GenSegPostParam&) {
         EXPECT_EQ(n.data_scale[2], 3.0f);
         EXPECT_EQ(n.mean[2], 7.0f);
         EXPECT_EQ(n.shrink, 16);
       }},
      {R"({"width": 9, "height": 9, "prob_temperature": 2, "threshold_high": 0.9, "threshold": 0.6,
           "padding": 1, "type": "gray", "output_name": ["a", 3]})",
       [](const GenSegNetParam& n, const GenSegPostParam& p) {
         // The temperature is stored as its negated reciprocal: 2 gives -1/2, and the default -1
         // matches a temperature of 1.
         EXPECT_FLOAT_EQ(p.prob_temperature, -0.5f);
         EXPECT_FLOAT_EQ(p.threshold_high, 0.6f);
         // The number 1 is not taken as a boolean, so padding stays off.
         EXPECT_FALSE(n.padding);
         EXPECT_TRUE(n.gray);
         // An entry that is not a string becomes an empty name instead of being dropped, which
         // keeps later names at their index.
         EXPECT_EQ(n.output_name, (std::vector<std::string>{"a", ""}));
       }},
      // Refused values keep the record's value.
      {R"({"width": 9, "height": 9.7, "shrink": -4, "spatial_kernel": 4, "kernel_size": -3,
           "facerect_coeff": [1, 2, 3], "faceminrect_coeff": [1, 2, 3, 4, 5], "post_length": -2,
           "keypoints_idx": [1e12, -2.7], "pad_value": 1e40})",
       [](const GenSegNetParam& n, const GenSegPostParam& p) {
         // Fractions are cut toward zero: 9.7 gives 9 here and -2.7 gives -2 below, while 1e12 and
         // 1e40 saturate at the largest int.
         EXPECT_EQ(n.height, 9);
         EXPECT_EQ(n.shrink, 8);
         EXPECT_EQ(p.spatial_kernel, 3);
         // Three coefficients are too few, so the defaults stay; the five given for
         // faceminrect_coeff are all kept.
         EXPECT_EQ(p.facerect_coeff, (std::vector<float>{0.8f, 1.0f, 0.8f, 0.6f}));
         EXPECT_EQ(p.faceminrect_coeff.size(), 5u);
         EXPECT_EQ(p.post_length, 0);
         EXPECT_EQ(n.keypoints_idx, (std::vector<int>{2147483647, -2}));
         EXPECT_EQ(n.pad_value, 2147483647);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    GenSeg g;
    // The assertion must stop the test on failure, since back() on an empty list is undefined.
    ASSERT_TRUE(Parse(g, c.doc));
    c.check(g.m_net_params_list.back(), g.m_seg_params_list.back());
  }
}

TEST(GenSegConfig, RefusedDocumentsChangeNothing) {
  // In turn: broken JSON, a root that is not an object, a zero width and a missing height.
  for (const char* doc : {"{", "[1]", R"({"width": 0, "height": 5})", R"({"width": 5})"}) {
    GenSeg g;
    EXPECT_FALSE(Parse(g, doc)) << doc;
    EXPECT_TRUE(g.m_net_params_list.empty());
    EXPECT_EQ(g.m_net_params.width, 0);
  }
}

// A float input's factor of 0, below 0 or past the float range (and a mean
// past it) is refused; NaN is no JSON. An 8-bit input reads no factor.
TEST(GenSegConfig, RefusesFactorsThatLeaveNothing) {
  const std::pair<std::string, bool> cases[] = {
      {R"("data_scale": 0)", false},         {R"("data_scale": -1)", false},
      {R"("data_scale": 1e39)", false},      {R"("data_scale": NaN)", false},
      {R"("data_scale": [1, 0, 1])", false}, {R"("data_scale": [1, 1])", false},
      {R"("mean": [0, 1e39, 0])", false},    {R"("mean": [0, -1, 0], "data_scale": 0.5)", true},
      {R"("data_scale": 0, "is_int8": true)", true},
      {R"("width": 9)", true},  // no "data_scale": its 0 default
  };
  for (const auto& [keys, loads] : cases) {
    GenSeg g;
    const std::string doc = R"({"width": 9, "height": 9, )" + keys + "}";
    EXPECT_EQ(Parse(g, doc), loads) << doc;
  }
}

TEST(GenSegConfig, InitReadsBothDocumentsAndKernel) {
  seg_test::SetScript(nullptr);
  auto p = seg_test::MakePackage(R"({"width": 65, "height": 65, "is_int8": true, "heatmap_sigma": 10})",
                                 R"({"height": 33})", true);
  ASSERT_NE(p, nullptr);
  GenSeg g;
  ASSERT_TRUE(g.Init(&p->package));
  EXPECT_NE(g.m_crop_model, nullptr);
  // crop_param has no width: it is dropped and entry 0 alone remains.
  EXPECT_EQ(g.m_net_params_list.size(), 1u);
  // The kernel peaks at index 7. Index 0 lies 7 away, and 4 * 49 / 10^2 = 1.96 gives the exponent,
  // so sigma acts as the full width at half height.
  EXPECT_FLOAT_EQ(g.m_heatmap_kernel[7], 1.0f);
  EXPECT_NEAR(g.m_heatmap_kernel[0], std::pow(2.0, -1.96), 1e-6);

  auto q = seg_test::MakePackage(R"({"width": 65, "height": 65, "is_int8": true})",
                                 R"({"width": 33, "height": 33})");
  GenSeg h;
  ASSERT_TRUE(h.Init(&q->package));
  EXPECT_EQ(h.m_crop_model, nullptr);
  ASSERT_EQ(h.m_net_params_list.size(), 2u);
  EXPECT_TRUE(h.m_net_params_list[1].is_int8);  // inherited from "param"
  // The active record is entry 0, not the crop entry parsed after it.
  EXPECT_EQ(h.m_net_params.width, 65);

  // A missing width is fatal in the main document, though it only drops the crop one.
  auto bad = seg_test::MakePackage(R"({"height": 65})");
  GenSeg b;
  EXPECT_FALSE(b.Init(&bad->package));
}

TEST(GenSegConfig, ResetKeepsConfiguration) {
  GenSeg g;
  ASSERT_TRUE(Parse(g, R"({"width": 9, "height": 9})"));
  g.m_flags = SEG_FLAG_CRF;
  g.m_roi = {0.1f, 0.1f, 0.5f, 0.5f};
  g.m_track_ids = {3};
  g.m_color_mean[0] = 4;
  g.m_input_width = 10;
  // Reset returns the tracked region and ids to their start but keeps flags and colour statistics.
  // Those are checked before ResetStatistics, which sets the colour mean back to -1.
  g.Reset();
  EXPECT_EQ(g.m_roi, (SegBox{0, 0, 1, 1}));
  EXPECT_TRUE(g.m_track_ids.empty());
  EXPECT_EQ(g.m_flags, SEG_FLAG_CRF);
  EXPECT_EQ(g.m_color_mean[0], 4);
  g.ResetStatistics();
  EXPECT_EQ(g.m_color_mean[0], -1);
  EXPECT_EQ(g.m_input_width, 0);
}

}  // namespace
