// Expansion of compressed weight blobs: zlib stream -> bit stream -> floats.
#include <zlib.h>

#include <cstring>
#include <limits>

#include "bit_stream.h"
#include "caffe/proto/caffe.pb.h"
#include "weight_formats.h"

namespace protector {

namespace {

constexpr int kHeaderCode = static_cast<int>(0x89200000u);

void Require(bool ok, const char* condition) {
  if (!ok) ThrowBlobFailure(condition, kCorruptBlobCode);
}

// A list of integers left in the stream: read in order when the blob is
// assembled, so that no count read from the stream sizes an allocation.
struct IntegerList {
  uint32_t count = 0;
  unsigned width = 0;
  BitReader values{nullptr, 0};  // positioned at the first value
  uint32_t Next() { return values.Read(width); }
};

// Count, width and values; the values must fit in the bits left.
IntegerList ReadIntegerList(BitReader& in, uint64_t element_num) {
  IntegerList list;
  list.count = in.Read(32);
  if (list.count == 0) return list;
  Require(list.count <= element_num, "(count) <= (element_num)");
  list.width = in.Read(5);
  list.values = in;
  in.Skip(uint64_t{list.count} * list.width);
  return list;
}

// The value list, decoded: its entries are looked up by index. Every entry
// takes at least three bits, so the bits left bound its count before the
// allocation.
std::vector<float> ReadFloatList(BitReader& in) {
  const uint32_t count = in.Read(32);
  if (count == 0) return {};
  const uint32_t mode = in.Read(1);
  const unsigned exponent_width = in.Read(3) + 1;
  const unsigned fraction_width = in.Read(5) + 1;
  Require(fraction_width <= 23, "(fraction_length) <= (23)");
  const uint32_t offset = in.Read(8);
  Require(uint64_t{count} * (1 + exponent_width + fraction_width) <= in.BitsLeft(),
          "(cursor_data) < (data.size())");
  const uint32_t top_code = (1u << exponent_width) - 1;
  std::vector<float> values(count);
  for (float& value : values) {
    const uint32_t sign = in.Read(1);
    const uint32_t code = in.Read(exponent_width);
    const uint32_t mantissa = in.Read(fraction_width) << (23 - fraction_width);
    uint32_t exponent = 0;
    uint32_t bits_mantissa = mantissa;
    if (code == top_code) {
      exponent = 255;
    } else if (code > 0) {
      exponent = offset - 1 + code;
      Require(exponent <= 254, "(exponent) <= (254)");
    } else if (mode == 1 && mantissa != 0) {
      // mantissa x 2^(offset - 150), normalised when it can be.
      unsigned shift = 0;
      while (((mantissa << shift) & 0x800000u) == 0) ++shift;
      if (shift < offset) {
        exponent = offset - shift;
        bits_mantissa = (mantissa << shift) & 0x7FFFFFu;
      } else {
        bits_mantissa = offset == 0 ? mantissa >> 1 : mantissa << (offset - 1);
      }
    }
    const uint32_t bits = sign << 31 | exponent << 23 | bits_mantissa;
    std::memcpy(&value, &bits, sizeof(value));
  }
  return values;
}

std::vector<uint32_t> InflateHeader(const std::vector<uint32_t>& data, uint64_t element_count) {
  if (!(data.size() >= 2)) ThrowBlobFailure("(data.size()) >= (2)", kHeaderCode);
  const uint32_t raw_length_32b = data[0];
  const uint32_t compressed_length_32b = data[1];
  const uint64_t expected_words = 2 + uint64_t{compressed_length_32b} / 4 +
                                  (compressed_length_32b % 4 == 0 ? 0 : 1);
  if (data.size() != expected_words)
    ThrowBlobFailure(
        "(data.size()) == "
        "(2+compressed_length_32b/sizeof(float)+(compressed_length_32b%sizeof(float)==0?0:1))",
        kHeaderCode + 1);
  if (raw_length_32b % 4 != 0)
    ThrowBlobFailure("(raw_length_32b%sizeof(float)) == (0)", kHeaderCode + 2);
  // Every element costs at most a gap, an index and a 32-bit value (96 bits),
  // plus the section headers: a longer stream is not a blob of this size.
  Require(uint64_t{raw_length_32b} <= element_count * 12 + 64,
          "(raw_length_32b) <= (element_num*12+64)");
  // Nor can zlib expand a byte into more than 1032: a raw length beyond
  // that is refused before its buffer is allocated.
  Require(uint64_t{raw_length_32b} <= uint64_t{compressed_length_32b} * 1032,
          "(raw_length_32b) <= (compressed_length_32b*1032)");
  std::vector<uint32_t> raw(raw_length_32b / 4 + 1, 0);
  uLongf raw_length = raw_length_32b;
  const int status = uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_length,
                                reinterpret_cast<const Bytef*>(data.data() + 2),
                                compressed_length_32b);
  if (status != Z_OK)
    ThrowBlobFailure(
        "(mz_uncompress(reinterpret_cast<unsigned char*>(decompressed_data.data()), &raw_length, "
        "reinterpret_cast<const unsigned char*>(data.data()+2), compressed_length_32b)) == "
        "(MZ_OK)",
        kHeaderCode + 3);
  if (raw_length != raw_length_32b)
    ThrowBlobFailure("(raw_length) == (raw_length_32b)", kHeaderCode + 4);
  raw.resize(raw_length_32b / 4);
  return raw;
}

}  // namespace

