// Defaults, presence, clearing and merging as the schema's readers rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "wire_bytes.h"

namespace message_rules_test {
namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(MessageRules, StringDefaultsComeBackAfterClear) {
  caffe::QuantizeParameter quantize;
  caffe::FillerParameter filler;
  caffe::SolverParameter solver;
  caffe::LayerParameter layer;
  caffe::WindowDataParameter window;
  caffe::V0LayerParameter legacy;
  quantize.set_type("top");
  filler.set_type("gaussian");
  solver.set_regularization_type("L1");
  layer.set_top_data_type("UINT8");
  window.set_crop_mode("square");
  legacy.set_string_59("square");
  quantize.Clear();
  filler.Clear();
  solver.Clear();
  layer.Clear();
  window.Clear();
  legacy.Clear();
  EXPECT_EQ(quantize.type(), "quantize");
  EXPECT_EQ(filler.type(), "constant");
  EXPECT_EQ(solver.regularization_type(), "L2");
  EXPECT_EQ(layer.top_data_type(), "None");
  EXPECT_EQ(window.crop_mode(), "warp");
  EXPECT_EQ(legacy.string_59(), "warp");
  EXPECT_FALSE(quantize.has_type() || filler.has_type() || solver.has_regularization_type() ||
               layer.has_top_data_type() || window.has_crop_mode() || legacy.has_string_59());
}

TEST(MessageRules, NonZeroDefaults) {
  const caffe::SolverParameter solver;
  EXPECT_EQ(solver.solver_mode(), caffe::SolverParameter::GPU);
  EXPECT_EQ(Bits(solver.delta()), 0x322BCC77u);
  EXPECT_EQ(solver.clip_gradients(), -1.0f);
  EXPECT_EQ(solver.random_seed(), -1);
  EXPECT_EQ(solver.average_loss(), 1);
  EXPECT_TRUE(solver.test_initialization());
  EXPECT_TRUE(solver.snapshot_after_train());

  const caffe::QuantizeParameter quantize;
  EXPECT_EQ(quantize.step(), 0.1f);
  EXPECT_EQ(quantize.range_max(), 255.0f);
  const caffe::FillerParameter filler;
  EXPECT_EQ(filler.max(), 1.0f);
  EXPECT_EQ(filler.std(), 1.0f);
  EXPECT_EQ(filler.sparse(), -1);

  const caffe::ConvolutionParameter conv;
  EXPECT_TRUE(conv.bias_term());
  EXPECT_EQ(conv.group(), 1u);
  EXPECT_EQ(conv.stride(), 1u);
  EXPECT_EQ(conv.hole_w(), 1u);
  EXPECT_EQ(conv.int_value_73(), 1);
  EXPECT_EQ(conv.weight_filler().type(), "constant");

  EXPECT_EQ(Bits(caffe::CTCParameter().threshold()), 0x3F333333u);
  EXPECT_EQ(caffe::BatchNormParameter().moving_average_fraction(), 0.999f);
  EXPECT_EQ(caffe::BNParameter().var_eps(), 1e-10f);
  EXPECT_EQ(caffe::LRNParameter().beta(), 0.75f);
  EXPECT_EQ(caffe::NonMaximumSuppressionParameter().nms_threshold(), 0.3f);
  EXPECT_EQ(caffe::RpnProposalLayerParameter().bbox_reg_hw_ratio_thresh_lo(), 0.2f);
  EXPECT_EQ(caffe::RpnProposalLayerParameter::TrainDescParam().rpn_post_nms_top_n(), 2000);
  EXPECT_EQ(caffe::WindowDataParameter().fg_fraction(), 0.25f);
  EXPECT_EQ(caffe::BTCostVolumeParameter().disparity_num(), 64u);
  EXPECT_EQ(caffe::AlignmentToROIParameter().max_height(), 256);
  EXPECT_EQ(caffe::PriorVBoxParameter().width(), 16.0f);
  EXPECT_EQ(caffe::SlicingParameter().depth_d(), -1);
  EXPECT_EQ(caffe::ParameterParameter().width(), -1);
  EXPECT_EQ(caffe::ReduceL2Parameter().int_1(), 4);
  EXPECT_EQ(caffe::PointsCurveParameter().uint_1(), 16u);
  EXPECT_EQ(caffe::BilateralSliceApplyParameter().coefficient_len(), 2u);
  EXPECT_TRUE(caffe::MeanParameter().keepdim());
  EXPECT_EQ(caffe::V0LayerParameter().uint_13(), 5u);
  EXPECT_TRUE(caffe::V0LayerParameter().bool_4());
}

TEST(MessageRules, FieldSetToItsDefaultIsPresentAndMerged) {
  caffe::ConvolutionParameter from;
  from.set_bias_term(true);
  caffe::ConvolutionParameter to;
  to.set_bias_term(false);
  to.add_quantize_params()->set_step(1.0f);
  from.add_quantize_params()->set_step(2.0f);
  from.mutable_weight_filler()->set_std(3.0f);
  to.mutable_weight_filler()->set_mean(4.0f);
  to.MergeFrom(from);
  EXPECT_TRUE(to.bias_term());
  ASSERT_EQ(to.quantize_params_size(), 2);
  EXPECT_EQ(to.quantize_params(1).step(), 2.0f);
  EXPECT_EQ(to.weight_filler().std(), 3.0f);
  EXPECT_EQ(to.weight_filler().mean(), 4.0f);
  EXPECT_EQ(dz_test::ToHex(from.SerializeAsString()), "10 01 3A 05 35 00 00 40 40 DA 04 05 15 00 00 00 40");
}

TEST(MessageRules, ClearKeepsNothingPresent) {
  caffe::NetParameter net;
  net.set_name("n");
  net.mutable_state()->set_phase(caffe::TRAIN);
  net.add_layer()->mutable_convolution_param()->set_num_output(3);
  net.Clear();
  EXPECT_EQ(net.ByteSizeLong(), 0u);
  EXPECT_FALSE(net.has_state());
  EXPECT_EQ(net.state().phase(), caffe::TEST);
  EXPECT_EQ(net.layer_size(), 0);
}

TEST(MessageRules, CopyAndSwapWithItselfChangeNothing) {
  caffe::LayerParameter layer;
  layer.set_name("conv");
  layer.mutable_convolution_param()->set_num_output(8);
  const std::string before = layer.SerializeAsString();
  layer.CopyFrom(layer);
  layer.Swap(&layer);
  EXPECT_EQ(layer.SerializeAsString(), before);
}

}  // namespace
}  // namespace message_rules_test
