/*
 * Feeds small JSON documents and raw bytes to the configuration readers, compares the fields they
 * fill, and then asks the checkers whether those values may load. Reading and checking are
 * separate steps: a document can read without error and still be refused, because a checker
 * returns an empty string for acceptable values and a message otherwise. Parse carries a document
 * through the main reader, and the check tests hand its result to CheckHunterParam. The
 * refinement, extension and kind readers are called directly on string streams. Most expectations
 * sit in tables, so a new rule is usually one more row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>

#include "detect_test_kit.h"
#include "hunter_param.h"

namespace {

using detect_test::json;

// Returns the struct whether or not the read succeeded, so a caller that cares about failure has
// to pass ok. Each call starts from a fresh DetectorHunterParam, which means untouched fields show
// their defaults.
DetectorHunterParam Parse(const std::string& text, bool* ok = nullptr) {
  DetectorHunterParam p;
  std::istringstream in(text);
  const bool parsed = parse_hunter_parameters("parameters", in, &p);
  if (ok != nullptr) *ok = parsed;
  return p;
}

TEST(HunterParamReader, EmptyDocumentGivesDefaults) {
  bool ok = false;
  const DetectorHunterParam p = Parse("{}", &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(p.scales.empty());
  EXPECT_EQ(p.input_format, 5);
  EXPECT_TRUE(p.single_stage);
  EXPECT_FALSE(p.has_filter);
  EXPECT_TRUE(p.equalize_hist_global);
  EXPECT_EQ(p.rpn_mod, "");
  EXPECT_EQ(p.group_count, 1);
  EXPECT_EQ(p.rpn_min_proposal_size, 8);
  EXPECT_EQ(p.image_scale_factor, 1.f);
  EXPECT_EQ(p.horizontal_padding, -1.f);
  EXPECT_EQ(p.equalize_threshold, 255);
  EXPECT_EQ(p.equalize_threshold2, 0);
  EXPECT_FALSE(p.equalize_hist);
  // A truncated document makes the reader return false. The flag is overwritten by this call, so
  // the next line judges the broken document and not the empty one above.
  EXPECT_FALSE(Parse("{\"a\": ", &ok).is_int8);
  EXPECT_FALSE(ok);
}

TEST(HunterParamReader, ReadingRules) {
  struct Case {
    const char* doc;
    std::function<void(const DetectorHunterParam&)> check;
  };
  const Case cases[] = {
      {R"({"equalize_hist": true})",
       [](const auto& p) {
         // The switch alone does not turn equalization on: without a threshold it stays off and
         // the threshold keeps its default of 255.
         EXPECT_FALSE(p.equalize_hist);
         EXPECT_EQ(p.equalize_threshold, 255);
       }},
      {R"({"equalize_hist": true, "equalize_threshold": 60})",
       [](const auto& p) {
         EXPECT_TRUE(p.equalize_hist);
         EXPECT_EQ(p.equalize_threshold, 60);
         // A missing second threshold copies the first, so 60 gives 60 and 60.
         EXPECT_EQ(p.equalize_threshold2, 60);
       }},
      {R"({"equalize_hist": false, "equalize_threshold": 60, "equalize_threshold2": 30})",
       [](const auto& p) {
         EXPECT_FALSE(p.equalize_hist);
         // A false switch still lets the thresholds be read; what matters for them is that the
         // equalize_hist key is present.
         EXPECT_EQ(p.equalize_threshold2, 30);
       }},
      {R"({"equalize_threshold": 60, "equalize_threshold2": 30})",
       [](const auto& p) {
         // Without the equalize_hist key both thresholds are ignored and the defaults 255 and 0
         // remain.
         EXPECT_EQ(p.equalize_threshold, 255);
         EXPECT_EQ(p.equalize_threshold2, 0);
       }},
      {R"({"rpn": {"rpn_thres": 0.7}})",
       [](const auto& p) { EXPECT_EQ(p.rpn_thres, (std::array<float, 3>{0.7f, 0.7f, 0.7f})); }},
      {R"({"rpn": {"rpn_thres": 0.7, "rpn_thres_low": 0.5}})",
       [](const auto& p) { EXPECT_EQ(p.rpn_thres, (std::array<float, 3>{0.7f, 0.5f, 0.5f})); }},
      {R"({"det": {"shared_rpn_layer": "conv5", "det_thres": 0.6, "det_thres_low2": 0.2}})",
       [](const auto& p) {
         // A bare string is accepted where a list is expected and becomes a list of one.
         EXPECT_EQ(p.shared_rpn_layer, std::vector<std::string>{"conv5"});
         // Each missing threshold takes the one before it: the low value inherits 0.6, while the
         // second low value is given as 0.2.
         EXPECT_EQ(p.det_thres, (std::array<float, 3>{0.6f, 0.6f, 0.2f}));
         EXPECT_EQ(p.det_external_nms, -1.f);
         EXPECT_EQ(p.detection_stds, (std::array<float, 4>{1.f, 1.f, 1.f, 1.f}));
         EXPECT_FALSE(p.single_stage);
       }},
      {R"({"det": {"det_thres": 0.6, "det_thres_low": 0.4}, "filter": {"filter_thres": 0.5, "filter_thres_low": 0.3}})",
       [](const auto& p) {
         // The fallback goes step by step, so the third value follows the second (0.4) and not the
         // first (0.6).
         EXPECT_EQ(p.det_thres, (std::array<float, 3>{0.6f, 0.4f, 0.4f}));
         EXPECT_EQ(p.filter_thres, (std::array<float, 3>{0.5f, 0.3f, 0.3f}));
       }},
      {R"({"det": {"shared_rpn_layer": ["conv5"], "detection_stds": [0.1, 0.2]}})",
       [](const auto& p) {
         EXPECT_EQ(p.shared_rpn_layer, std::vector<std::string>{"conv5"});
         // A short list fills from the front and the remaining entries keep their default of 1.
         EXPECT_EQ(p.detection_stds, (std::array<float, 4>{0.1f, 0.2f, 1.f, 1.f}));
       }},
      {R"({"det": false})", [](const auto& p) { EXPECT_FALSE(p.single_stage); }},
      {R"({"det": null, "filter": null})",
       [](const auto& p) {
         // A null section counts as absent, unlike false in the case above, which already makes
         // the detector more than single stage.
         EXPECT_TRUE(p.single_stage);
         EXPECT_FALSE(p.has_filter);
       }},
      {R"({"class": [{"id": 3}, {"id": 5, "index": 0}, {"id": 7}]})",
       [](const auto& p) { EXPECT_EQ(p.class_map, (std::map<int, int>{{0, 5}, {2, 7}})); }},
      {R"({"is_int8": 1, "is_resize_nearest": "yes", "input_tensor_type": true})",
       [](const auto& p) {
         // Flags accept only JSON booleans and the integer key does not accept a boolean. A value
         // of the wrong type is skipped without failing the read, so the defaults stay.
         EXPECT_FALSE(p.is_int8);
         EXPECT_FALSE(p.is_resize_nearest);
         EXPECT_EQ(p.input_tensor_type, 0);
       }},
      {R"({"is_int8": true, "is_resize_nearest": true, "input_tensor_type": 1.9})",
       [](const auto& p) {
         EXPECT_TRUE(p.is_int8);
         EXPECT_TRUE(p.is_resize_nearest);
         EXPECT_EQ(p.input_tensor_type, 1);
       }},
      {R"({"inputimage_format": "BGR"})", [](const auto& p) { EXPECT_EQ(p.input_format, 5); }},
      {R"({"inputimage_format": "nv21"})", [](const auto& p) { EXPECT_EQ(p.input_format, 3); }},
      {R"({"inputimage_format": "gray"})", [](const auto& p) { EXPECT_EQ(p.input_format, 0); }},
      {R"({"rpn": {"rpn_min_proposal_size": 7.9, "rpn_pre_topk": 1e20, "rpn_aft_topk": -1e20}})",
       [](const auto& p) {
         // Fractions are cut off, so 7.9 gives 7, and values beyond the int range stop at its
         // limits. Converting 1e20 to int directly would be undefined behaviour in C++.
         EXPECT_EQ(p.rpn_min_proposal_size, 7);
         EXPECT_EQ(p.rpn_pre_topk, INT_MAX);
         EXPECT_EQ(p.rpn_aft_topk, INT_MIN);
       }},
      {R"({"image_mean": [1, 2, 3]})",
       [](const auto& p) { EXPECT_EQ(p.image_std, (std::vector<float>{1.f, 1.f, 1.f})); }},
      {R"({"image_mean": [1, 2, 3], "image_std": [4]})",
       [](const auto& p) { EXPECT_EQ(p.image_std, (std::vector<float>{4.f, 1.f, 1.f})); }},
      {R"({"det": {"det_thres": 0.4}, "filter": {"det_thres_high": 0.9, "filter_thres": 0.5,
          "filter_thres_low2": 0.1}, "rpn": {"rpn_thres": 0.3}})",
       [](const auto& p) {
         EXPECT_TRUE(p.has_filter);
         // The default for this flag depends on the filter section: true when there is none, false
         // when there is one that does not set it.
         EXPECT_FALSE(p.equalize_hist_global);
         // The lower bound comes from the stage before the filter. With both present, det_thres
         // (0.4) wins over rpn_thres (0.3).
         EXPECT_EQ(p.filter_lower, 0.4f);
         EXPECT_EQ(p.filter_upper, 0.9f);
         EXPECT_EQ(p.filter_thres, (std::array<float, 3>{0.5f, 0.5f, 0.1f}));
       }},
      {R"({"filter": {"equalize_hist_global": true}, "rpn": {"rpn_thres": 0.3}})",
       [](const auto& p) {
         EXPECT_TRUE(p.equalize_hist_global);
         // With no det section the lower bound falls back to rpn_thres.
         EXPECT_EQ(p.filter_lower, 0.3f);
       }},
      {R"({"rpn_output_name": [["s0", "d0"], ["s1", "d1"]], "stride": [[8, 4], [16, 32]],
          "anchors": [[0, 0, 7, 7], [0, 0, 15, 15]]})",
       [](const auto& p) {
         // The number of rpn_output_name entries sets the group count. Each stride pair belongs to
         // one group and is split into x and y, so [8, 4] and [16, 32] become {8, 16} and {4, 32}.
         EXPECT_EQ(p.group_count, 2);
         EXPECT_EQ(p.stride_x, (std::vector<int>{8, 16}));
         EXPECT_EQ(p.stride_y, (std::vector<int>{4, 32}));
         ASSERT_EQ(p.anchors.size(), 2u);
         // With several groups and no multi_anchors, each flat box goes to the group at its own
         // position, wrapped as a list of one.
         EXPECT_EQ(p.anchors[1], (std::vector<std::vector<float>>{{0, 0, 15, 15}}));
       }},
      {R"({"rpn_output_name": [["s0", "d0"], ["s1", "d1"]], "multi_anchors": true,
          "anchors": [[[0, 0, 7, 7], [1, 1, 8, 8]], [[0, 0, 15, 15]]]})",
       [](const auto& p) {
         // With multi_anchors each outer entry is a whole group's list, so groups may differ in
         // size, here two boxes and one.
         ASSERT_EQ(p.anchors.size(), 2u);
         EXPECT_EQ(p.anchors[0].size(), 2u);
       }},
      {R"({"stride": [8.7, 4], "anchors": [[0, 0, 7, 7], [1, 1, 8, 8]]})",
       [](const auto& p) {
         // With a single group the stride is one flat pair, truncated from 8.7 to 8, and all boxes
         // land in that one group.
         EXPECT_EQ(p.stride_x, std::vector<int>{8});
         ASSERT_EQ(p.anchors.size(), 1u);
         EXPECT_EQ(p.anchors[0].size(), 2u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    bool ok = false;
    const DetectorHunterParam p = Parse(c.doc, &ok);
    // This assertion ends the whole test, whereas one inside a check lambda only leaves that
    // lambda and the loop goes on to the next document.
    ASSERT_TRUE(ok);
    c.check(p);
  }
}

TEST(HunterParamCheck, RefusesWhatWouldAbortOrOverrun) {
  const json base = detect_test::BaseConfig();
  DetectorHunterParam p = Parse(base.dump());
  // The unchanged base has to pass first; otherwise the refusals below would prove nothing about
  // the individual changes.
  EXPECT_EQ(CheckHunterParam(p), "");
  const std::vector<json> refused = {
      {{"inputimage_format", "yuv420p"}},
      {{"inputimage_format", "nv12"}},
      {{"inputimage_format", "bgra"}},
      {{"inputimage_format", "rgb"}},
      {{"inputimage_format", "rgba"}},
      {{"inputimage_format", "nv21"}, {"size_divisor", 32}},
      {{"inputimage_format", "nv21"}, {"image_scale_factor", 0.5}},
      {{"size_divisor", -4}},
      {{"equalize_hist", true}, {"equalize_threshold", 80}},
      {{"image_mean", {1, 2, 3, 4}}},
      {{"image_std", {1, 2, 3, 4}}},
      {{"det", {{"detection_stds", {1, 1, 1, 1, 1}}}}},
      {{"scale", {{64}}}},
      {{"stride", {8}}},
      {{"anchors", {{0, 0, 15}}}},
      {{"anchors", json::array()}},
      {{"rpn_output_name", json::array({json::array({"s0", "d0"}), json::array({"s1"})})},
       {"stride", {{8, 8}, {8, 8}}},
       {"anchors", {{0, 0, 7, 7}, {0, 0, 7, 7}}}},
      {{"rpn_output_name", json::array({json::array({"s0", "d0"}), json::array({"s1", "d1"})})},
       {"stride", {{8, 8}}},
       {"anchors", {{0, 0, 7, 7}, {0, 0, 7, 7}}}},
      {{"rpn_output_name", json::array({json::array({"s0", "d0"}), json::array({"s1", "d1"})})},
       {"stride", {{8, 8}, {8, 8}}},
       {"anchors", {{0, 0, 7, 7}}}},
      {{"rpn_output_name", json::array({json::array({"s0", "d0"}), json::array({"s1", "d1"})})},
       {"stride", {{8, 8}, {8, 8}}},
       {"multi_anchors", true},
       {"anchors", {{{0, 0, 7, 7}}, {{0, 0, 7, 7}}, {{0, 0, 7, 7}}}}},
      {{"rpn_output_name", json::array()}},
      {{"rpn", {{"rpn_mod", "rpn"}, {"rpn_pre_topk", -1}}}},
      {{"rpn", {{"rpn_mod", "rpn"}, {"rpn_aft_topk", -1}}}},
      // Each of a stage's three thresholds must be finite on its own.
      {{"rpn", {{"rpn_mod", "rpn"}, {"rpn_thres", 0.5}, {"rpn_thres_low", 1e39}, {"rpn_thres_low2", 0.5}}}},
      {{"det", {{"det_mod", "det"}, {"det_thres", 1e39}, {"det_thres_low", 0.5}, {"det_thres_low2", 0.5}}}},
      // Strips are for a single-stage proposal network only.
      {{"scale", {{64, 64, 0, 2}}}, {"det", {{"det_mod", "det"}, {"det_thres", 0.5}}}},
      {{"scale", {{64, 64, 0, 2}}}, {"pod_name", "faster_rcnn"}},
      // So is a margin.
      {{"scale", {{64, 64, 8}}}, {"det", {{"det_mod", "det"}, {"det_thres", 0.5}}}},
      {{"scale", {{64, 64, 8}}}, {"pod_name", "faster_rcnn"}},
      {{"det", {{"det_mod", "det"}, {"det_thres", 0.5}, {"det_thres_low", 0.5}, {"det_thres_low2", 1e39}}}},
      {{"filter", {{"filter_thres", 0.5}, {"filter_thres_low", 0.5}, {"filter_thres_low2", 1e39}}}},
      {{"filter", {{"filter_thres", 1e39}, {"filter_thres_low", 0.5}, {"filter_thres_low2", 0.5}}}},
      {{"rpn", {{"rpn_mod", "rpn"}, {"rpn_thres", 1e39}, {"rpn_thres_low", 0.5}, {"rpn_thres_low2", 0.5}}}},
      {{"det", {{"det_mod", "det"}, {"det_thres", 0.5}, {"det_thres_low", 1e39}, {"det_thres_low2", 0.5}}}},
      {{"scale", {{64, 64, 4097}}}},
      {{"scale", {{64, 64, -1}}}},
      // The mirror view needs pooled scales, boxes without quarter turns and
      // a frame scaled symmetrically.
      {{"mirror", true}, {"ignore_orientation", true}},
      {{"mirror", true}, {"scale_stop_score", 0.9}},
      {{"mirror", true}, {"ignore_orientation", true}, {"scale_stop_score", 0.9}, {"resize_type", "fill_bnd"}},
      {{"mirror", true}, {"ignore_orientation", true}, {"scale_stop_score", 0.9}, {"pod_name", "faster_rcnn"}},
      // The two-stage pod reads the proposal groups as well.
      {{"pod_name", "faster_rcnn"}, {"anchors", json::array()}},
  };
  for (const json& change : refused) {
    json doc = base;
    // update replaces top-level keys whole and does not merge nested objects. A change to "rpn" or
    // "det" therefore drops the base's section, and its entry must restate every nested key it
    // relies on, such as rpn_mod.
    doc.update(change);
    SCOPED_TRACE(doc.dump());
    EXPECT_NE(CheckHunterParam(Parse(doc.dump())), "");
  }
  // The same equalization settings are refused above on the base format, and a size divisor of 32
  // is refused with nv21; a gray input accepts both together.
  json gray_eq = base;
  gray_eq.update({{"inputimage_format", "gray"}, {"equalize_hist", true}, {"equalize_threshold", 80},
                  {"size_divisor", 32}});
  EXPECT_EQ(CheckHunterParam(Parse(gray_eq.dump())), "");
  // The ends of the strip and margin ranges load.
  for (const json& scale : {json{64, 64, 0, 1}, json{64, 64, 0, 8}, json{64, 64, 4096}}) {
    json edge = base;
    // The extra array makes the entry a list holding one scale. Its third number is the margin,
    // where 4096 loads but 4097 and -1 are refused above, and its fourth is the strip count.
    edge["scale"] = json::array({scale});
    EXPECT_EQ(CheckHunterParam(Parse(edge.dump())), "") << scale.dump();
  }
  json mirror = base;
  // These two companion keys are the least the mirror view needs here: the refused entries above
  // leave one of them out, or add a conflicting resize type or pod.
  mirror.update({{"mirror", true}, {"ignore_orientation", true}, {"scale_stop_score", 0.9}});
  EXPECT_EQ(CheckHunterParam(Parse(mirror.dump())), "");
  EXPECT_TRUE(Parse(mirror.dump()).mirror);
  EXPECT_FALSE(Parse(base.dump()).mirror);
  // Other pods read no anchors.
  json pod = base;
  // The same empty anchor list is refused for the base and for faster_rcnn.
  pod.update({{"pod_name", "mask_rcnn"}, {"anchors", json::array()}});
  EXPECT_EQ(CheckHunterParam(Parse(pod.dump())), "");
}

// Every number whose 0, negative value or overflow to infinity leaves the
// detector finding nothing is refused; NaN is no JSON and fails the read.
// Integer keys saturate 1e39 to the int limit, a size that loads. "@" marks
// where the value goes.
TEST(HunterParamCheck, RefusesNumbersThatLeaveNothingToFind) {
  struct Case {
    json change;
    // Values are separated by single spaces, because the lookup below matches whole words. An
    // empty string means that all four are refused.
    const char* accepted;  // of 0, -1, 1e39, NaN: the values that still load
  };
  const Case cases[] = {
      {{{"scale", json::array({json::array({"@", 64})})}}, "1e39"},
      {{{"scale", json::array({json::array({64, "@"})})}}, "1e39"},
      {{{"stride", {"@", 8}}}, "1e39"},
      {{{"stride", {8, "@"}}}, "1e39"},
      {{{"image_std", {1, "@", 1}}, {"image_mean", {0, 0, 0}}}, ""},
      {{{"image_mean", {0, "@", 0}}}, "0 -1"},
      {{{"image_scale_factor", "@"}}, "0"},
      {{{"anchors", {{0, "@", 15, 15}}}}, "0 -1"},
      {{{"rpn", {{"rpn_mod", "rpn"}, {"rpn_thres", "@"}}}}, "0 -1"},
      {{{"rpn", {{"rpn_mod", "rpn"}, {"rpn_nms", "@"}}}}, "0 -1"},
      {{{"det", {{"det_mod", "det"}, {"det_thres", "@"}}}}, "0 -1"},
      {{{"det", {{"det_mod", "det"}, {"det_nms", "@"}}}}, "0 -1"},
      {{{"det", {{"det_mod", "det"}, {"detection_stds", {1, "@", 1, 1}}}}}, "0 -1"},
      {{{"filter", {{"filter_thres", "@"}}}}, "0 -1"},
      {{{"size_divisor", "@"}}, "0 1e39"},
      {{{"scale_stop_score", "@"}}, "0"},
      {{{"filter", {{"det_thres_high", "@"}}}}, "0 -1"},
  };
  for (const Case& c : cases) {
    json doc = detect_test::BaseConfig();
    doc.update(c.change);
    const std::string text = doc.dump();
    // The marker is dumped as a quoted string, so the search includes both quotes and the three
    // characters are replaced together. That leaves a bare token: "size_divisor":"@" becomes
    // "size_divisor":0.
    const size_t at = text.find("\"@\"");
    ASSERT_NE(at, std::string::npos);
    for (const char* value : {"0", "-1", "1e39", "NaN"}) {
      const std::string filled = text.substr(0, at) + value + text.substr(at + 3);
      SCOPED_TRACE(filled);
      bool ok = false;
      const DetectorHunterParam p = Parse(filled, &ok);
      // Padding both sides with spaces stops partial matches: " 0 " is found in " 0 -1 ", while "
      // 1e39 " is not.
      const bool accepted = (" " + std::string(c.accepted) + " ").find(" " + std::string(value) + " ") !=
                            std::string::npos;
      // A failed read and a failed check both count as refusal. NaN stops at the read; 1e39 is a
      // valid JSON number but exceeds the float maximum of about 3.4e38, so for float keys the
      // check has to catch it.
      EXPECT_EQ(ok && CheckHunterParam(p).empty(), accepted);
    }
  }
  // "none" keeps the frame's size: its entries are never read as sides.
  json none = detect_test::BaseConfig();
  none.update({{"resize_type", "none"}, {"scale", {{0, 0}}}});
  EXPECT_EQ(CheckHunterParam(Parse(none.dump())), "");
}

TEST(HunterParamReader, RefinementEntries) {
  // The same stage is read into three times, so values from an earlier document are still present
  // when the next one is parsed.
  RefineStage s;
  std::istringstream params(
      R"({"score_threshold": [0.1, 0.2, 0.7], "image_means": [104, 117, 123],
          "nms_threshold": 0.6, "overlap_threshold": 0.5})");
  ASSERT_TRUE(parse_stage2_parameters("p", params, &s));
  // The document does not mention a patch size, so this is the default.
  EXPECT_EQ(s.patch_size, 48);
  // Only the last of the three scores ends up as the stage's threshold.
  EXPECT_EQ(s.score_threshold, 0.7f);
  EXPECT_EQ(s.image_means, (std::array<float, 3>{104.f, 117.f, 123.f}));
  // The nms_threshold key is what fills min_score.
  EXPECT_EQ(s.min_score, 0.6f);
  EXPECT_EQ(s.overlap_threshold, 0.5f);
  EXPECT_EQ(CheckRefineStage(s), "");
  std::istringstream short_list(R"({"score_threshold": [0.1, 0.2]})");
  ASSERT_TRUE(parse_stage2_parameters("p", short_list, &s));
  // The short list reads without error, yet the stage must be refused even though it held a valid
  // 0.7 from the first read.
  EXPECT_NE(CheckRefineStage(s), "");
  std::istringstream four_means(R"({"score_threshold": [0.1, 0.2, 0.7], "image_means": [1, 2, 3, 4]})");
  ASSERT_TRUE(parse_stage2_parameters("p", four_means, &s));
  // The three scores are valid again, so the refusal here comes from the fourth mean.
  EXPECT_NE(CheckRefineStage(s), "");

  float values[16];
  // The entry is 16 raw floats in the machine's own byte order, eight means followed by eight
  // deviations. With value i / 2 at index i, box_means[7] is index 7 (3.5) and box_stds[1] is
  // index 9 (4.5).
  for (int i = 0; i < 16; ++i) values[i] = 0.5f * static_cast<float>(i);
  std::string bytes(reinterpret_cast<const char*>(values), sizeof(values));
  RefineStage full;
  std::istringstream all(bytes);
  ASSERT_TRUE(read_stage2_mean_std("m", all, &full));
  EXPECT_EQ(full.box_means[7], 3.5f);
  EXPECT_EQ(full.box_stds[1], 4.5f);
  // Floats whose every byte counts.
  float odd[16];
  // Multiples of 0.5 have zeros in their low mantissa bytes, so damage there could go unnoticed.
  // These values use the full mantissa and are compared exactly.
  for (int i = 0; i < 16; ++i) odd[i] = 0.1f * static_cast<float>(i + 1) + 1e-3f;
  std::istringstream odd_in(std::string(reinterpret_cast<const char*>(odd), sizeof(odd)));
  RefineStage exact;
  ASSERT_TRUE(read_stage2_mean_std("m", odd_in, &exact));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(exact.box_means[static_cast<size_t>(i)], odd[i]) << i;
    EXPECT_EQ(exact.box_stds[static_cast<size_t>(i)], odd[8 + i]) << i;
  }
  RefineStage partial;
  // 40 bytes hold ten floats: all eight means and the first two deviations. A short entry still
  // reads successfully and the missing values stay zero.
  std::istringstream some(bytes.substr(0, 40));
  ASSERT_TRUE(read_stage2_mean_std("m", some, &partial));
  EXPECT_EQ(partial.box_stds[1], 4.5f);
  EXPECT_EQ(partial.box_stds[2], 0.f);
}

TEST(HunterParamReader, ExtendProcessParamAndKind) {
  struct Case {
    const char* doc;
    bool ok;
    bool extend;
    // Position of detect_label within classtypes, or -1 when no label was resolved.
    int index;
  };
  const Case cases[] = {
      {R"({})", true, false, -1},
      {R"({"extend_process_param": )", false, false, -1},
      {R"({"extend_process_param": {}})", true, true, -1},
      {R"({"extend_process_param": {"orient": 3}})", true, true, -1},
      {R"({"extend_process_param": {"orient": {"classtypes": "a"}}})", false, true, -1},
      {R"({"extend_process_param": {"orient": {"classtypes": ["bg", "plate", "char"],
          "detect_label": "plate"}}})", true, true, 1},
      {R"({"extend_process_param": {"orient": {"classtypes": ["bg", "plate"],
          "detect_label": "car"}}})", false, true, -1},
      {R"({"extend_process_param": {"orient": {"classtypes": ["bg", "plate"],
          "detect_label": "bg"}}})", true, true, 0},
      {R"({"extend_process_param": {"orient": {"classtypes": ["bg", "plate"]}}})", false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    ExtendProcessParam e;
    std::istringstream in(c.doc);
    // An orient that is not an object, such as 3, is ignored and the read succeeds. Once it is an
    // object, a classtypes that is no list, a missing label or a label not in the list makes the
    // read fail.
    EXPECT_EQ(parse_extend_process_param("p", in, &e), c.ok);
    // This flag is set as soon as the extend_process_param object is found, so it is true even in
    // rows where the read then fails.
    EXPECT_EQ(e.extend_enabled, c.extend);
    EXPECT_EQ(e.detect_label_index, c.index);
    // Index 0 is a valid label, as the "bg" row shows, so the comparison must include zero.
    EXPECT_EQ(e.orientation_enabled, c.ok && c.index >= 0);
  }
  // A det of false counts as present and gives 3, while null counts as absent and gives 1. The
  // orientation flag must be a JSON boolean: the number 1 leaves the kind at 1.
  const std::pair<const char*, int> kinds[] = {
      {R"({})", 1},
      {R"({"det": false})", 3},
      {R"({"det": null})", 1},
      {R"({"det": {}, "rpn": {"rpn_output_orientation": true}})", 7},
      {R"({"rpn": {"rpn_output_orientation": 1}})", 1},
  };
  for (const auto& k : kinds) {
    // No row expects -5, so a probe that returns true without writing the kind is noticed.
    int kind = -5;
    std::istringstream in(k.first);
    ASSERT_TRUE(probe_hunter_kind("p", in, &kind));
    EXPECT_EQ(kind, k.second) << k.first;
  }
}

}  // namespace