std::vector<float> ExpandBlob(const std::vector<uint32_t>& data, uint64_t element_num) {
  if (data.size() == element_num) {
    std::vector<float> out(data.size());
    if (!data.empty()) std::memcpy(out.data(), data.data(), data.size() * sizeof(float));
    return out;
  }
  Require(element_num <= kMaxExpandedElements, "(element_num) <= (1 << 28)");
  return DecodeBlobStream(InflateHeader(data, element_num), element_num);
}

std::vector<float> DecodeBlobStream(const std::vector<uint32_t>& raw, uint64_t element_num) {
  Require(element_num <= kMaxExpandedElements, "(element_num) <= (1 << 28)");
  BitReader in(raw.data(), raw.size());

  // The lists are checked against each other and the stream before the
  // blob's elements are allocated.
  IntegerList diff;
  const bool has_gaps = in.Read(1) == 1;
  if (has_gaps) {
    diff = ReadIntegerList(in, element_num);
    if (diff.count == 0) return std::vector<float>(element_num, 0.0f);
  }
  IntegerList codebook_element;
  const bool has_indices = in.Read(1) == 1;
  if (has_indices) {
    codebook_element = ReadIntegerList(in, element_num);
    Require(codebook_element.count > 0, "(codebook_element.size()) > (0)");
  }
  const std::vector<float> codebook = ReadFloatList(in);
  Require(codebook.size() > 0, "(codebook.size()) > (0)");
  if (has_gaps && has_indices)
    Require(diff.count == codebook_element.count, "(diff.size()) == (codebook_element.size())");
  else if (has_gaps)
    Require(diff.count == codebook.size(), "(diff.size()) == (codebook.size())");
  else if (has_indices)
    Require(element_num == codebook_element.count, "(data.size()) == (codebook_element.size())");
  else
    Require(element_num == codebook.size(), "(element_num) == (codebook.size())");

  if (!has_gaps && !has_indices) return codebook;
  std::vector<float> out(element_num, 0.0f);
  if (has_gaps) {
    uint64_t position = 0;
    for (uint32_t i = 0; i < diff.count; ++i) {
      position += diff.Next();
      Require(position < element_num, "(position) < (element_num)");
      const uint32_t index = has_indices ? codebook_element.Next() : i;
      Require(index < codebook.size(), "(index) < (codebook.size())");
      out[position] = codebook[index];
      ++position;
    }
  } else {
    for (float& value : out) {
      const uint32_t index = codebook_element.Next();
      Require(index < codebook.size(), "(index) < (codebook.size())");
      value = codebook[index];
    }
  }
  return out;
}

uint64_t BlobShapeCount(const caffe::BlobProto& blob) {
  if (!blob.has_shape() || blob.shape().dim_size() == 0) return 0;
  uint64_t count = 1;
  for (int64_t dim : blob.shape().dim()) {
    if (dim < 1) return 0;
    const uint64_t d = static_cast<uint64_t>(dim);
    if (count > std::numeric_limits<uint64_t>::max() / d) return std::numeric_limits<uint64_t>::max();
    count *= d;
  }
  return count;
}

std::vector<float> BlobData(const caffe::BlobProto& blob) {
  return std::vector<float>(blob.data().begin(), blob.data().end());
}

void SetBlobData(const std::vector<float>& values, caffe::BlobProto* blob) {
  auto* data = blob->mutable_data();
  data->Resize(static_cast<int>(values.size()), 0.0f);
  if (!values.empty()) std::memcpy(data->mutable_data(), values.data(), values.size() * sizeof(float));
}

void ExpandCompressedBlobs(caffe::NetParameter& net) {
  for (caffe::LayerParameter& layer : *net.mutable_layer()) {
    for (caffe::BlobProto& blob : *layer.mutable_blobs()) {
      const uint64_t elements = BlobShapeCount(blob);
      const uint64_t n = static_cast<uint64_t>(blob.data_size());
      if (elements == n || elements == 0 || n == 0) continue;
      std::vector<uint32_t> words(n);
      std::memcpy(words.data(), blob.data().data(), n * sizeof(uint32_t));
      SetBlobData(ExpandBlob(words, elements), &blob);
    }
  }
}

}  // namespace protector
