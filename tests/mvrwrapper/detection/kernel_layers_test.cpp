// The kernel-backed layers (PriorBox, DetectionOutput, ROIPooling) against
// their kernels called directly, and the checks that keep the kernels from
// reading past their inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "layer_net.h"
#include "mvr_kernel_context.h"
#include "mvr_op3_detection.h"
#include "mvr_op3_roi.h"

namespace {

using mvr_test::inputLines;
using mvr_test::LayerNet;

constexpr size_t kImages = 2, kClasses = 3, kPriors = 3 * 4 * 4;  // 3 x 4 cells, 4 priors each

// `flip` and `nms` are the settings' text: the tests leave them out to
// take the readers' defaults.
std::string ssdHead(size_t locValues, size_t confValues, size_t confImages = kImages,
                    const std::string& flip = "flip: true",
                    const std::string& nms = "nms_threshold: 0.45") {
  return inputLines({{"loc", {kImages, locValues, 1, 1}},
                     {"conf", {confImages, confValues, 1, 1}},
                     {"feat", {1, 8, 3, 4}},
                     {"image", {1, 3, 60, 80}}}) +
         "layer { name: \"prior\" type: \"PriorBox\" bottom: \"feat\" bottom: \"image\" top: \"priors\" "
         "prior_box_param { min_size: 10 max_size: 20 aspect_ratio: 2 " + flip + " variance: 0.1 variance: 0.1 "
         "variance: 0.2 variance: 0.2 } }\n"
         "layer { name: \"det\" type: \"DetectionOutput\" bottom: \"loc\" bottom: \"conf\" bottom: \"priors\" "
         "top: \"det\" detection_output_param { num_classes: 3 background_label_id: 0 keep_top_k: 20 "
         "confidence_threshold: 0.05 nms_param { " + nms + " top_k: 30 } } }\n";
}

std::vector<float> seededValues(size_t n, unsigned seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

// Runs the SSD head described by `text` and its kernels called directly
// with flip on and the given NMS threshold: same priors, same detections.
void expectKernelsMatch(const std::string& text, float nms) {
  LayerNet run;
  ASSERT_TRUE(run.build(text));
  const std::vector<float> loc = seededValues(kImages * kPriors * 4, 1, -0.5f, 0.5f);
  const std::vector<float> conf = seededValues(kImages * kPriors * kClasses, 2, 0.0f, 1.0f);
  run.set("loc", loc);
  run.set("conf", conf);
  run.set("feat", std::vector<float>(8 * 3 * 4, 0.0f));
  run.set("image", std::vector<float>(3 * 60 * 80, 0.0f));
  run.net->forward();

  mvr_kernel_context* ctx = nullptr;
  ASSERT_EQ(0, mvr_kernel_context_create(&ctx, 1));
  mvr_prior_box_param* pb = nullptr;
  ASSERT_EQ(0, mvr_prior_box_param_create(&pb));
  const float ratios[] = {2.0f}, variances[] = {0.1f, 0.1f, 0.2f, 0.2f};
  ASSERT_EQ(0, mvr_prior_box_param_init(pb, ratios, 1, variances, 4, 1, 1, 10.0f, 20.0f));
  mvr_tensor_desc feat, image, priorDesc;
  mvr_tensor_desc_init_4d(101, 4, 3, 8, 1, &feat);
  mvr_tensor_desc_init_4d(101, 80, 60, 3, 1, &image);
  mvr_tensor_desc_init_4d(101, kPriors * 4, 2, 1, 1, &priorDesc);
  std::vector<float> priors(kPriors * 8);
  const float one = 1.0f, zero = 0.0f;
  ASSERT_EQ(0, mvr_prior_box_forward(ctx, pb, &one, &feat, &image, &zero, &priorDesc, priors.data()));
  const std::vector<float> layerPriors = run.get("priors");
  ASSERT_EQ(priors.size(), layerPriors.size());
  EXPECT_EQ(0, std::memcmp(priors.data(), layerPriors.data(), priors.size() * sizeof(float)));

  mvr_detection_output_param* dp = nullptr;
  ASSERT_EQ(0, mvr_detection_output_param_create(&dp));
  ASSERT_EQ(0, mvr_detection_output_param_init(dp, kClasses, 0, 30, 20, nms, 0.05f));
  mvr_tensor_desc locView, confView, out;
  mvr_tensor_desc_init_4d(101, kPriors * 4, kImages, 1, 1, &locView);
  mvr_tensor_desc_init_4d(101, kPriors * kClasses, kImages, 1, 1, &confView);
  mvr_tensor_desc_init_4d(101, 7, 64, 1, 1, &out);
  std::vector<float> rows(7 * 64, 0.0f);
  ASSERT_EQ(0, mvr_detection_output_forward(ctx, dp, &locView, loc.data(), &confView, conf.data(), &priorDesc,
                                            priors.data(), &out, rows.data()));
  const size_t count = out.dims[2];
  ASSERT_GT(count, 0u);
  EXPECT_EQ(count, run.tensor("det")->dim(2));  // the detection count
  const std::vector<float> layerRows = run.get("det");
  EXPECT_EQ(0, std::memcmp(rows.data(), layerRows.data(), count * 7 * sizeof(float)));
  mvr_detection_output_param_destroy(dp);
  mvr_prior_box_param_destroy(pb);
  mvr_kernel_context_destroy(ctx);
}

TEST(KernelLayers, PriorBoxAndDetectionOutputEqualTheirKernels) {
  expectKernelsMatch(ssdHead(kPriors * 4, kPriors * kClasses), 0.45f);
}

// Left out of the text, PriorBox flips its ratios (4 priors per cell, as the
// inputs are sized) and DetectionOutput suppresses above an overlap of 0.3.
TEST(KernelLayers, TextDefaultsOfFlipAndNmsThreshold) {
  expectKernelsMatch(ssdHead(kPriors * 4, kPriors * kClasses, kImages, "", ""), 0.3f);
}

// Left out of the text, PriorBox clips its boxes to the image: one box of
// 30 around the middle of a 10 x 10 image spans [-1, 2] unclipped.
TEST(KernelLayers, TextDefaultClipsPriorsToTheImage) {
  LayerNet run;
  ASSERT_TRUE(run.build(inputLines({{"feat", {1, 1, 1, 1}}, {"image", {1, 1, 10, 10}}}) +
                        "layer { name: \"prior\" type: \"PriorBox\" bottom: \"feat\" bottom: \"image\" "
                        "top: \"priors\" prior_box_param { min_size: 30 } }\n"));
  run.set("feat", {0.0f});
  run.set("image", std::vector<float>(100, 0.0f));
  run.net->forward();
  const std::vector<float> priors = run.get("priors");
  ASSERT_EQ(8u, priors.size());  // one box, then its variances
  EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), std::vector<float>(priors.begin(), priors.begin() + 4));
}

