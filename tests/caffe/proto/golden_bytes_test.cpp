// Byte sequences of the network schema: each row parses an input, checks the
// fields it must yield, and compares the re-serialised bytes. Rows whose
// input holds unknown fields or out-of-range enum values give no output:
// protobuf 3.21 keeps such data and writes it again, which no reader of the
// system depends on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "caffe/proto/caffe.pb.h"
#include "wire_bytes.h"

namespace {

using google::protobuf::MessageLite;

// Runs a table of wire-format cases through one loop. A row names a message type, its input as hex
// text, a typed check and the bytes expected back; Row hides the type behind MessageLite so that
// rows of different messages fit one array. The loop builds a fresh message, parses the input,
// runs the check and then, unless the output is null, serialises and compares. The expected
// outputs rest on two rules of the writer: fields come out in ascending number order, and a
// repeated field keeps its element order whichever form it was read from.
struct GoldenCase {
  const char* what;
  std::function<std::unique_ptr<MessageLite>()> make;
  const char* input;
  std::function<void(const MessageLite&)> check;
  const char* output;  // nullptr: not compared
};

// T has to be named at the call: the compiler cannot deduce it from a lambda through
// std::function.
template <class T>
GoldenCase Row(const char* what, const char* input, std::function<void(const T&)> check,
               const char* output) {
  // check is captured by value because the parameter dies when Row returns, while the wrapper
  // lives on in the table. The cast is valid because make in the same row builds a T.
  return GoldenCase{what, [] { return std::unique_ptr<MessageLite>(new T); }, input,
                    [check](const MessageLite& m) { check(static_cast<const T&>(m)); },
                    output};
}

// The same bytes out as in.
constexpr const char* kSame = "";

// Copying the bytes gives the exact bit pattern without breaking the aliasing rules, so a check
// can tell apart floats that differ only in the last bit.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A negative int32 or enum is sign-extended to 64 bits before it is encoded. Nine FF bytes carry
// 63 one bits and the final 01 carries the last, hence ten bytes. Being a literal, it joins with
// the literals beside it, which is why rows keep a space at the seam.
#define MINUS_ONE "FF FF FF FF FF FF FF FF FF 01"

// A tag is the field number times 8 plus the wire type: 0 varint, 1 fixed64, 2 length-delimited, 5
// fixed32. So 0A opens field 1 as length-delimited and 2D opens field 5 as fixed32. Tags above 127
// are varints of several bytes, low seven bits first: A2 06 is 34 + 6 * 128 = 802, which is field
// 100 with wire type 2.
const GoldenCase kCases[] = {
    // Blobs and data records.
    Row<caffe::BlobShape>("packed dims", "0A 06 01 03 E0 01 E0 01",
        [](const caffe::BlobShape& m) {
          // The length 06 counts bytes, not values: E0 01 is 96 + 1 * 128 = 224, so six bytes hold
          // four dims. The ASSERT stops the check before an index could run past the end.
          ASSERT_EQ(m.dim_size(), 4);
          EXPECT_EQ(m.dim(0), 1);
          EXPECT_EQ(m.dim(1), 3);
          EXPECT_EQ(m.dim(2), 224);
          EXPECT_EQ(m.dim(3), 224);
        }, kSame),
    Row<caffe::BlobShape>("unpacked dims are written packed", "08 01 08 03 08 E0 01 08 E0 01",
        [](const caffe::BlobShape& m) { EXPECT_EQ(m.dim_size(), 4); },
        "0A 06 01 03 E0 01 E0 01"),
    Row<caffe::BlobProto>("tagged data values are written packed",
        "2D 00 00 80 3F 2D 00 00 00 40",
        [](const caffe::BlobProto& m) {
          // The two fixed32 values, 1.0 and 2.0, each come with their own tag 2D. The output has
          // one tag 2A and a length of 8 in front of both.
          ASSERT_EQ(m.data_size(), 2);
          EXPECT_EQ(m.data(1), 2.0f);
        }, "2A 08 00 00 80 3F 00 00 00 40"),
    Row<caffe::BlobProto>("fields above 7 are skipped", "08 02 40 05 4A 01 78 2A 04 00 00 80 3F",
        [](const caffe::BlobProto& m) {
          // Fields 8 (a varint) and 9 (a one-byte string) lie between num and data. The parser has
          // to skip each by its wire type, or it would lose its place and misread the packed float
          // behind them.
          EXPECT_EQ(m.num(), 2);
          ASSERT_EQ(m.data_size(), 1);
          EXPECT_EQ(m.data(0), 1.0f);
        }, nullptr),
    Row<caffe::FillerParameter>("sparse -1 takes ten bytes", "38 " MINUS_ONE,
        [](const caffe::FillerParameter& m) {
          // Presence is checked beside the value, since has_sparse() tells a -1 that was read from
          // one that a getter merely supplies.
          EXPECT_TRUE(m.has_sparse());
          EXPECT_EQ(m.sparse(), -1);
        }, kSame),
    Row<caffe::Datum>("any non-zero bool varint is true", "38 85 01",
        [](const caffe::Datum& m) { EXPECT_TRUE(m.encoded()); }, "38 01"),

    // Network records.
    Row<caffe::NetParameter>("inputs with unpacked dims",
        "1A 01 61 1A 01 62 1A 01 63 20 01 20 03 20 04 20 05 20 01 20 03 20 06 20 07"
        " 20 01 20 01 20 08 20 E0 01",
        [](const caffe::NetParameter& m) {
          // The dims arrive in the order 1 3 4 5, 1 3 6 7, 1 1 8 224, so index 6 holds 6 and index
          // 11 holds 224.
          ASSERT_EQ(m.input_size(), 3);
          EXPECT_EQ(m.input(2), "c");
          ASSERT_EQ(m.input_dim_size(), 12);
          EXPECT_EQ(m.input_dim(6), 6);
          EXPECT_EQ(m.input_dim(11), 224);
        }, kSame),
    Row<caffe::NetParameter>("packed dims are written unpacked",
        "22 05 01 03 E0 01 07",
        [](const caffe::NetParameter& m) {
          // Tag 22 is field 4 in packed form, five bytes for four values. This field is written
          // with a tag 20 before each value, unlike the dims of BlobShape.
          ASSERT_EQ(m.input_dim_size(), 4);
          EXPECT_EQ(m.input_dim(2), 224);
        }, "20 01 20 03 20 E0 01 20 07"),
    Row<caffe::NetParameter>("layer and legacy layer lists",
        "12 03 22 01 76 A2 06 03 0A 01 78 12 03 22 01 77",
        [](const caffe::NetParameter& m) {
          // The input puts a field 100 entry between two field 2 entries. Each list collects its
          // own entries in order, and the output moves both field 2 entries ahead of the field 100
          // one.
          ASSERT_EQ(m.layers_size(), 2);
          EXPECT_EQ(m.layers(0).string_4(), "v");
          EXPECT_EQ(m.layers(1).string_4(), "w");
          ASSERT_EQ(m.layer_size(), 1);
          EXPECT_EQ(m.layer(0).name(), "x");
        }, "12 03 22 01 76 12 03 22 01 77 A2 06 03 0A 01 78"),
    Row<caffe::NetParameter>("fields 9 to 99 are skipped", "48 01 92 06 01 61 28 01",
        [](const caffe::NetParameter& m) { EXPECT_TRUE(m.force_backward()); }, nullptr),
    Row<caffe::NetState>("phase 2 keeps TEST", "08 02",
        [](const caffe::NetState& m) {
          // The value 2 is outside 0 to 1, so the field stays unset and the getter falls back to
          // this message's own default.
          EXPECT_FALSE(m.has_phase());
          EXPECT_EQ(m.phase(), caffe::TEST);
        }, nullptr),
    Row<caffe::NetStateRule>("phase 2 stays absent", "08 02",
        [](const caffe::NetStateRule& m) {
          // The same bytes as in the NetState row, but the default here is TRAIN: the fallback
          // belongs to the field, not to the enum.
          EXPECT_FALSE(m.has_phase());
          EXPECT_EQ(m.phase(), caffe::TRAIN);
        }, nullptr),
    Row<caffe::ParamSpec>("empty", "",
        [](const caffe::ParamSpec& m) {
          // Nothing is stored, so these values come from the getters' defaults and the output has
          // no bytes.
          EXPECT_EQ(m.lr_mult(), 1.0f);
          EXPECT_EQ(m.decay_mult(), 1.0f);
          EXPECT_EQ(m.share_mode(), caffe::ParamSpec::STRICT);
        }, kSame),

    // Layer records.
    Row<caffe::LayerParameter>("empty", "",
        [](const caffe::LayerParameter& m) {
          EXPECT_EQ(m.name(), "");
          EXPECT_EQ(m.phase(), caffe::TRAIN);
          EXPECT_EQ(m.top_data_type(), "None");
          // The getter gives "None" although the field is absent; only has_top_data_type() tells
          // the two states apart.
          EXPECT_FALSE(m.has_top_data_type());
          EXPECT_EQ(m.enum_value_12(), caffe::LayerParameter::ENUM_VALUE_12_0);
          EXPECT_FALSE(m.has_convolution_param());
          // Reading through an unset submessage reaches its default values, so group() gives 1
          // without the field becoming present.
          EXPECT_EQ(m.convolution_param().group(), 1u);
        }, kSame),
    Row<caffe::LayerParameter>("phase 2 is dropped", "50 02",
        [](const caffe::LayerParameter& m) { EXPECT_FALSE(m.has_phase()); }, nullptr),
    Row<caffe::LayerParameter>("enum_value_12 5 is dropped", "60 05",
        [](const caffe::LayerParameter& m) { EXPECT_FALSE(m.has_enum_value_12()); }, nullptr),
    Row<caffe::LayerParameter>("field 12 as a string is skipped", "62 00",
        [](const caffe::LayerParameter& m) { EXPECT_FALSE(m.has_enum_value_12()); }, nullptr),
    Row<caffe::LayerParameter>("loss weights packed and single, written single",
        "2A 08 00 00 80 3F 00 00 00 40 2D 00 00 40 40",
        [](const caffe::LayerParameter& m) {
          // The packed run brings 1.0 and 2.0 and the single entry appends 3.0, as both forms feed
          // the same list.
          ASSERT_EQ(m.loss_weight_size(), 3);
          EXPECT_EQ(m.loss_weight(0), 1.0f);
          EXPECT_EQ(m.loss_weight(2), 3.0f);
        }, "2D 00 00 80 3F 2D 00 00 00 40 2D 00 00 40 40"),
    Row<caffe::LayerParameter>("top_data_type set to its default is written", "5A 04 4E 6F 6E 65",
        [](const caffe::LayerParameter& m) {
          // Presence follows from the field being in the input, not from its value differing from
          // the default. If it were judged by value, these six bytes would vanish on writing.
          EXPECT_TRUE(m.has_top_data_type());
          EXPECT_EQ(m.top_data_type(), "None");
        }, kSame),
    Row<caffe::LayerParameter>("quantize_param is written after the per-type fields",
        "82 F7 02 00 DA 07 00",
        [](const caffe::LayerParameter& m) {
          // 82 F7 02 is 2 + 119 * 128 + 2 * 16384 = 48002, field 6000, and DA 07 is 986, field
          // 123. The input has the higher number first and the output reverses them.
          EXPECT_TRUE(m.has_relu_param());
          EXPECT_EQ(m.quantize_param_size(), 1);
        }, "DA 07 00 82 F7 02 00"),
    Row<caffe::LayerParameter>("two dropout fields stay apart",
        "92 7E 05 0D 00 00 80 3E E2 06 05 0D 00 00 00 3F",
        [](const caffe::LayerParameter& m) {
          // E2 06 is field 108 and carries 0.5; 92 7E is field 2018 and carries 0.25. Distinct
          // values show that neither field was stored in the other's place.
          EXPECT_EQ(m.dropout_param().dropout_ratio(), 0.5f);
          EXPECT_EQ(m.dropout_param_2018().dropout_ratio(), 0.25f);
        }, "E2 06 05 0D 00 00 00 3F 92 7E 05 0D 00 00 80 3E"),
    Row<caffe::LayerParameter>("field 146 is skipped", "92 09 02 08 01 0A 01 61",
        [](const caffe::LayerParameter& m) { EXPECT_EQ(m.name(), "a"); }, nullptr),
    Row<caffe::LayerParameter>("three-byte tag of scale_param, written after 2019",
        "CA B8 02 02 08 02 9A 7E 02 18 03",
        [](const caffe::LayerParameter& m) {
          // CA B8 02 is 74 + 56 * 128 + 2 * 16384 = 40010, field 5001, so it is written after
          // field 2019, whose tag is 9A 7E.
          EXPECT_EQ(m.scale_param().axis(), 2);
          EXPECT_EQ(m.interp_param_2019().zoom_factor(), 3);
          // The 2019 field is separate from interp_param, and setting one must leave the other
          // absent.
          EXPECT_FALSE(m.has_interp_param());
        }, "9A 7E 02 18 03 CA B8 02 02 08 02"),
    Row<caffe::LayerParameter>("a per-type field twice is merged",
        "D2 06 02 08 10 D2 06 02 20 03",
        [](const caffe::LayerParameter& m) {
          // Both entries have tag D2 06, field 106. The second adds kernel_size and keeps
          // num_output from the first, and the output is one entry with a length of 4.
          EXPECT_EQ(m.convolution_param().num_output(), 16u);
          EXPECT_EQ(m.convolution_param().kernel_size(), 3u);
        }, "D2 06 04 08 10 20 03"),
    Row<caffe::LayerParameter>("fields of a clip param are skipped", "9A 7D 02 08 01",
        [](const caffe::LayerParameter& m) { EXPECT_TRUE(m.has_clip_param()); }, nullptr),
    Row<caffe::LayerParameter>("fields of an affine-transform param are skipped",
        "A2 7D 05 08 05 12 01 61",
        [](const caffe::LayerParameter& m) {
          // The inner fields 1 and 2 are skipped, yet the submessage counts as present because its
          // own tag and length were read.
          EXPECT_TRUE(m.has_eltwise_affine_transform_param());
        }, nullptr),

    // Solver messages.
    Row<caffe::SolverParameter>("random_seed -1", "A0 01 " MINUS_ONE,
        [](const caffe::SolverParameter& m) { EXPECT_EQ(m.random_seed(), -1); }, kSame),
    Row<caffe::SolverParameter>("iteration lists in both forms",
        "1A 02 05 06 18 07 92 02 02 0A 0B",
        [](const caffe::SolverParameter& m) {
          // Field 3 gets 5 and 6 packed and then 7 single; field 34 gets 10 and 11 packed. The
          // output repeats the tag for each value, 18 for field 3 and 90 02 for field 34.
          EXPECT_EQ(m.test_iter_size(), 3);
          ASSERT_EQ(m.stepvalue_size(), 2);
          EXPECT_EQ(m.stepvalue(1), 11);
        }, "18 05 18 06 18 07 90 02 0A 90 02 0B"),
    Row<caffe::SolverState>("three history blobs", "1A 02 08 01 1A 02 08 02 1A 02 08 03",
        [](const caffe::SolverState& m) {
          // Each entry with tag 1A adds a new blob instead of merging into the one before, as the
          // field is repeated.
          ASSERT_EQ(m.history_size(), 3);
          EXPECT_EQ(m.history(2).num(), 3);
        }, kSame),

    // Convolution and inner product.
    Row<caffe::ConvolutionParameter>("enum_value_20 -1", "A0 01 " MINUS_ONE,
        [](const caffe::ConvolutionParameter& m) {
          // A negative enum value takes the same ten bytes as a negative int32. It lies inside
          // this field's range of -1 to 11, so it is kept.
          EXPECT_TRUE(m.has_enum_value_20());
          EXPECT_EQ(m.enum_value_20(), caffe::ConvolutionParameter::ENUM_VALUE_20_MINUS_1);
        }, kSame),
    Row<caffe::ConvolutionParameter>("quantisation fields", "DA 04 00 D2 04 00 DA 04 00",
        [](const caffe::ConvolutionParameter& m) {
          // D2 04 is the single field 74 and DA 04 the repeated field 75. An empty entry still
          // counts as an element, so the list has two.
          EXPECT_TRUE(m.has_quantize_param());
          EXPECT_EQ(m.quantize_params_size(), 2);
        }, "D2 04 00 DA 04 00 DA 04 00"),
    Row<caffe::ConvolutionParameter>("defaults set explicitly are written", "10 01 3A 00",
        [](const caffe::ConvolutionParameter& m) {
          // An empty weight_filler is present with nothing inside, so its type still reads as the
          // default and the output keeps 3A 00.
          EXPECT_TRUE(m.has_bias_term());
          EXPECT_TRUE(m.has_weight_filler());
          EXPECT_EQ(m.weight_filler().type(), "constant");
        }, kSame),
    Row<caffe::Convolution3dParameter>("convolution bytes keep the shared fields",
        "08 10 10 00 3A 00 78 02 88 01 03 98 01 04 A0 01 05",
        [](const caffe::Convolution3dParameter& m) {
          // The bytes 88 01 03 set field 17, which is hole here. The values of fields 15, 19 and
          // 20 are 2, 4 and 5, so a mix-up of numbers would show in hole() or has_hole_h().
          EXPECT_EQ(m.num_output(), 16u);
          EXPECT_FALSE(m.bias_term());
          EXPECT_EQ(m.hole(), 3u);
          EXPECT_FALSE(m.has_hole_h());
        }, nullptr),
    Row<caffe::InnerProductParameter>("negative axis", "28 " MINUS_ONE,
        [](const caffe::InnerProductParameter& m) { EXPECT_EQ(m.axis(), -1); }, kSame),

    // Pooling and resampling.
    Row<caffe::PoolingParameter>("ceil_mode true is written", "68 01",
        [](const caffe::PoolingParameter& m) { EXPECT_TRUE(m.has_ceil_mode()); }, kSame),
    Row<caffe::NNUpsampleParameter>("resize 2 is written", "08 02",
        [](const caffe::NNUpsampleParameter& m) { EXPECT_TRUE(m.has_resize()); }, kSame),
    Row<caffe::Pooling3dParameter>("pooling bytes keep fields 1 to 10",
        "08 01 10 03 58 01 60 01 68 00",
        [](const caffe::Pooling3dParameter& m) {
          // Fields 1 and 2 carry pool 1 and kernel_size 3. Fields 11, 12 and 13, with tags 58, 60
          // and 68, are passed over.
          EXPECT_EQ(m.pool(), caffe::Pooling3dParameter::AVE);
          EXPECT_EQ(m.kernel_size(), 3u);
        }, nullptr),
    Row<caffe::InterpParameter>("negative pad", "28 " MINUS_ONE,
        [](const caffe::InterpParameter& m) { EXPECT_EQ(m.pad_beg(), -1); }, kSame),

    // Normalisation.
    Row<caffe::BNParameter>("decay 0.05", "2D CD CC 4C 3D",
        [](const caffe::BNParameter& m) { EXPECT_EQ(m.decay(), 0.05f); }, kSame),
    Row<caffe::GroupNorm3dParameter>("largest unsigned value", "08 FF FF FF FF 0F",
        [](const caffe::GroupNorm3dParameter& m) { EXPECT_EQ(m.num_groups(), 4294967295u); },
        kSame),
    Row<caffe::MVNParameter>("normalize_variance true is written", "08 01",
        [](const caffe::MVNParameter& m) { EXPECT_TRUE(m.has_normalize_variance()); }, kSame),
    Row<caffe::ZXYBNParameter>("empty filler is written", "12 00",
        [](const caffe::ZXYBNParameter& m) {
          // The two fillers are tracked apart: tag 12 with length 0 makes shift_filler present and
          // leaves scale_filler absent.
          EXPECT_TRUE(m.has_shift_filler());
          EXPECT_FALSE(m.has_scale_filler());
        }, kSame),
    Row<caffe::BatchNormParameter>("eps as a varint is skipped", "18 05",
        [](const caffe::BatchNormParameter& m) {
          // Tag 18 is field 3 as a varint, while a float needs fixed32, tag 1D. The entry is
          // skipped like an unknown field: the parse succeeds and eps keeps its default.
          EXPECT_FALSE(m.has_eps());
          EXPECT_EQ(m.eps(), 1e-5f);
        }, nullptr),

    // Activations.
    Row<caffe::SoftmaxParameter>("axis -1", "10 " MINUS_ONE,
        [](const caffe::SoftmaxParameter& m) { EXPECT_EQ(m.axis(), -1); }, kSame),
    Row<caffe::PowerParameter>("power 2", "0D 00 00 00 40",
        [](const caffe::PowerParameter& m) { EXPECT_EQ(m.power(), 2.0f); }, kSame),
    Row<caffe::PReLUParameter>("empty quantize_param is written", "1A 00",
        [](const caffe::PReLUParameter& m) { EXPECT_TRUE(m.has_quantize_param()); }, kSame),
    Row<caffe::DropoutParameter>("ratio as a varint is skipped", "08 01",
        [](const caffe::DropoutParameter& m) {
          // Tag 08 announces a varint where the float expects 0D. Reading the 1 as a ratio anyway
          // would set the field, which both checks rule out.
          EXPECT_FALSE(m.has_dropout_ratio());
          EXPECT_EQ(m.dropout_ratio(), 0.5f);
        }, nullptr),

    // Element-wise and scaling.
    Row<caffe::EltwiseParameter>("coefficients single and packed, written single",
        "15 00 00 80 3F 12 04 00 00 00 40",
        [](const caffe::EltwiseParameter& m) {
          // The single 1.0 with tag 15 comes first and the packed 2.0 with tag 12 is appended.
          // Both are written back with tag 15.
          ASSERT_EQ(m.coeff_size(), 2);
          EXPECT_EQ(m.coeff(1), 2.0f);
        }, "15 00 00 80 3F 15 00 00 00 40"),
    Row<caffe::ScalesParameter>("alpha only", "0D 00 00 00 40",
        [](const caffe::ScalesParameter& m) {
          // Each field has its own presence, so reading alpha says nothing about beta.
          EXPECT_EQ(m.alpha(), 2.0f);
          EXPECT_FALSE(m.has_beta());
        }, kSame),
    Row<caffe::ScaleParameter>("axis -1", "08 " MINUS_ONE,
        [](const caffe::ScaleParameter& m) { EXPECT_EQ(m.axis(), -1); }, kSame),

    // Shape and reordering.
    Row<caffe::SliceParameter>("slice points in both forms, written single", "10 01 12 02 02 03",
        [](const caffe::SliceParameter& m) {
          // The value 1 comes alone with tag 10, then 2 and 3 in a packed run with tag 12. All
          // three land in one list and are written with a tag each.
          ASSERT_EQ(m.slice_point_size(), 3);
          EXPECT_EQ(m.slice_point(2), 3u);
        }, "10 01 10 02 10 03"),
    Row<caffe::ReshapeParameter>("empty shape is present", "0A 00",
        [](const caffe::ReshapeParameter& m) {
          // A shape with no dims differs from no shape at all: has_shape() is true while the list
          // is empty. num_axes is not in the input and reads as its default, -1.
          EXPECT_TRUE(m.has_shape());
          EXPECT_EQ(m.shape().dim_size(), 0);
          EXPECT_EQ(m.num_axes(), -1);
        }, kSame),
    Row<caffe::TransposeParameter>("negative dim", "08 " MINUS_ONE,
        [](const caffe::TransposeParameter& m) { EXPECT_EQ(m.dim(0), -1); }, kSame),

    // Region pooling.
    Row<caffe::ROIParameter>("centres in both forms, written single",
        "08 02 10 03 1D 00 00 80 3F 1A 04 00 00 00 40 25 00 00 40 40",
        [](const caffe::ROIParameter& m) {
          EXPECT_EQ(m.crop_h(), 2u);
          // center_x gets 1.0 single and 2.0 packed, center_y only 3.0. The parse does not ask for
          // the two lists to match in length.
          EXPECT_EQ(m.center_x_size(), 2);
          EXPECT_EQ(m.center_y_size(), 1);
        }, "08 02 10 03 1D 00 00 80 3F 1D 00 00 00 40 25 00 00 40 40"),
    Row<caffe::ROIParameter>("type 2 is dropped, a later 1 is kept", "08 01 10 01 28 02 28 01",
        [](const caffe::ROIParameter& m) { EXPECT_EQ(m.type(), caffe::INTERP_NEAREST); },
        nullptr),
    Row<caffe::ROIMaskPoolingParameter>("negative half_part", "20 " MINUS_ONE,
        [](const caffe::ROIMaskPoolingParameter& m) { EXPECT_EQ(m.half_part(), -1); }, kSame),

    // Proposals and detection output.
    Row<caffe::RpnProposalLayerParameter>("empty test limits are present", "1A 00",
        [](const caffe::RpnProposalLayerParameter& m) {
          EXPECT_TRUE(m.has_test_desc_param());
          // The submessage is present but empty, so its limit is the default of 6000. The train
          // limits are absent and read as 12000, which shows that the two keep separate defaults.
          EXPECT_EQ(m.test_desc_param().rpn_pre_nms_top_n(), 6000);
          EXPECT_EQ(m.train_desc_param().rpn_pre_nms_top_n(), 12000);
        }, kSame),
    Row<caffe::DetectionOutputParameter>("keep_top_k -1 is written", "38 " MINUS_ONE,
        [](const caffe::DetectionOutputParameter& m) { EXPECT_TRUE(m.has_keep_top_k()); },
        kSame),
    Row<caffe::DetectionOutputParameter>("code_type 3 is dropped, a later 2 is kept",
        "30 03 30 02",
        [](const caffe::DetectionOutputParameter& m) {
          // The undeclared 3 leaves no mark, and the 2 behind it is stored. As the default is 1,
          // reading 2 proves that the later entry took effect.
          EXPECT_EQ(m.code_type(), caffe::PriorBoxParameter::CENTER_SIZE);
        }, nullptr),
    Row<caffe::PriorVBoxParameter>("fields 3 and 4 are skipped", "18 01 25 00 00 80 3F 15 00 00 80 41",
        [](const caffe::PriorVBoxParameter& m) {
          // The skipped fields carry 1 and 1.0. A true clip or an offset of 1.0 below would mean
          // they had been stored, and width shows that the parser was still in step after them.
          EXPECT_EQ(m.width(), 16.0f);
          EXPECT_EQ(m.offset(), 0.5f);
          EXPECT_FALSE(m.clip());
        }, nullptr),
    Row<caffe::SaveOutputParameter>("empty string is present", "0A 00",
        [](const caffe::SaveOutputParameter& m) { EXPECT_TRUE(m.has_output_directory()); },
        kSame),

    // Geometry and matching.
    Row<caffe::CorrelationParameter>("two-byte tag of pad_shift", "80 01 05",
        [](const caffe::CorrelationParameter& m) { EXPECT_EQ(m.pad_shift(), 5); }, kSame),
    Row<caffe::CorrelationParameter>("field 1 is skipped", "08 05 10 02",
        [](const caffe::CorrelationParameter& m) { EXPECT_EQ(m.pad(), 2u); }, nullptr),
    Row<caffe::CalcAffineMatParameter>("lists of unequal length",
        "0A 08 00 00 80 3F 00 00 00 40 15 00 00 40 40",
        [](const caffe::CalcAffineMatParameter& m) {
          // Two x values and one y value are accepted as they stand, so code that pairs them has
          // to compare the sizes itself.
          EXPECT_EQ(m.landmark_x_size(), 2);
          EXPECT_EQ(m.landmark_y_size(), 1);
        }, "0D 00 00 80 3F 0D 00 00 00 40 15 00 00 40 40"),

    // Recurrent and sequence.
    Row<caffe::CTCParameter>("threshold and type", "0D 33 33 33 3F 10 02",
        [](const caffe::CTCParameter& m) {
          // Fixed32 is little-endian, so 33 33 33 3F is the pattern 0x3F333333, the float nearest
          // 0.7. Comparing bits checks that it is carried over exactly.
          EXPECT_EQ(Bits(m.threshold()), 0x3F333333u);
          EXPECT_EQ(m.type(), caffe::CTCParameter::segmented_decode);
        }, kSame),
    Row<caffe::LSTMParameter>("unsigned above 2^31", "08 80 80 80 80 08",
        [](const caffe::LSTMParameter& m) { EXPECT_EQ(m.num_output(), 2147483648u); }, kSame),

    // Training data.
    Row<caffe::TransformationParameter>("mean values single and packed, written single",
        "2D 00 00 80 3F 2A 04 00 00 00 40",
        [](const caffe::TransformationParameter& m) { EXPECT_EQ(m.mean_value_size(), 2); },
        "2D 00 00 80 3F 2D 00 00 00 40"),
    Row<caffe::DummyDataParameter>("dims in both forms and empty entries",
        "0A 00 10 01 12 02 02 03 32 00",
        [](const caffe::DummyDataParameter& m) {
          // The empty filler and the empty shape each count as one element, while num gathers 1
          // from the single form and 2 and 3 from the packed one.
          EXPECT_EQ(m.data_filler_size(), 1);
          EXPECT_EQ(m.num_size(), 3);
          EXPECT_EQ(m.shape_size(), 1);
        }, "0A 00 10 01 10 02 10 03 32 00"),
    Row<caffe::DataParameter>("backend 2 is dropped, a later 1 is kept", "40 02 40 01",
        [](const caffe::DataParameter& m) { EXPECT_EQ(m.backend(), caffe::DataParameter::LMDB); },
        nullptr),
    Row<caffe::DataParameter>("backend LMDB", "40 01",
        [](const caffe::DataParameter& m) { EXPECT_TRUE(m.has_backend()); }, kSame),
    Row<caffe::WindowDataParameter>("crop_mode set to its default is written",
        "5A 04 77 61 72 70",
        [](const caffe::WindowDataParameter& m) { EXPECT_TRUE(m.has_crop_mode()); }, kSame),
    Row<caffe::HDF5OutputParameter>("empty file name is present", "0A 00",
        [](const caffe::HDF5OutputParameter& m) { EXPECT_TRUE(m.has_file_name()); }, kSame),

    // Loss and accuracy.
    Row<caffe::LossParameter>("normalize false and ignore_label -1", "08 " MINUS_ONE " 10 00",
        [](const caffe::LossParameter& m) {
          // The stored false differs from an absent field: has_normalize() is true, and the output
          // must still hold 10 00.
          EXPECT_EQ(m.ignore_label(), -1);
          EXPECT_TRUE(m.has_normalize());
          EXPECT_FALSE(m.normalize());
        }, kSame),
    Row<caffe::AccuracyParameter>("largest unsigned top_k", "08 FF FF FF FF 0F",
        [](const caffe::AccuracyParameter& m) { EXPECT_EQ(m.top_k(), 4294967295u); }, kSame),
    Row<caffe::HingeLossParameter>("norm 0 is dropped", "08 00",
        [](const caffe::HingeLossParameter& m) {
          // This enum starts at 1, so even 0 is outside it. The getter then gives the default L1,
          // not 0.
          EXPECT_FALSE(m.has_norm());
          EXPECT_EQ(m.norm(), caffe::HingeLossParameter::L1);
        }, nullptr),

    // Legacy layers.
    Row<caffe::V1LayerParameter>("enum_5 40 after 7 keeps 7", "28 07 28 28",
        [](const caffe::V1LayerParameter& m) {
          // The first 28 of each pair is the tag of field 5. The last byte is the value 0x28 = 40,
          // one past the highest of 39, so the earlier 7 stays.
          EXPECT_EQ(m.enum_5(), caffe::V1LayerParameter::ENUM5_7);
        }, nullptr),
    Row<caffe::V1LayerParameter>("packed enums drop values out of range", "D2 3E 04 00 01 02 01",
        [](const caffe::V1LayerParameter& m) {
          // Values in a packed run are judged one by one: of 0, 1, 2, 1 only the 2 goes, and the
          // last 1 moves up to index 2.
          ASSERT_EQ(m.enums_1002_size(), 3);
          EXPECT_EQ(m.enums_1002(2), caffe::V1LayerParameter::ENUM1002_1);
        }, nullptr),
    Row<caffe::V1LayerParameter>("floats packed and single, written single",
        "3A 0C 00 00 80 3F 00 00 00 40 00 00 40 40 3D 00 00 80 40",
        [](const caffe::V1LayerParameter& m) {
          // The packed run has 0C = 12 bytes, three floats, and the single entry with tag 3D adds
          // the fourth.
          ASSERT_EQ(m.floats_7_size(), 4);
          EXPECT_EQ(m.floats_7(3), 4.0f);
        }, "3D 00 00 80 3F 3D 00 00 00 40 3D 00 00 40 40 3D 00 00 80 40"),
    Row<caffe::V1LayerParameter>("legacy record twice is merged",
        "0A 07 18 05 92 03 02 08 01 0A 09 18 06 20 00 92 03 02 08 02",
        [](const caffe::V1LayerParameter& m) {
          // On a merge the later single value wins, so uint_3 goes from 5 to 6, while the blobs of
          // both records are kept in order. The merged record has 4 + 5 + 5 = 14 bytes, hence the
          // length 0E.
          EXPECT_EQ(m.v0_layer_param().uint_3(), 6u);
          EXPECT_FALSE(m.v0_layer_param().bool_4());
          EXPECT_EQ(m.v0_layer_param().blobs_50_size(), 2);
        }, "0A 0E 18 06 20 00 92 03 02 08 01 92 03 02 08 02"),
    Row<caffe::V0LayerParameter>("float_12 as fixed64 is skipped", "61 00 00 00 00 00 00 F0 3F",
        [](const caffe::V0LayerParameter& m) {
          // Tag 61 is field 12 as fixed64, so eight bytes have to be skipped. They hold 1.0 as a
          // double, and the getter must still give the default of 0.5.
          EXPECT_FALSE(m.has_float_12());
          EXPECT_EQ(m.float_12(), 0.5f);
        }, nullptr),
    Row<caffe::V0LayerParameter>("int_60 -1", "E0 03 " MINUS_ONE,
        [](const caffe::V0LayerParameter& m) { EXPECT_EQ(m.int_60(), -1); }, kSame),

    // Parameter messages of the system's own operators.
    Row<caffe::GridSample3DParameter>("padding_mode 2 is dropped", "08 02 18 08",
        [](const caffe::GridSample3DParameter& m) {
          // The dropped value does not stop the parse: output_channel comes after it and is read
          // as usual.
          EXPECT_FALSE(m.has_padding_mode());
          EXPECT_EQ(m.output_channel(), 8);
        }, nullptr),
    Row<caffe::MeanParameter>("packed dims are written single", "0A 02 01 02",
        [](const caffe::MeanParameter& m) { EXPECT_EQ(m.dim_size(), 2); }, "08 01 08 02"),
    Row<caffe::ReduceParameter>("mode is a plain integer", "10 07",
        [](const caffe::ReduceParameter& m) { EXPECT_EQ(m.mode(), 7); }, kSame),
    Row<caffe::InstanceNormParameter>("affine only", "18 01",
        [](const caffe::InstanceNormParameter& m) {
          // Only field 3 is in the input. eps reads as its default and is not written, so the
          // output stays at two bytes.
          EXPECT_FALSE(m.has_num_features());
          EXPECT_EQ(m.eps(), 1e-05f);
        }, kSame),
    Row<caffe::SubpixelUpParameter>("mode 2 is dropped", "18 02",
        [](const caffe::SubpixelUpParameter& m) {
          // The mode falls back to the default, pytorch, which is the value 1 and not the first of
          // the enum.
          EXPECT_FALSE(m.has_mode());
          EXPECT_EQ(m.mode(), caffe::SubpixelUpParameter::pytorch);
        }, nullptr),
    Row<caffe::PadParameter>("negative pads", "18 " MINUS_ONE " 20 02",
        [](const caffe::PadParameter& m) {
          // The ten-byte -1 must be consumed whole, or its remaining bytes would be read as tags
          // and pad_h would be lost.
          EXPECT_EQ(m.pad_w(), -1);
          EXPECT_EQ(m.pad_h(), 2);
        }, kSame),
};

TEST(GoldenBytes, ParseCheckAndWriteBack) {
  for (const GoldenCase& c : kCases) {
    std::unique_ptr<MessageLite> message = c.make();
    // Several rows share a short description such as "empty" or "axis -1", so the type name is
    // needed to tell which one failed.
    SCOPED_TRACE(message->GetTypeName() + ": " + c.what);
    const std::string input = dz_test::FromHex(c.input);
    // A failed parse ends the whole test here, so later rows do not run; a failed comparison
    // further down lets the loop go on.
    ASSERT_TRUE(dz_test::Parse(input, message.get()));
    // An ASSERT inside a check leaves only that lambda, so the byte comparison below still runs
    // for the row.
    c.check(*message);
    if (c.output != nullptr) {
      // kSame is recognised by its address, not its text, so a row that wants its input back has
      // to pass kSame itself.
      const std::string expected = c.output == kSame ? input : dz_test::FromHex(c.output);
      // Comparing hex text makes a failure print readable bytes instead of raw binary strings.
      EXPECT_EQ(dz_test::ToHex(message->SerializePartialAsString()), dz_test::ToHex(expected));
    }
  }
}

}  // namespace
