// Every enum field of the schema keeps exactly the values its enum declares:
// anything else is dropped and leaves the field as it was.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "wire_bytes.h"

namespace {

using google::protobuf::MessageLite;

// Drives one test from a table of enum fields, where a row gives the field's number, its range of
// valid values, its default, and type-erased functions that build the message and read the field.
// The test encodes values inside and outside that range as varints, parses them into one message
// per row and checks presence and value after the parse. The checks expect a parse to start from
// an empty message, since the same object is reused throughout a row.
struct EnumField {
  const char* name;
  std::function<std::unique_ptr<MessageLite>()> make;
  uint32_t number;
  int lowest;   // valid values are lowest..highest
  int highest;
  int default_value;
  std::function<bool(const MessageLite&)> has;
  std::function<int(const MessageLite&)> value;
};

// The casts down from MessageLite hold because make in the same row builds the same cls. A row
// must state a range without gaps: the test tries each integer from lowest to highest as a
// declared value.
#define DZ_ENUM_FIELD(cls, field, number, lowest, highest, default_value)                  \
  EnumField {                                                                              \
    #cls "." #field, [] { return std::unique_ptr<MessageLite>(new caffe::cls); }, number,  \
        lowest, highest, default_value,                                                    \
        [](const MessageLite& m) { return static_cast<const caffe::cls&>(m).has_##field(); }, \
        [](const MessageLite& m) {                                                         \
          return static_cast<int>(static_cast<const caffe::cls&>(m).field());              \
        }                                                                                  \
  }

// A range need not start at 0, nor the default be the lowest value: NetState.phase defaults to 1
// where NetStateRule.phase defaults to 0, and enum_value_20 takes in -1.
const EnumField kEnumFields[] = {
    DZ_ENUM_FIELD(SolverParameter, solver_mode, 17, 0, 1, 1),
    DZ_ENUM_FIELD(SolverParameter, solver_type, 30, 0, 2, 0),
    DZ_ENUM_FIELD(NetState, phase, 1, 0, 1, 1),
    DZ_ENUM_FIELD(NetStateRule, phase, 1, 0, 1, 0),
    DZ_ENUM_FIELD(ParamSpec, share_mode, 2, 0, 1, 0),
    DZ_ENUM_FIELD(LayerParameter, phase, 10, 0, 1, 0),
    DZ_ENUM_FIELD(LayerParameter, enum_value_12, 12, 0, 4, 0),
    DZ_ENUM_FIELD(ConvolutionParameter, engine, 15, 0, 2, 0),
    DZ_ENUM_FIELD(ConvolutionParameter, enum_value_20, 20, -1, 11, -1),
    DZ_ENUM_FIELD(PoolingParameter, pool, 1, 0, 4, 0),
    DZ_ENUM_FIELD(PoolingParameter, engine, 11, 0, 2, 0),
    DZ_ENUM_FIELD(PoolingSpecificParameter, pool, 1, 0, 1, 0),
    DZ_ENUM_FIELD(Pooling3dParameter, pool, 1, 0, 1, 0),
    DZ_ENUM_FIELD(UnpoolingParameter, unpool, 1, 0, 2, 0),
    DZ_ENUM_FIELD(UnpoolingParameter, enum_value_11, 11, 0, 1, 0),
    DZ_ENUM_FIELD(ZXYBNParameter, engine, 6, 0, 2, 0),
    DZ_ENUM_FIELD(NormalizeParameter, mode, 2, 1, 2, 2),
    DZ_ENUM_FIELD(LRNParameter, norm_region, 4, 0, 1, 0),
    DZ_ENUM_FIELD(ReLUParameter, engine, 2, 0, 2, 0),
    DZ_ENUM_FIELD(SigmoidParameter, engine, 1, 0, 2, 0),
    DZ_ENUM_FIELD(TanHParameter, engine, 1, 0, 2, 0),
    DZ_ENUM_FIELD(SoftmaxParameter, engine, 1, 0, 2, 0),
    DZ_ENUM_FIELD(EltwiseParameter, operation, 1, 0, 2, 1),
    DZ_ENUM_FIELD(CropParameter, type, 1, 1, 2, 1),
    DZ_ENUM_FIELD(ROIParameter, type, 5, 0, 1, 0),
    DZ_ENUM_FIELD(DetectionOutputParameter, code_type, 6, 1, 2, 1),
    DZ_ENUM_FIELD(BTCostVolumeParameter, cost_domain_type, 7, 0, 2, 2),
    DZ_ENUM_FIELD(BTCostVolumeParameter, enum_value_8, 8, 0, 1, 0),
    DZ_ENUM_FIELD(CorrelationParameter, correlation_type, 15, 0, 1, 0),
    DZ_ENUM_FIELD(CTCParameter, type, 2, 0, 2, 0),
    DZ_ENUM_FIELD(DataParameter, backend, 8, 0, 1, 0),
    DZ_ENUM_FIELD(HingeLossParameter, norm, 1, 1, 2, 1),
    DZ_ENUM_FIELD(V1LayerParameter, enum_5, 5, 0, 39, 0),
    DZ_ENUM_FIELD(V0LayerParameter, enum_11, 11, 0, 2, 0),
    DZ_ENUM_FIELD(GridSampleParameter, enum_1, 1, 0, 1, 0),
    DZ_ENUM_FIELD(GridSample3DParameter, padding_mode, 1, 0, 1, 0),
    DZ_ENUM_FIELD(SubpixelUpParameter, output_datatype, 2, 0, 1, 0),
    DZ_ENUM_FIELD(SubpixelUpParameter, mode, 3, 0, 1, 1),
    DZ_ENUM_FIELD(MatMulParameter, mode, 1, 1, 4, 1),
    DZ_ENUM_FIELD(PadParameter, enum_2, 2, 1, 1, 1),
};

TEST(EnumBounds, DeclaredValuesAreKeptOthersDropped) {
  using dz_test::ParsePartial;
  using dz_test::VarintField;
  for (const EnumField& f : kEnumFields) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<MessageLite> m = f.make();
    EXPECT_FALSE(f.has(*m));
    EXPECT_EQ(f.value(*m), f.default_value);

    for (int v = f.lowest; v <= f.highest; ++v) {
      ASSERT_TRUE(ParsePartial(VarintField(f.number, v), m.get()));
      EXPECT_TRUE(f.has(*m)) << v;
      EXPECT_EQ(f.value(*m), v);
    }
    // The low 32 bits of the varint decide.
    ASSERT_TRUE(ParsePartial(VarintField(f.number, (int64_t{1} << 32) | f.highest), m.get()));
    // With a highest of 2 the input is 0x100000002, whose low half is 2. The OR gives this only
    // for a highest that is not negative, which holds for the rows above.
    EXPECT_EQ(f.value(*m), f.highest);

    // For a range of 0 to 2 this gives -1, 3, -2, the two int32 limits and 1048576.
    const std::vector<int64_t> outside = {f.lowest - 1, f.highest + 1, -2, INT32_MIN,
                                          INT32_MAX, 1 << 20};
    for (int64_t v : outside) {
      // A range that took in one of the fixed probes, such as -2, would make it a valid value.
      if (v >= f.lowest && v <= f.highest) continue;
      ASSERT_TRUE(ParsePartial(VarintField(f.number, v), m.get())) << v;
      EXPECT_FALSE(f.has(*m)) << v;
      EXPECT_EQ(f.value(*m), f.default_value) << v;
      // A value read earlier in the same input survives.
      ASSERT_TRUE(ParsePartial(VarintField(f.number, f.lowest) + VarintField(f.number, v),
                               m.get()));
      // Presence is checked too, because where lowest is also the default the value alone would
      // look the same had the first field been lost.
      EXPECT_TRUE(f.has(*m)) << v;
      EXPECT_EQ(f.value(*m), f.lowest) << v;
    }
  }
}

}  // namespace