TEST(KernelLayers, RefuseInputsTheKernelsWouldReadPast) {
  LayerNet run;
  EXPECT_FALSE(run.build(ssdHead(kPriors * 4 - 4, kPriors * kClasses))) << "locations of one prior short";
  EXPECT_FALSE(run.build(ssdHead(kPriors * 4, kPriors * kClasses - 1))) << "confidences short";
  EXPECT_FALSE(run.build(ssdHead(kPriors * 4, kPriors * kClasses, 1))) << "image counts differ";
  EXPECT_TRUE(run.build(ssdHead(kPriors * 4, kPriors * kClasses)));
  // FLOAT16 data: the kernels read floats.
  EXPECT_FALSE(run.build(ssdHead(kPriors * 4, kPriors * kClasses), hpc::mvrwrapper::FLOAT16));
  const std::string pooling = inputLines({{"feat", {1, 4, 6, 6}}, {"rois", {2, 5, 1, 1}}}) +
                              "layer { name: \"l\" type: \"ROIPooling\" bottom: \"feat\" bottom: \"rois\" top: "
                              "\"out\" roi_pooling_param { pooled_w: 2 pooled_h: 2 } }\n";
  EXPECT_TRUE(run.build(pooling));
  EXPECT_FALSE(run.build(pooling, hpc::mvrwrapper::FLOAT16));
  const std::string align = inputLines({{"feat", {1, 4, 6, 6}}, {"rois", {2, 5, 1, 1}}}) +
                            "layer { name: \"l\" type: \"ROIAlign\" bottom: \"feat\" bottom: \"rois\" top: "
                            "\"out\" roi_align_param { pooled_w: 2 pooled_h: 2 } }\n";
  EXPECT_FALSE(run.build(align, hpc::mvrwrapper::FLOAT16));
}

}  // namespace
