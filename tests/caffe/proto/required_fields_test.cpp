// Parameter messages with required fields decide whether a whole network
// parses: a layer record that carries one of them incomplete fails the
// checked parse of its network, and only then.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "wire_bytes.h"

namespace required_fields_test {
namespace {

using dz_test::BytesField;
using dz_test::Fixed32Field;
using dz_test::NetWithLayer;
using dz_test::Parse;
using dz_test::ParsePartial;
using dz_test::VarintField;

struct RequiredCase {
  const char* field;
  uint32_t number;
  std::function<bool(const caffe::LayerParameter&)> has;
  std::vector<std::string> required;  // one encoded field each
  std::string optional;               // an optional field that never suffices
};

#define DZ_HAS(field) [](const caffe::LayerParameter& l) { return l.has_##field(); }

const std::string kScale = Fixed32Field(1, 0);  // spatial_scale 0.0, present

const RequiredCase kCases[] = {
    {"roi_param", 136, DZ_HAS(roi_param), {VarintField(1, 4), VarintField(2, 4)},
     Fixed32Field(3, 0x3F800000)},
    {"psroi_pooling_param", 152, DZ_HAS(psroi_pooling_param),
     {kScale, VarintField(2, 8), VarintField(3, 7)}, Fixed32Field(4, 0x3F800000)},
    {"channel_shuffle_param", 177, DZ_HAS(channel_shuffle_param), {VarintField(1, 1)}, ""},
    {"psroi_align_pooling_param", 207, DZ_HAS(psroi_align_pooling_param),
     {kScale, VarintField(2, 8), VarintField(3, 7)}, VarintField(4, 2)},
    {"poolingspecific_param", 1210, DZ_HAS(poolingspecific_param),
     {VarintField(1, 0), VarintField(2, 3), VarintField(3, 3)}, ""},
    {"movingavg_param", 1799, DZ_HAS(movingavg_param), {Fixed32Field(1, 0x3F000000)}, ""},
    {"tile_param", 2005, DZ_HAS(tile_param), {VarintField(2, 1)}, VarintField(1, 1)},
    {"pixelshuffle_param", 5014, DZ_HAS(pixelshuffle_param), {VarintField(1, 2)}, ""},
    {"roi_transform_param", 5015, DZ_HAS(roi_transform_param),
     {VarintField(1, 0), VarintField(2, 0)}, ""},
    {"grid_sample_3d_param", 5021, DZ_HAS(grid_sample_3d_param), {VarintField(3, 8)},
     VarintField(1, 1) + VarintField(2, 1)},
    {"gru_param", 5022, DZ_HAS(gru_param), {VarintField(1, 16)}, VarintField(2, 1)},
    {"main_transform_param", 5026, DZ_HAS(main_transform_param),
     {VarintField(1, 0), VarintField(2, 0)}, ""},
    {"bilateral_slicing_param", 5181, DZ_HAS(bilateral_slicing_param), {VarintField(1, 1)}, ""},
    {"bilateral_slice_apply_param", 5182, DZ_HAS(bilateral_slice_apply_param),
     {VarintField(1, 2)}, VarintField(2, 0)},
};

std::string Net(uint32_t number, const std::string& payload) {
  return NetWithLayer(BytesField(1, "layer") + BytesField(number, payload));
}

TEST(RequiredFields, LayerParameterMatrix) {
  ASSERT_EQ(sizeof(kCases) / sizeof(kCases[0]), 14u);
  for (const RequiredCase& c : kCases) {
    SCOPED_TRACE(c.field);
    caffe::NetParameter net;
    std::string all;
    for (const std::string& r : c.required) all += r;

    ASSERT_TRUE(Parse(Net(c.number, c.optional + all), &net));
    ASSERT_EQ(net.layer_size(), 1);
    EXPECT_TRUE(c.has(net.layer(0)));

    for (size_t skip = 0; skip < c.required.size(); ++skip) {
      std::string partial = c.optional;
      for (size_t i = 0; i < c.required.size(); ++i) {
        if (i != skip) partial += c.required[i];
      }
      EXPECT_FALSE(Parse(Net(c.number, partial), &net)) << "without required #" << skip;
      // Field by field the record is fine; only the check fails.
      ASSERT_TRUE(ParsePartial(Net(c.number, partial), &net));
      EXPECT_TRUE(c.has(net.layer(0)));
      EXPECT_FALSE(net.IsInitialized());
    }
    EXPECT_FALSE(Parse(Net(c.number, ""), &net));
  }
}

TEST(RequiredFields, AbsentParameterMessagesAreNotChecked) {
  caffe::NetParameter net;
  ASSERT_TRUE(Parse(NetWithLayer(BytesField(1, "plain")), &net));
  const caffe::LayerParameter& layer = net.layer(0);
  for (const RequiredCase& c : kCases) EXPECT_FALSE(c.has(layer)) << c.field;
  EXPECT_FALSE(layer.roi_param().IsInitialized());  // the default instance
}

TEST(RequiredFields, DroppedEnumValueLeavesARequiredFieldMissing) {
  caffe::NetParameter net;
  const std::string sizes = VarintField(2, 3) + VarintField(3, 3);
  EXPECT_FALSE(Parse(Net(1210, VarintField(1, 2) + sizes), &net));
  EXPECT_TRUE(Parse(Net(1210, VarintField(1, 1) + sizes), &net));
}

TEST(RequiredFields, SecondLayerOrWeightsListDecide) {
  caffe::NetParameter net;
  const std::string good = NetWithLayer(BytesField(177, VarintField(1, 2)));
  const std::string bad = NetWithLayer(BytesField(177, ""));
  EXPECT_TRUE(Parse(good + good, &net));
  EXPECT_FALSE(Parse(good + bad, &net));
  // Legacy layers hold no required fields at any depth.
  EXPECT_TRUE(Parse(BytesField(2, BytesField(10, "")) + good, &net));
  EXPECT_EQ(net.layers_size(), 1);
}

TEST(RequiredFields, SolverChecksItsInlineNetworks) {
  caffe::SolverParameter solver;
  EXPECT_TRUE(solver.IsInitialized());
  solver.mutable_net_param()->add_layer()->mutable_tile_param();
  EXPECT_FALSE(solver.IsInitialized());
  solver.mutable_net_param()->mutable_layer(0)->mutable_tile_param()->set_tiles(2);
  EXPECT_TRUE(solver.IsInitialized());
  solver.add_test_net_param()->add_layer()->mutable_gru_param();
  EXPECT_FALSE(solver.IsInitialized());
}

}  // namespace
}  // namespace required_fields_test
