#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bit_stream.h"
#include "caffe/proto/caffe.pb.h"
#include "imgproc/cv_common_exception.h"
#include "largest_allocation.h"
#include "weight_formats.h"

namespace {

using protector::BitReader;
using protector::BitWriter;

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

void PutInt(std::string& s, int32_t v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void PutHalf(std::string& s, uint16_t h) {
  s.push_back(static_cast<char>(h & 0xFF));
  s.push_back(static_cast<char>(h >> 8));
}

caffe::NetParameter TwoLayers(const char* second_type) {
  caffe::NetParameter net;
  auto* conv = net.add_layer();
  conv->set_name("conv");
  conv->set_type("Convolution");
  auto* bn = net.add_layer();
  bn->set_name("bn");
  bn->set_type(second_type);
  return net;
}

// Convolution blobs (2, 1, 1, 1) and (2) as halves, then one (1) blob of
// the second layer: 40 + 16 bytes.
std::string CompactPayload(bool second_as_float) {
  std::string s;
  PutInt(s, 2);
  PutInt(s, 4);
  for (int d : {2, 1, 1, 1}) PutInt(s, d);
  PutHalf(s, 0x3C00);
  PutHalf(s, 0xC000);
  PutInt(s, 1);
  PutInt(s, 2);
  PutHalf(s, 0x3800);
  PutHalf(s, 0x0001);
  PutInt(s, 1);
  PutInt(s, 1);
  PutInt(s, 1);
  if (second_as_float) {
    PutInt(s, static_cast<int32_t>(Bits(0.1f)));
  } else {
    PutHalf(s, 0x3555);
  }
  return s;
}

bool Decode(caffe::NetParameter& net, const std::string& payload) {
  // An exact-size heap copy, so a read past the payload shows under ASan.
  std::vector<unsigned char> bytes(payload.begin(), payload.end());
  return protector::DecodeCompactWeights(net, bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

TEST(CompactWeights, TwoLayerPayloadAndBnSubstring) {
  const std::string payload = CompactPayload(true);
  ASSERT_EQ(payload.size(), 56u);
  caffe::NetParameter net = TwoLayers("ZXYBN");
  ASSERT_TRUE(Decode(net, payload));
  const caffe::LayerParameter& conv = net.layer(0);
  ASSERT_EQ(conv.blobs_size(), 2);
  EXPECT_EQ(conv.blobs(0).shape().dim_size(), 4);
  EXPECT_EQ(conv.blobs(0).shape().dim(0), 2);
  EXPECT_EQ(conv.blobs(0).data(0), 1.0f);
  EXPECT_EQ(conv.blobs(0).data(1), -2.0f);
  EXPECT_EQ(conv.blobs(1).data(0), 0.5f);
  EXPECT_EQ(conv.blobs(1).data(1), std::ldexp(1.0f, -24));
  ASSERT_EQ(net.layer(1).blobs_size(), 1);
  EXPECT_EQ(net.layer(1).blobs(0).data(0), 0.1f);

  // "BatchNorm" holds no "BN": its element is a half, and the payload is
  // two bytes shorter.
  caffe::NetParameter halves = TwoLayers("BatchNorm");
  ASSERT_TRUE(Decode(halves, CompactPayload(false)));
  EXPECT_EQ(halves.layer(1).blobs(0).data(0), protector::HalfToFloat(0x3555));

  // Decoding again replaces the blobs; bytes after the last layer are ignored.
  ASSERT_TRUE(Decode(net, payload + "trailing"));
  EXPECT_EQ(net.layer(0).blobs_size(), 2);
}

TEST(CompactWeights, EveryShortPayloadFailsWithoutReadingPast) {
  const std::string payload = CompactPayload(true);
  for (size_t n = 0; n < payload.size(); ++n) {
    caffe::NetParameter net = TwoLayers("ZXYBN");
    EXPECT_FALSE(Decode(net, payload.substr(0, n))) << n;
  }
  // No bytes at all, whatever length comes with them.
  caffe::NetParameter net = TwoLayers("ZXYBN");
  EXPECT_FALSE(protector::DecodeCompactWeights(net, nullptr, payload.size()));
}

TEST(CompactWeights, NegativeAndHugeCountsStopBeforeAllocating) {
  struct Case {
    const char* what;
    std::vector<int32_t> ints;
  };
  const Case cases[] = {
      {"negative blob count", {-1}},
      {"negative blob count, then an empty layer", {-1, 0}},
      {"negative rank", {1, -4}},
      {"negative dimension", {1, 2, -3, -5}},
      {"rank beyond the payload", {1, 0x7FFFFFFF}},
      {"elements beyond the payload", {1, 4, 65535, 65535, 65535, 65535}},
      {"elements overflowing 32 bits", {1, 2, 65536, 65536}},
      // The second layer's empty blob list after them would read.
      {"elements wrapping 64 bits to 0", {1, 4, 65536, 65536, 65536, 65536, 0}},
      {"negative dimension before a zero", {1, 2, -3, 0, 0}},
  };
  for (const Case& c : cases) {
    std::string s;
    for (int32_t v : c.ints) PutInt(s, v);
    caffe::NetParameter net = TwoLayers("Convolution");
    EXPECT_FALSE(Decode(net, s)) << c.what;
  }
  // Shapes that read, as halves and as floats: a zero dimension gives an
  // empty blob wherever it stands and however large the product before it,
  // the payload may end at the last dimension, and a dimension past one byte
  // counts all four.
  const struct {
    std::vector<int32_t> ints;
    int elements;
  } reads[] = {{{1, 2, 0, 7, 0}, 0},           {{1, 2, 7, 0}, 0},
               {{1, 3, 65536, 65536, 0}, 0},   {{1, 3, 65535, 65537, 0}, 0},
               {{1, 3, 0x7FFFFFFF, 0x7FFFFFFF, 0}, 0}, {{1, 1, 300}, 300},
               {{1, 0, 0}, 0}};  // a rank-0 blob holds no element, whatever follows
  for (const char* type : {"Convolution", "BN"}) {
    for (const auto& r : reads) {
      std::string s;
      for (int32_t v : r.ints) PutInt(s, v);
      s.append(static_cast<size_t>(r.elements) * (std::strcmp(type, "BN") == 0 ? 4 : 2), '\0');
      caffe::NetParameter net;
      net.add_layer()->set_type(type);
      ASSERT_TRUE(Decode(net, s)) << type << " " << r.ints[2];
      EXPECT_EQ(net.layer(0).blobs(0).data_size(), r.elements);
    }
  }
}

TEST(CompactWeights, HalfConversion) {
  const struct {
    uint16_t half;
    uint32_t bits;
  } cases[] = {{0x3C00, 0x3F800000}, {0x8000, 0x80000000}, {0x0001, 0x33800000},
               {0x7C00, 0x7F800000}, {0xFC00, 0xFF800000}, {0xFE00, 0x7FFFFFFF},
               {0x7C01, 0x7FFFFFFF}, {0x7BFF, Bits(65504.0f)}, {0x03FF, Bits(std::ldexp(1023.0f, -24))},
               {0xFFFF, 0x7FFFFFFF}, {0x7D55, 0x7FFFFFFF}, {0xFBFF, 0xC77FE000}};
  for (const auto& c : cases) EXPECT_EQ(Bits(protector::HalfToFloat(c.half)), c.bits) << c.half;

  // The compact decoder gives the same bits: every NaN, whatever its sign
  // and payload, becomes the one pattern 0x7FFFFFFF there too.
  std::string payload;
  PutInt(payload, 1);  // one blob of rank 1
  PutInt(payload, 1);
  PutInt(payload, static_cast<int32_t>(std::size(cases)));
  for (const auto& c : cases) PutHalf(payload, c.half);
  caffe::NetParameter net;
  net.add_layer()->set_type("Convolution");
  ASSERT_TRUE(Decode(net, payload));
  const caffe::BlobProto& blob = net.layer(0).blobs(0);
  ASSERT_EQ(blob.data_size(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Bits(blob.data(static_cast<int>(i))), cases[i].bits) << "decoded " << cases[i].half;
}

TEST(BitStream, FieldsCrossWordsLowBitsFirst) {
  BitWriter w;
  w.Write(1, 1);
  w.Write(0xABCDEF12u, 32);  // straddles words 0 and 1
  w.Write(0, 0);
  w.Write(5, 3);
  ASSERT_EQ(w.words().size(), 2u);
  EXPECT_EQ(w.words()[0], (0xABCDEF12u << 1) | 1u);
  EXPECT_EQ(w.words()[1], (0xABCDEF12u >> 31) | (5u << 1));
  BitReader r(w.words().data(), w.words().size());
  EXPECT_EQ(r.Read(1), 1u);
  EXPECT_EQ(r.Read(32), 0xABCDEF12u);
  EXPECT_EQ(r.Read(3), 5u);
  EXPECT_EQ(r.BitsLeft(), 64u - 36u);
  r.Read(28);
  EXPECT_THROW(r.Read(1), CV_Common_DEV_Exception);
  EXPECT_EQ(protector::BitMask(0, 32), 0xFFFFFFFFu);
  EXPECT_EQ(protector::BitMask(28, 4), 0xF0000000u);
}

// A compressed blob as its data words with the given raw stream.
std::vector<uint32_t> Pack(const std::vector<uint32_t>& raw) {
  std::vector<unsigned char> out(compressBound(raw.size() * 4) + 8);
  uLongf length = out.size();
  EXPECT_EQ(compress2(out.data(), &length, reinterpret_cast<const Bytef*>(raw.data()),
                      raw.size() * 4, 9),
            Z_OK);
  std::vector<uint32_t> words(2 + (length + 3) / 4, 0);
  words[0] = static_cast<uint32_t>(raw.size() * 4);
  words[1] = static_cast<uint32_t>(length);
  std::memcpy(words.data() + 2, out.data(), length);
  return words;
}

int ExpandCode(const std::vector<uint32_t>& words, uint64_t elements, std::string* what = nullptr) {
  try {
    protector::ExpandBlob(words, elements);
  } catch (const CV_Common_DEV_Exception& e) {
    if (what != nullptr) *what = e.what();
    return e.code();
  }
  return 0;
}

std::vector<uint32_t> Truncated(std::vector<uint32_t> words) {
  words.pop_back();
  return words;
}

// Plain float list of F = 23, 8-bit exponents over [1, 254] for the values.
std::vector<uint32_t> PlainStream(const std::vector<float>& values) {
  BitWriter w;
  w.Write(0, 1);
  w.Write(0, 1);
  w.Write(static_cast<uint32_t>(values.size()), 32);
  w.Write(0, 1);
  w.Write(7, 3);
  w.Write(22, 5);
  w.Write(1, 8);
  for (float v : values) {
    const uint32_t b = Bits(v);
    w.Write(b >> 31, 1);
    w.Write((b >> 23) & 0xFF, 8);
    w.Write(b & 0x7FFFFF, 23);
  }
  return w.words();
}

// Mode 1, exponent code 0: the fraction field m (23 bits) stands for
// m * 2^(offset - 150). With its top bit s places below bit 23 the value is
// a normal float while s < offset and a subnormal from s = offset on; both
// sides of that edge, signs included, against ldexp.
TEST(CompressedBlob, ModeOneZeroCodesAroundTheSubnormalEdge) {
  for (const uint32_t offset : {1u, 2u, 9u, 22u}) {
    std::vector<uint32_t> fields;
    for (uint32_t s = offset > 1 ? offset - 1 : 1; s <= std::min(offset + 1, 23u); ++s)
      fields.push_back((1u << (23 - s)) | 1u);
    BitWriter w;
    w.Write(0, 1);
    w.Write(0, 1);
    w.Write(static_cast<uint32_t>(2 * fields.size()), 32);
    w.Write(1, 1);   // mode 1
    w.Write(1, 3);   // 2-bit exponent codes
    w.Write(22, 5);  // 23-bit fractions
    w.Write(offset, 8);
    std::vector<float> want;
    for (const uint32_t sign : {0u, 1u})
      for (const uint32_t m : fields) {
        w.Write(sign, 1);
        w.Write(0, 2);
        w.Write(m, 23);
        const double v = std::ldexp(static_cast<double>(m), static_cast<int>(offset) - 150);
        want.push_back(static_cast<float>(sign ? -v : v));
      }
    const std::vector<float> got = protector::ExpandBlob(Pack(w.words()), want.size());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(Bits(got[i]), Bits(want[i])) << "offset " << offset << " value " << i;
  }
}

TEST(CompressedBlob, HeaderFailuresCarryTheirCodes) {
  const std::vector<uint32_t> good = Pack(PlainStream({1.0f, 2.0f, 3.0f}));
  ASSERT_EQ(ExpandCode(good, 3 + 1), static_cast<int>(0x89200005u));  // wrong E: counts differ
  EXPECT_EQ(protector::ExpandBlob(good, 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));

  std::vector<uint32_t> extra_word = good;
  extra_word.push_back(0);
  std::vector<uint32_t> odd_raw = good;
  odd_raw[0] += 2;
  std::vector<uint32_t> broken_zlib = good;
  broken_zlib[2] ^= 0xFFFFFFFFu;
  std::vector<uint32_t> raw_too_long = good;
  raw_too_long[0] += 4;
  std::vector<uint32_t> raw_too_short = good;
  raw_too_short[0] -= 4;
  const struct {
    std::vector<uint32_t> words;
    uint32_t code;
  } cases[] = {
      {{7}, 0x89200000},          {extra_word, 0x89200001},   {odd_raw, 0x89200002},
      {{0, 0}, 0x89200003},  // a header alone: an empty zlib stream
      {broken_zlib, 0x89200003},  {raw_too_short, 0x89200003}, {raw_too_long, 0x89200004},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    std::string what = "unset";
    EXPECT_EQ(static_cast<uint32_t>(ExpandCode(c.words, 3, &what)), c.code);
    EXPECT_EQ(what, "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.substr(0, 1) + err.substr(err.size() - 2), "()\n") << err;
  }
}

TEST(CompressedBlob, CorruptStreamsStopCleanly) {
  auto stream = [](std::initializer_list<std::pair<uint32_t, unsigned>> fields) {
    BitWriter w;
    for (const auto& f : fields) w.Write(f.first, f.second);
    return w.words();
  };
  const uint32_t one = Bits(1.0f);
  const struct {
    const char* what;
    std::vector<uint32_t> raw;
    uint64_t elements;
    const char* text;
  } cases[] = {
      {"stream ends in the value list", Truncated(PlainStream({1.0f, 2.0f, 3.0f, 4.0f})), 4,
       "(cursor_data) < (data.size())"},
      {"gap count beyond the stream", stream({{1, 1}, {4, 32}, {31, 5}}), 4,
       "(cursor_data) < (data.size())"},
      // 38 bits of header leave 26 of the two words: 27 one-bit gaps are one too many.
      {"gap values one bit past the stream", stream({{1, 1}, {27, 32}, {1, 5}}), 27,
       "(cursor_data) < (data.size())"},
      // Zero-width values fit any count: the count alone must be refused.
      {"zero-width gap list longer than E", stream({{1, 1}, {1u << 20, 32}, {0, 5}}), 4,
       "(count) <= (element_num)"},
      {"zero-width index list longer than E", stream({{0, 1}, {1, 1}, {1u << 20, 32}, {0, 5}}), 4,
       "(count) <= (element_num)"},
      {"zero-width gap list of E + 1", stream({{1, 1}, {5, 32}, {0, 5}}), 4, "(count) <= (element_num)"},
      {"fraction above 23", stream({{0, 1}, {0, 1}, {1, 32}, {0, 1}, {7, 3}, {23, 5}, {1, 8}, {0, 25}}),
       1, "(fraction_length) <= (23)"},
      {"empty index list", stream({{0, 1}, {1, 1}, {0, 32}}), 1, "(codebook_element.size()) > (0)"},
      {"empty value list", stream({{0, 1}, {0, 1}, {0, 32}}), 1, "(codebook.size()) > (0)"},
      {"index outside the codebook",
       stream({{0, 1}, {1, 1}, {1, 32}, {2, 5}, {3, 2}, {1, 32}, {0, 1}, {7, 3}, {22, 5}, {1, 8},
               {one, 32}}),
       1, "(index) < (codebook.size())"},
      {"index at the codebook's size",
       stream({{0, 1}, {1, 1}, {1, 32}, {1, 5}, {1, 1}, {1, 32}, {0, 1}, {7, 3}, {22, 5}, {1, 8}, {one, 32}}), 1,
       "(index) < (codebook.size())"},
      {"gap list with an index at the codebook's size",
       stream({{1, 1}, {1, 32}, {1, 5}, {0, 1}, {1, 1}, {1, 32}, {1, 5}, {1, 1}, {1, 32}, {0, 1}, {7, 3}, {22, 5},
               {1, 8}, {one, 32}}),
       1, "(index) < (codebook.size())"},
      {"position at E",
       stream({{1, 1}, {1, 32}, {3, 5}, {4, 3}, {0, 1}, {1, 32}, {0, 1}, {7, 3}, {22, 5}, {1, 8},
               {one, 32}}),
       4, "(position) < (element_num)"},
      {"gap and value counts differ",
       stream({{1, 1}, {2, 32}, {1, 5}, {0, 2}, {0, 1}, {1, 32}, {0, 1}, {7, 3}, {22, 5}, {1, 8},
               {one, 32}}),
       4, "(diff.size()) == (codebook.size())"},
      {"value count is not E", PlainStream({1.0f}), 2, "(element_num) == (codebook.size())"},
      {"exponent above 254",
       stream({{0, 1}, {0, 1}, {1, 32}, {0, 1}, {1, 3}, {0, 5}, {254, 8}, {0, 1}, {2, 2}, {0, 1}}),
       1, "(exponent) <= (254)"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    std::string what;
    EXPECT_EQ(ExpandCode(Pack(c.raw), c.elements, &what), static_cast<int>(0x89200005u)) << c.what;
    EXPECT_EQ(what, c.text) << c.what;
    testing::internal::GetCapturedStderr();
  }
  // One exponent code below the refused case the exponent is 254, the
  // largest finite one.
  EXPECT_EQ(protector::ExpandBlob(
                Pack(stream({{0, 1}, {0, 1}, {1, 32}, {0, 1}, {1, 3}, {0, 5}, {254, 8}, {0, 1}, {1, 2}, {0, 1}})), 1),
            std::vector<float>{std::ldexp(1.0f, 127)});
  // A raw length beyond what E elements can need, and E beyond 2^28, are
  // refused before anything is expanded.
  std::vector<uint32_t> huge = Pack(std::vector<uint32_t>(64, 0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExpandCode(huge, 1), static_cast<int>(0x89200005u));
  // One element may have a raw stream of up to 12 + 64 bytes, not more.
  std::vector<uint32_t> longest = PlainStream({1.0f});
  longest.resize(19, 0);
  EXPECT_EQ(protector::ExpandBlob(Pack(longest), 1), std::vector<float>{1.0f});
  longest.push_back(0);
  EXPECT_EQ(ExpandCode(Pack(longest), 1), static_cast<int>(0x89200005u));
  EXPECT_EQ(ExpandCode({1, 2, 3}, (uint64_t{1} << 28) + 1), static_cast<int>(0x89200005u));
  // The stream decoder refuses such an E by itself, before its lists.
  std::string what;
  try {
    protector::DecodeBlobStream(PlainStream({1.0f}), (uint64_t{1} << 28) + 1);
  } catch (const CV_Common_DEV_Exception& e) {
    what = e.what();
  }
  EXPECT_EQ(what, "(element_num) <= (1 << 28)");
  testing::internal::GetCapturedStderr();
}

// Streams of a few words whose counts claim 2^28 entries of zero width: the
// lists are checked against each other and against the bits left before
// anything of their size is allocated, and a raw length no zlib stream of
// the blob's size can expand to is refused before its buffer.
TEST(CompressedBlob, CountsAreCheckedBeforeTheyAllocate) {
  auto stream = [](std::initializer_list<std::pair<uint32_t, unsigned>> fields) {
    BitWriter w;
    for (const auto& f : fields) w.Write(f.first, f.second);
    return w.words();
  };
  const uint64_t kE = uint64_t{1} << 28;
  const uint32_t kMany = 1u << 28;
  const uint32_t one = Bits(1.0f);
  std::vector<uint32_t> long_raw = Pack(PlainStream({1.0f}));
  long_raw[0] = 0x40000000u;  // 1 GiB from a dozen bytes
  const struct {
    const char* what;
    std::vector<uint32_t> words;
    const char* text;
  } cases[] = {
      {"gap list of 2^28 and one value",
       Pack(stream({{1, 1}, {kMany, 32}, {0, 5}, {0, 1}, {1, 32}, {0, 1}, {7, 3}, {22, 5}, {1, 8}, {one, 32}})),
       "(diff.size()) == (codebook.size())"},
      {"gap and index lists of 2^28, no values",
       Pack(stream({{1, 1}, {kMany, 32}, {0, 5}, {1, 1}, {kMany, 32}, {0, 5}})), "(cursor_data) < (data.size())"},
      {"gap lists of different counts",
       Pack(stream({{1, 1}, {kMany, 32}, {0, 5}, {1, 1}, {kMany - 1, 32}, {0, 5}, {1, 32}, {0, 1}, {7, 3}, {22, 5},
                    {1, 8}, {one, 32}})),
       "(diff.size()) == (codebook_element.size())"},
      {"index list one short of E",
       Pack(stream({{0, 1}, {1, 1}, {kMany - 1, 32}, {0, 5}, {1, 32}, {0, 1}, {7, 3}, {22, 5}, {1, 8}, {one, 32}})),
       "(data.size()) == (codebook_element.size())"},
      {"raw length beyond what the compressed bytes hold", long_raw, "(raw_length_32b) <= (compressed_length_32b*1032)"},
      // 2^17 words leave 4194253 bits after the header: as many 3-bit values
      // (sign, 1-bit exponent, 1-bit fraction) as 2-bit ones would fit in them.
      {"value list of 2-bit fits and 3-bit entries",
       [&] {
         std::vector<uint32_t> raw = stream({{0, 1}, {0, 1}, {4194253u / 2, 32}, {0, 1}, {0, 3}, {0, 5}, {1, 8}});
         raw.resize(size_t{1} << 17, 0);
         return Pack(raw);
       }(),
       "(cursor_data) < (data.size())"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    std::string what;
    int code = 0;
    size_t largest = 0;
    {
      dz_test::LargestAllocation watch;
      code = ExpandCode(c.words, kE, &what);
      largest = watch.bytes();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, static_cast<int>(0x89200005u)) << c.what;
    EXPECT_EQ(what, c.text) << c.what;
    EXPECT_LT(largest, size_t{1} << 20) << c.what;
  }
  // A blob of one value in E places needs E floats, and only those.
  const std::vector<uint32_t> constant =
      Pack(stream({{0, 1}, {1, 1}, {4096, 32}, {0, 5}, {1, 32}, {0, 1}, {7, 3}, {22, 5}, {1, 8}, {0, 1}, {127, 8}, {0, 23}}));
  std::vector<float> ones;
  size_t largest = 0;
  {
    dz_test::LargestAllocation watch;
    ones = protector::ExpandBlob(constant, 4096);
    largest = watch.bytes();
  }
  EXPECT_EQ(ones, std::vector<float>(4096, 1.0f));
  EXPECT_EQ(largest, 4096 * sizeof(float));
}

TEST(CompressedBlob, GapListAssemblyAndEmptyGapList) {
  // Gaps 1 and 2 before the values 5 and 7, over 6 elements.
  BitWriter w;
  w.Write(1, 1);
  w.Write(2, 32);
  w.Write(2, 5);
  w.Write(1, 2);
  w.Write(2, 2);
  w.Write(0, 1);
  w.Write(2, 32);
  w.Write(0, 1);
  w.Write(7, 3);
  w.Write(22, 5);
  w.Write(1, 8);
  for (float v : {5.0f, 7.0f}) {
    w.Write(0, 1);
    w.Write((Bits(v) >> 23) & 0xFF, 8);
    w.Write(Bits(v) & 0x7FFFFF, 23);
  }
  EXPECT_EQ(protector::ExpandBlob(Pack(w.words()), 6),
            (std::vector<float>{0, 5.0f, 0, 0, 7.0f, 0}));
  BitWriter empty;
  empty.Write(1, 1);
  empty.Write(0, 32);
  EXPECT_EQ(protector::ExpandBlob(Pack(empty.words()), 50), std::vector<float>(50, 0.0f));
}

caffe::NetParameter OneBlob(const std::vector<float>& values) {
  caffe::NetParameter net;
  auto* layer = net.add_layer();
  layer->set_name("ip");
  auto* blob = layer->add_blobs();
  blob->mutable_shape()->add_dim(static_cast<int64_t>(values.size()));
  protector::SetBlobData(values, blob);
  return net;
}

// The variant a compressed blob was written with: 1 gaps, 2 codebook.
int VariantOf(const caffe::BlobProto& blob) {
  std::vector<uint32_t> words(blob.data_size());
  std::memcpy(words.data(), blob.data().data(), words.size() * 4);
  std::vector<uint32_t> raw(words[0] / 4);
  uLongf length = words[0];
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &length,
                       reinterpret_cast<const Bytef*>(words.data() + 2), words[1]),
            Z_OK);
  BitReader r(raw.data(), raw.size());
  int variant = 0;
  if (r.Read(1) == 1) {
    variant |= 1;
    const uint32_t count = r.Read(32);
    const unsigned width = count > 0 ? r.Read(5) : 0;
    for (uint32_t i = 0; i < count; ++i) r.Read(width);
  }
  if (r.Read(1) == 1) variant |= 2;
  return variant;
}

std::vector<float> CompressAndExpand(std::vector<float> values, int fraction, int exponent,
                                     int* variant = nullptr, std::string* report = nullptr) {
  caffe::NetParameter net = OneBlob(values);
  std::ostringstream out;
  protector::CompressNetBlobs(net, fraction, exponent, out);
  if (report != nullptr) *report = out.str();
  if (variant != nullptr)
    *variant = net.layer(0).blobs(0).data_size() == static_cast<int>(values.size())
                   ? -1
                   : VariantOf(net.layer(0).blobs(0));
  protector::ExpandCompressedBlobs(net);
  return protector::BlobData(net.layer(0).blobs(0));
}

TEST(Compressor, EachVariantWinsOnTheDataItSuits) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const int n = 4096;
  std::vector<float> dense(n), sparse(n, 0.0f), few(n), sparse_few(n, 0.0f);
  for (int i = 0; i < n; ++i) {
    dense[i] = u(rng);
    few[i] = static_cast<float>(rng() % 5) * 0.25f + 0.25f;
    if (rng() % 64 == 0) sparse[i] = u(rng);
    if (i % 8 == 5) sparse_few[i] = static_cast<float>(rng() % 3 + 1) * 0.5f;
  }
  const struct {
    const char* what;
    const std::vector<float>& values;
    int variant;
  } cases[] = {{"dense distinct", dense, 0},
               {"sparse distinct", sparse, 1},
               {"dense codebook", few, 2},
               {"sparse codebook", sparse_few, 3}};
  for (const auto& c : cases) {
    int variant = -2;
    // F = 10 makes dense values compressible at all.
    const std::vector<float> back = CompressAndExpand(c.values, 10, 8, &variant);
    EXPECT_EQ(variant, c.variant) << c.what;
    ASSERT_EQ(back.size(), c.values.size());
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(back[i], c.values[i], std::fabs(c.values[i]) * 1e-3f) << c.what << " " << i;
  }
}

TEST(Compressor, FullPrecisionReproducesFiniteValues) {
  // Repeated, so that zlib makes the blob smaller than its floats.
  std::mt19937 rng(3);
  std::vector<float> values;
  for (int i = 0; i < 300; ++i) {
    // Biased exponents 1 to 254, zeros, subnormals, both signs.
    const uint32_t e = rng() % 255;
    const uint32_t bits = (rng() & 0x807FFFFFu) | (e << 23);
    values.push_back(FromBits(bits));
  }
  values.push_back(0.0f);
  values.push_back(-0.0f);
  values.push_back(std::numeric_limits<float>::infinity());
  values.push_back(std::numeric_limits<float>::quiet_NaN());
  for (int copy = 0; copy < 4; ++copy) values.insert(values.end(), values.begin(), values.begin() + 304);
  const std::vector<float> back = CompressAndExpand(values, 23, 8);
  ASSERT_EQ(back.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] != values[i]) continue;
    // -0.0 may come back as +0.0 through the gap list; every other value exactly.
    if (values[i] == 0.0f) {
      EXPECT_EQ(back[i], 0.0f);
    } else {
      EXPECT_EQ(Bits(back[i]), Bits(values[i])) << i;
    }
  }
  EXPECT_EQ(Bits(back[303]), 0x7F800001u);  // a NaN's mantissa becomes 1
}

TEST(Compressor, FractionRoundingAtTheHalf) {
  // F = 10 drops 13 bits: exactly half (0x1000) rounds down, above it up;
  // a carry out of the fraction moves to the next exponent.
  const uint32_t base = 0x3F800000u | (5u << 13);
  const std::vector<float> values = {FromBits(base | 0x1000), FromBits(base | 0x1001),
                                     FromBits(0x3FFFF001u), 0.5f};
  std::vector<float> padded;
  for (int i = 0; i < 256; ++i) padded.insert(padded.end(), values.begin(), values.end());
  const std::vector<float> back = CompressAndExpand(padded, 10, 8);
  EXPECT_EQ(Bits(back[0]), base);
  EXPECT_EQ(Bits(back[1]), base + (1u << 13));
  EXPECT_EQ(back[2], 2.0f);
  EXPECT_EQ(back[3], 0.5f);
}

TEST(Compressor, NarrowExponentWindowKeepsTheMiddleOfTheRange) {
  // X = 3 covers six exponents around the centre of [2^-20, 2^20], 2^-3 to
  // 2^2: values below the window lose their low fraction bits, values above
  // become infinite.
  std::vector<float> values;
  for (int i = 0; i < 512; ++i)
    values.push_back(std::ldexp(1.0f + std::ldexp(1.0f, -23), (i % 41) - 20));
  const std::vector<float> back = CompressAndExpand(values, 23, 3);
  ASSERT_EQ(back.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const int e = static_cast<int>(i % 41) - 20;
    if (e >= -3 && e <= 2) {
      EXPECT_EQ(back[i], values[i]) << e;
    }
    if (e > 2) {
      EXPECT_TRUE(std::isinf(back[i])) << e;
    }
    if (e < -3) {
      EXPECT_EQ(back[i], std::ldexp(1.0f, e)) << e;
    }
  }
}

TEST(Compressor, ReportAndSkippedBlobs) {
  caffe::NetParameter net;
  auto* layer = net.add_layer();
  layer->set_name("L");
  layer->add_blobs();  // no shape
  auto* wrong = layer->add_blobs();
  wrong->mutable_shape()->add_dim(1);
  protector::SetBlobData({1.0f, 2.0f}, wrong);
  auto* compressed = layer->add_blobs();
  compressed->mutable_shape()->add_dim(9);
  protector::SetBlobData({1.0f}, compressed);
  auto* random = layer->add_blobs();
  random->mutable_shape()->add_dim(4);
  protector::SetBlobData({0.1f, -3.7f, 1e30f, 2.5e-7f}, random);
  auto* zeros = layer->add_blobs();
  zeros->mutable_shape()->add_dim(1000);
  protector::SetBlobData(std::vector<float>(1000, 0.0f), zeros);

  std::ostringstream out;
  protector::CompressNetBlobs(net, 23, 8, out);
  const std::string zero_size = std::to_string(net.layer(0).blobs(4).data_size() * 4);
  const std::string expected =
      "[ERROR]Layer: L, Blob: 0, seems a blob with no data, Skipped\n"
      "[ERROR]Layer: L, Blob: 1, seems a blob with wrong data, Skipped\n"
      "[ERROR]Layer: L, Blob: 2, seems a compressed blob, Skipped\n"
      "[ERROR]Layer: L, Blob: 3, Skipped.\n"
      "[ERROR]Layer: L, Blob: 4, raw size: 4000byte, compressed size: " + zero_size + "byte";
  EXPECT_EQ(out.str().substr(0, expected.size()), expected);
  EXPECT_NE(out.str().find("[ERROR]Total: raw size: 4016byte, compressed size: "), std::string::npos);
  EXPECT_EQ(net.layer(0).blobs(3).data_size(), 4);
  EXPECT_EQ(net.layer(0).blobs(2).data_size(), 1);
  // Blobs 1 and 2 read as compressed blobs with broken headers.
  net.mutable_layer(0)->mutable_blobs(1)->clear_data();
  net.mutable_layer(0)->mutable_blobs(2)->clear_data();
  protector::ExpandCompressedBlobs(net);
  EXPECT_EQ(protector::BlobData(net.layer(0).blobs(4)), std::vector<float>(1000, 0.0f));
}

TEST(CompressedBlob, PlainBlobLookingLikeAHeaderIsLeftAlone) {
  caffe::NetParameter net = OneBlob({FromBits(0), FromBits(12), FromBits(7)});
  protector::ExpandCompressedBlobs(net);
  EXPECT_EQ(Bits(net.layer(0).blobs(0).data(1)), 12u);
  // A shape with a zero dimension holds no elements to expand into: its data
  // stays. One whose product passes 64 bits is too large to expand.
  for (const auto& dims : {std::vector<int64_t>{0, 3}, std::vector<int64_t>{int64_t{1} << 32, int64_t{1} << 32}}) {
    caffe::NetParameter shaped = OneBlob({FromBits(0), FromBits(12), FromBits(7)});
    caffe::BlobShape* shape = shaped.mutable_layer(0)->mutable_blobs(0)->mutable_shape();
    shape->clear_dim();
    for (int64_t d : dims) shape->add_dim(d);
    if (dims[0] == 0) {
      protector::ExpandCompressedBlobs(shaped);
      EXPECT_EQ(shaped.layer(0).blobs(0).data_size(), 3);
    } else {
      testing::internal::CaptureStderr();
      EXPECT_THROW(protector::ExpandCompressedBlobs(shaped), CV_Common_DEV_Exception);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "(element_num) <= (1 << 28)\n");
    }
  }
  // E words are the E floats themselves, whatever the first two hold.
  const std::vector<float> plain = protector::ExpandBlob({0, 12, 7}, 3);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(Bits(plain[1]), 12u);
  EXPECT_EQ(Bits(plain[2]), 7u);
}

}  // namespace
