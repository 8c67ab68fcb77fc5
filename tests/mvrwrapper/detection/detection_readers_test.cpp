// Settings readers and shape inference of the detection and region layers:
// the inferred top shapes, the anchor lists and the refusals of settings
// and bottoms the forward passes could not run with.
#include <gtest/gtest.h>

#include "caffe/proto/caffe.pb.h"
#include "layer_net.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/detection_base.h"
#include "mvrwrapper/layers/roi_base.h"
#include "mvrwrapper/x86_arm/layers/detection_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"

namespace {

using hpc::mvrwrapper::AnchorBox;
using hpc::mvrwrapper::RpnProposalParameterBase;
using mvr_test::inputLines;
using mvr_test::tryLoad;

// Score map for A = 9 anchors on a 5 x 4 grid, deltas, image information.
std::string proposalInputs(size_t scoreChannels = 18, size_t deltaChannels = 36, size_t deltaW = 5,
                           size_t infoChannels = 3) {
  return inputLines({{"scores", {1, scoreChannels, 4, 5}},
                     {"deltas", {1, deltaChannels, 4, deltaW}},
                     {"info", {1, infoChannels, 1, 1}}});
}

std::string layer(const std::string& type, const std::string& bottoms, const std::string& tops,
                  const std::string& settings) {
  return "layer { name: \"l\" type: \"" + type + "\" " + bottoms + " " + tops + " " + settings + " }\n";
}

const char* kRpnBottoms = "bottom: \"scores\" bottom: \"deltas\" bottom: \"info\"";

struct ShapeCase {
  const char* what;
  std::string text;
  std::array<size_t, 4> top;  // ignored when the load must fail
  bool loads;
};

// Feature map (N 2, C 490, H 6, W 8), regions (R 3 of `values`), landmarks of
// 4 faces.
std::string regionInputs(size_t values, size_t channels = 490) {
  return inputLines({{"feat", {2, channels, 6, 8}}, {"rois", {3, values, 1, 1}}});
}

TEST(DetectionReaders, ShapesAndRefusals) {
  const std::string rpn = proposalInputs();
  const std::string box = inputLines({{"feat", {1, 8, 19, 19}}, {"image", {1, 3, 300, 300}}});
  const std::string det = inputLines({{"loc", {1, 16, 1, 1}}, {"conf", {1, 12, 1, 1}}, {"prior", {1, 2, 16, 1}}});
  const std::string pts = inputLines({{"pts", {3, 14, 1, 1}}, {"rects", {3, 4, 1, 1}}});
  const std::string faces = inputLines({{"lm", {4, 212, 1, 1}}});
  const std::string two = "bottom: \"feat\" bottom: \"rois\"";
  const std::string one = "top: \"out\"";
  const ShapeCase cases[] = {
      {"proposal defaults", rpn + layer("RpnProposal", kRpnBottoms, one, ""), {1, 1, 6, 300}, true},
      {"post_nms_top_n from the test settings",
       rpn + layer("RpnProposal", kRpnBottoms, one,
                   "rpn_proposal_param { test_desc_param { rpn_post_nms_top_n: 100 } "
                   "train_desc_param { rpn_post_nms_top_n: 7 } }"),
       {1, 1, 6, 100}, true},
      {"post_nms_top_n 0", rpn + layer("RpnProposal", kRpnBottoms, one,
                                       "rpn_proposal_param { test_desc_param { rpn_post_nms_top_n: 0 } }"),
       {}, false},
      {"post_nms_top_n -5", rpn + layer("RpnProposal", kRpnBottoms, one,
                                        "rpn_proposal_param { test_desc_param { rpn_post_nms_top_n: -5 } }"),
       {}, false},
      {"logits at score 0", rpn + layer("RpnProposal", kRpnBottoms, one,
                                        "rpn_proposal_param { withOutSoftmax: true score: 0 }"),
       {}, false},
      {"logits at score 1", rpn + layer("RpnProposal", kRpnBottoms, one,
                                        "rpn_proposal_param { withOutSoftmax: true score: 1.0 }"),
       {}, false},
      {"logits at score 0.5", rpn + layer("RpnProposal", kRpnBottoms, one,
                                          "rpn_proposal_param { withOutSoftmax: true score: 0.5 }"),
       {1, 1, 6, 300}, true},
      {"scores without 2A channels", proposalInputs(16) + layer("RpnProposal", kRpnBottoms, one, ""), {}, false},
      {"deltas without 4A channels", proposalInputs(18, 32) + layer("RpnProposal", kRpnBottoms, one, ""), {}, false},
      {"deltas narrower than scores", proposalInputs(18, 36, 4) + layer("RpnProposal", kRpnBottoms, one, ""),
       {}, false},
      {"image information of 2 values", proposalInputs(18, 36, 5, 2) + layer("RpnProposal", kRpnBottoms, one, ""),
       {}, false},
      {"proposal without image information",
       rpn + layer("RpnProposal", "bottom: \"scores\" bottom: \"deltas\"", one, ""), {}, false},
      {"bounded proposals, three tops",
       rpn + layer("RpnProposal_GlimNet2", kRpnBottoms, "top: \"out\" top: \"s\" top: \"m\"", ""),
       {1, 1, 6, 300}, true},
      {"bounded proposals, two tops", rpn + layer("RpnProposal_GlimNet2", kRpnBottoms, "top: \"out\" top: \"s\"", ""),
       {}, false},
      {"detection output", det + layer("DetectionOutput", "bottom: \"loc\" bottom: \"conf\" bottom: \"prior\"", one,
                                       "detection_output_param { num_classes: 3 }"),
       {7, 64, 1, 1}, true},
      {"prior boxes", box + layer("PriorBox", "bottom: \"feat\" bottom: \"image\"", one,
                                  "prior_box_param { min_size: 30 max_size: 60 aspect_ratio: 2 flip: true }"),
       {5776, 2, 1, 1}, true},
      {"prior boxes without the image",
       box + layer("PriorBox", "bottom: \"feat\"", one, "prior_box_param { min_size: 30 }"), {}, false},
      {"prior boxes with two variances",
       box + layer("PriorBox", "bottom: \"feat\" bottom: \"image\"", one,
                   "prior_box_param { min_size: 30 variance: 0.1 variance: 0.2 }"),
       {}, false},
      {"prior boxes with five ratios",
       box + layer("PriorBox", "bottom: \"feat\" bottom: \"image\"", one,
                   "prior_box_param { min_size: 30 aspect_ratio: 2 aspect_ratio: 3 aspect_ratio: 4 "
                   "aspect_ratio: 5 aspect_ratio: 6 flip: false }"),
       {}, false},
      {"prior boxes with five variances",
       box + layer("PriorBox", "bottom: \"feat\" bottom: \"image\"", one,
                   "prior_box_param { min_size: 30 variance: 0.1 variance: 0.1 variance: 0.2 variance: 0.2 "
                   "variance: 0.3 }"),
       {}, false},
      {"roi pooling", regionInputs(5) + layer("ROIPooling", two, one,
                                              "roi_pooling_param { pooled_w: 7 pooled_h: 6 spatial_scale: 0.0625 }"),
       {7, 6, 490, 3}, true},
      {"roi pooling without pooled_h",
       regionInputs(5) + layer("ROIPooling", two, one, "roi_pooling_param { pooled_w: 7 }"), {}, false},
      {"roi pooling of 4-value regions",
       regionInputs(4) + layer("ROIPooling", two, one, "roi_pooling_param { pooled_w: 7 pooled_h: 7 }"), {}, false},
      {"roi pooling without regions",
       regionInputs(5) + layer("ROIPooling", "bottom: \"feat\"", one, "roi_pooling_param { pooled_w: 7 pooled_h: 7 }"),
       {}, false},
      {"roi align", regionInputs(5) + layer("ROIAlign", two, one, "roi_align_param { pooled_w: 3 pooled_h: 2 }"),
       {3, 2, 490, 3}, true},
      {"roi align of pooled_w 0", regionInputs(5) + layer("ROIAlign", two, one, "roi_align_param { pooled_h: 2 }"),
       {}, false},
      {"roi align of 4-value regions",
       regionInputs(4) + layer("ROIAlign", two, one, "roi_align_param { pooled_w: 3 pooled_h: 2 }"), {}, false},
      {"roi align pooling",
       regionInputs(5) + layer("ROIAlignPooling", two, one, "roi_align_pooling_param { pooled_w: 2 pooled_h: 2 }"),
       {2, 2, 490, 3}, true},
      {"roi align pooling of negative samples",
       regionInputs(5) + layer("ROIAlignPooling", two, one,
                               "roi_align_pooling_param { pooled_w: 2 pooled_h: 2 sample_num: -2 }"),
       {}, false},
      {"pod pooling of 4-value regions",
       regionInputs(4) + layer("ROIAlignPoolingPod", two, one,
                               "roi_align_pooling_pod_param { pooled_w: 2 pooled_h: 3 }"),
       {2, 3, 490, 3}, true},
      {"pod pooling of 6-value regions",
       regionInputs(6) + layer("ROIAlignPoolingPod", two, one,
                               "roi_align_pooling_pod_param { pooled_w: 2 pooled_h: 3 }"),
       {2, 3, 490, 3}, true},
      {"pod pooling of 3-value regions",
       regionInputs(3) + layer("ROIAlignPoolingPod", two, one,
                               "roi_align_pooling_pod_param { pooled_w: 2 pooled_h: 3 }"),
       {}, false},
      {"mask pooling",
       regionInputs(5) + layer("ROIMaskPooling", two, one, "roi_mask_pooling_param { pooled_w: 4 pooled_h: 4 }"),
       {4, 4, 490, 3}, true},
      {"mask pooling of pooled_h -1",
       regionInputs(5) + layer("ROIMaskPooling", two, one, "roi_mask_pooling_param { pooled_w: 4 pooled_h: -1 }"),
       {}, false},
      {"position-sensitive pooling",
       regionInputs(5) + layer("PSROIPooling", two, one,
                               "psroi_pooling_param { output_dim: 10 group_size: 7 spatial_scale: 0.5 }"),
       {7, 7, 10, 3}, true},
      {"position-sensitive pooling of too few channels",
       regionInputs(5, 480) + layer("PSROIPooling", two, one,
                                    "psroi_pooling_param { output_dim: 10 group_size: 7 spatial_scale: 0.5 }"),
       {}, false},
      {"position-sensitive pooling of group 0",
       regionInputs(5) + layer("PSROIPooling", two, one,
                               "psroi_pooling_param { output_dim: 10 group_size: 0 spatial_scale: 0.5 }"),
       {}, false},
      {"position-sensitive align pooling",
       regionInputs(5) + layer("PSROIAlignPooling", two, one,
                               "psroi_align_pooling_param { output_dim: 10 group_size: 7 spatial_scale: 1 }"),
       {7, 7, 10, 3}, true},
      {"position-sensitive align pooling of too few channels",
       regionInputs(5, 400) + layer("PSROIAlignPooling", two, one,
                                    "psroi_align_pooling_param { output_dim: 10 group_size: 7 spatial_scale: 1 }"),
       {}, false},
      {"roi transform", pts + layer("ROITransform", "bottom: \"pts\" bottom: \"rects\"", one,
                                    "roi_transform_param { roi_pooled_w: 7 roi_pooled_h: 7 }"),
       {1, 1, 14, 3}, true},
      {"roi transform of pooled size 0", pts + layer("ROITransform", "bottom: \"pts\" bottom: \"rects\"", one,
                                                     "roi_transform_param { roi_pooled_w: 7 }"),
       {}, false},
      {"roi transform with too few rectangles",
       inputLines({{"pts", {3, 14, 1, 1}}, {"rects", {2, 4, 1, 1}}}) +
           layer("ROITransform", "bottom: \"pts\" bottom: \"rects\"", one,
                 "roi_transform_param { roi_pooled_w: 7 roi_pooled_h: 7 }"),
       {}, false},
      {"landmark regions", faces + layer("AlignmentToRoi", "bottom: \"lm\"", "top: \"out\" top: \"e1\" top: \"e2\"", ""),
       {1, 1, 5, 4}, true},
      {"landmark regions with two tops", faces + layer("AlignmentToRoi", "bottom: \"lm\"", "top: \"out\" top: \"e1\"", ""),
       {}, false},
      {"landmark regions of 200 values",
       inputLines({{"lm", {4, 200, 1, 1}}}) +
           layer("AlignmentToRoi", "bottom: \"lm\"", "top: \"out\" top: \"e1\" top: \"e2\"", ""),
       {}, false},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = tryLoad(c.text);
    ASSERT_EQ(c.loads, model != nullptr) << c.text;
    if (model == nullptr) continue;
    EXPECT_EQ(c.top, mvr_test::dimsOf(*model->findTensor("out")));
  }
}

TEST(DetectionReaders, AnchorsOfTheDefaultLists) {
  auto model = tryLoad(proposalInputs() + layer("RpnProposal", kRpnBottoms, "top: \"out\"", ""));
  ASSERT_NE(nullptr, model);
  const auto& p = *static_cast<RpnProposalParameterBase*>(model->findLayerParameter("l"));
  ASSERT_EQ(9u, p.anchors.size());
  EXPECT_EQ((AnchorBox{-38, -16, 54, 32}), p.anchors[0]);  // ratio 0.5, scale 4: -37.5 and 53.5 away from 0
  EXPECT_EQ((AnchorBox{-56, -56, 72, 72}), p.anchors[4]);  // ratio 1, scale 8
  EXPECT_EQ(16, p.feat_stride);
  EXPECT_EQ(6000, p.pre_nms_top_n);
  EXPECT_FLOAT_EQ(0.7f, p.nms_thresh);

  auto bounded = tryLoad(proposalInputs() + layer("RpnProposal_GlimNet2", kRpnBottoms, "top: \"out\"", ""));
  ASSERT_NE(nullptr, bounded);
  const auto& q = *static_cast<RpnProposalParameterBase*>(bounded->findLayerParameter("l"));
  EXPECT_EQ((AnchorBox{-37.5f, -15.5f, 53.5f, 31.5f}), q.anchors[0]);
  EXPECT_EQ((AnchorBox{-55.5f, -55.5f, 71.5f, 71.5f}), q.anchors[4]);
}

// DetectionOutput's text without settings: no classes, no background, no
// limits, no confidence floor, and suppression above an overlap of 0.3.
TEST(DetectionReaders, DetectionOutputTextDefaults) {
  const std::string det = inputLines({{"loc", {1, 16, 1, 1}}, {"conf", {1, 12, 1, 1}}, {"prior", {1, 2, 16, 1}}});
  auto model = tryLoad(det + layer("DetectionOutput", "bottom: \"loc\" bottom: \"conf\" bottom: \"prior\"",
                                   "top: \"out\"", ""));
  ASSERT_NE(nullptr, model);
  const auto& p = *static_cast<hpc::mvrwrapper::DetectionOutputParameterBase*>(model->findLayerParameter("l"));
  EXPECT_EQ(0u, p.kernelParam->num_classes);
  EXPECT_EQ(0u, p.kernelParam->background_label_id);
  EXPECT_EQ(0u, p.kernelParam->top_k);
  EXPECT_EQ(0u, p.kernelParam->keep_top_k);
  EXPECT_EQ(0.0f, p.kernelParam->confidence_threshold);
  EXPECT_EQ(0.3f, p.kernelParam->nms_threshold);
}

TEST(DetectionReaders, AlignmentToRoiSettingsFromTheMessage) {
  caffe::LayerParameter message;
  auto* settings = message.mutable_alignment_to_roi_param();
  settings->set_mouth_scale(1.5f);
  settings->set_eye_scale(2.0f);
  settings->set_max_width(320);
  settings->set_max_height(240);
  hpc::mvrwrapper::AlignmentToRoiParameterX86_ARM p;
  p.readFromMessage(message);
  EXPECT_EQ(1.5f, p.mouth_scale);
  EXPECT_EQ(2.0f, p.eye_scale);
  EXPECT_EQ(320, p.max_width);
  EXPECT_EQ(240, p.max_height);
}

TEST(DetectionReaders, AlignPoolingSettingsFromAMessage) {
  caffe::LayerParameter message;
  auto* m = message.mutable_roi_align_pooling_param();
  m->set_pooled_w(3);
  m->set_pooled_h(2);
  m->set_spatial_scale(0.25f);
  m->set_sample_num(4);
  hpc::mvrwrapper::ROIAlignPoolingParameterBase p;
  p.readFromMessage(message);
  EXPECT_EQ(3u, p.pooled_w);
  EXPECT_EQ(2u, p.pooled_h);
  EXPECT_EQ(0.25f, p.spatial_scale);
  EXPECT_EQ(4, p.sample_num);
}

TEST(DetectionReaders, MessageWithoutProposalSettingsReadsDefaults) {
  caffe::LayerParameter message;
  hpc::mvrwrapper::RpnProposalParameterX86_ARM p;
  p.feat_stride = 3;
  p.score = 0.25f;
  p.readFromMessage(message);
  EXPECT_EQ(16, p.feat_stride);
  EXPECT_EQ(0.0f, p.score);
  EXPECT_FALSE(p.withOutSoftmax);
  EXPECT_EQ(6000, p.pre_nms_top_n);
  EXPECT_EQ(300, p.post_nms_top_n);
  EXPECT_EQ(16, p.min_size);
  EXPECT_FLOAT_EQ(0.7f, p.nms_thresh);
  EXPECT_EQ(300, p.testParam->rpn_post_nms_top_n);
  EXPECT_EQ(2000, p.trainParam->rpn_post_nms_top_n);
  EXPECT_EQ((std::vector<int32_t>{4, 8, 16}), p.anchor_scales);

  message.mutable_rpn_proposal_param()->mutable_test_desc_param()->set_rpn_post_nms_top_n(0);
  try {
    p.readFromMessage(message);
    ADD_FAILURE() << "post_nms_top_n 0 was accepted";
  } catch (const hpc::mvrwrapper::check_error& e) {
    EXPECT_EQ(7, e.status());
  }
}

}  // namespace
