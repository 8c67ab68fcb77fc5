// Ending rules, nesting and size limits of the shared wire-format parse.
#include <gtest/gtest.h>

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "caffe/proto/wire_parse.h"
#include "wire_bytes.h"

namespace {

using dz_test::BytesField;
using dz_test::FromHex;
using dz_test::NetWithLayer;
using dz_test::Parse;
using dz_test::ParsePartial;
using dz_test::Tag;
using dz_test::VarintField;

// `levels` unknown groups (field 9), one inside the other.
std::string NestedGroups(int levels) {
  std::string out;
  for (int i = 0; i < levels; ++i) out += Tag(9, 3);
  out += VarintField(1, 7);
  for (int i = 0; i < levels; ++i) out += Tag(9, 4);
  return out;
}

TEST(WireParse, TopLevelZeroTagEndsTheMessage) {
  // name "n", a 0 byte where a tag is due, then bytes that do not parse.
  const std::string input = FromHex("0A 01 6E 00 FF FF FF 0A 05");
  caffe::NetParameter net;
  ASSERT_TRUE(Parse(input, &net));
  EXPECT_EQ(net.name(), "n");
  EXPECT_EQ(net.layer_size(), 0);
}

TEST(WireParse, TopLevelEndGroupEndsTheMessage) {
  // force_backward, a stray end-group tag of field 1, then garbage.
  const std::string input = FromHex("28 01 0C 0A 7F 07");
  caffe::NetParameter net;
  ASSERT_TRUE(Parse(input, &net));
  EXPECT_TRUE(net.has_force_backward());
  EXPECT_FALSE(net.has_name());
}

TEST(WireParse, ZeroOrEndGroupInsideANestedMessageFails) {
  // A layer record that stops early on a 0 tag or an end-group tag, before
  // its stated length is used up.
  const std::string zero_tag = NetWithLayer(FromHex("0A 01 61 00 12 01 62"));
  const std::string end_group = NetWithLayer(FromHex("0A 01 61 0C 12 01 62"));
  caffe::NetParameter net;
  EXPECT_FALSE(ParsePartial(zero_tag, &net));
  EXPECT_FALSE(ParsePartial(end_group, &net));
  // Same bytes one level deeper: inside a blob of the layer record.
  const std::string deep = NetWithLayer(BytesField(7, FromHex("08 01 0C 10 02")));
  EXPECT_FALSE(ParsePartial(deep, &net));
  // The well-formed record parses.
  ASSERT_TRUE(Parse(NetWithLayer(FromHex("0A 01 61 12 01 62")), &net));
  EXPECT_EQ(net.layer(0).type(), "b");
}

TEST(WireParse, LengthsThatRunPastTheirContainerFail) {
  caffe::NetParameter net;
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"nested message past the input", FromHex("A2 06 0A 0A 01 61")},
      {"string past the input", FromHex("0A 05 61 62")},
      // layer of 4 bytes holding a blob record that claims 10, with the
      // following top-level bytes available to overrun into
      {"nested message past its container", FromHex("A2 06 04 3A 0A 08 01") + std::string(16, '\x28')},
      // layer of 3 bytes whose name claims 5 bytes
      {"string past its container", FromHex("A2 06 03 0A 05 61") + FromHex("0A 02 61 62")},
      // Each of the following would parse if lengths stopped at the end of
      // their container: the bytes after the overrun are valid there.
      {"packed float run past its container",
       NetWithLayer(BytesField(140, FromHex("0A 08 00 00 80 3F")) + FromHex("2D 00 00 80 3F"))},
      {"packed varint run past its container",
       NetWithLayer(BytesField(5008, FromHex("0A 05 01")) + FromHex("12 01 62 12 01 63"))},
      {"truncated varint", FromHex("28 80")},
      {"varint longer than ten bytes", FromHex("28 80 80 80 80 80 80 80 80 80 80 01")},
      {"truncated fixed32", FromHex("A2 06 03 2D 00 00")},
      {"wire type 6", FromHex("0E 00")},
      {"wire type 7", FromHex("0F 00")},
      {"unmatched group end", FromHex("4B 54")},
      {"unterminated group", FromHex("4B 08 01")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParsePartial(c.input, &net)) << c.what;
  }
}

TEST(WireParse, NestingOf64LevelsParsesAnd65Fails) {
  caffe::NetParameter net;
  // Unknown groups at the top level count one level each.
  EXPECT_TRUE(Parse(NestedGroups(64), &net));
  EXPECT_FALSE(Parse(NestedGroups(65), &net));

  // Real messages count the same: layer (1) > convolution_param (2) > groups.
  auto nested = [](int groups) {
    return NetWithLayer(BytesField(106, VarintField(1, 8) + NestedGroups(groups)));
  };
  ASSERT_TRUE(Parse(nested(62), &net));
  EXPECT_EQ(net.layer(0).convolution_param().num_output(), 8u);
  EXPECT_FALSE(Parse(nested(63), &net));
}

TEST(WireParse, UnknownFieldsOfEveryWireTypeAreSkipped) {
  // Fields 9 to 99 carry nothing in a network; the fields around them parse.
  const std::string input = FromHex("0A 01 61") + VarintField(9, 300) +
                            FromHex("51 01 02 03 04 05 06 07 08") +   // 10, fixed64
                            BytesField(11, "xyz") + FromHex("65 01 02 03 04") +  // 12, fixed32
                            NestedGroups(3) + FromHex("28 01");
  caffe::NetParameter net;
  ASSERT_TRUE(Parse(input, &net));
  EXPECT_EQ(net.name(), "a");
  EXPECT_TRUE(net.force_backward());
}

TEST(WireParse, TotalBytesLimit) {
  const std::string input = FromHex("0A 03 61 62 63 28 01");
  caffe::NetParameter net;
  EXPECT_TRUE(caffe::ParseWireMessage(input.data(), input.size(), &net, input.size()));
  EXPECT_TRUE(net.force_backward());
  EXPECT_FALSE(caffe::ParseWireMessage(input.data(), input.size(), &net, input.size() - 1));
  EXPECT_FALSE(net.has_name());
  EXPECT_FALSE(caffe::ParseWireMessagePartial(input.data(), input.size(), &net, 0));
  EXPECT_EQ(caffe::kWireTotalBytesLimit, size_t{1} << 30);
}

TEST(WireParse, RejectsNullArguments) {
  caffe::NetParameter net;
  EXPECT_FALSE(caffe::ParseWireMessage(nullptr, 3, &net));
  EXPECT_FALSE(caffe::ParseWireMessage("\x28\x01", 2, nullptr));
  EXPECT_TRUE(caffe::ParseWireMessage(nullptr, 0, &net));
}

TEST(WireParse, CheckedParseClearsFirst) {
  caffe::NetParameter net;
  net.set_name("old");
  net.add_input("in");
  ASSERT_TRUE(Parse(FromHex("28 01"), &net));
  EXPECT_FALSE(net.has_name());
  EXPECT_EQ(net.input_size(), 0);
  EXPECT_TRUE(net.force_backward());
}

TEST(WireParse, SchemaInitialisationCanRunAgain) {
  caffe::InitSchema();
  caffe::InitSchema();
  EXPECT_EQ(caffe::LayerParameter::default_instance().top_data_type(), "None");
}

}  // namespace
