// Small helpers that spell wire-format input in tests.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "caffe/proto/wire_parse.h"

namespace dz_test {

// "0A 06 01" -> bytes; spaces are ignored.
inline std::string FromHex(const std::string& hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  EXPECT_LT(high, 0) << "odd number of hex digits in " << hex;
  return out;
}

inline std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

inline std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

// Tag of a field; wire types: 0 varint, 1 fixed64, 2 length-delimited,
// 3 start group, 4 end group, 5 fixed32.
inline std::string Tag(uint32_t field, int wire_type) {
  return Varint((uint64_t{field} << 3) | static_cast<uint32_t>(wire_type));
}

// A varint field; negative values take the ten-byte form, as int32 does.
inline std::string VarintField(uint32_t field, int64_t value) {
  return Tag(field, 0) + Varint(static_cast<uint64_t>(value));
}

inline std::string Fixed32Field(uint32_t field, uint32_t bits) {
  std::string out = Tag(field, 5);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return out;
}

inline std::string BytesField(uint32_t field, const std::string& payload) {
  return Tag(field, 2) + Varint(payload.size()) + payload;
}

// A network holding one layer record with the given record bytes.
inline std::string NetWithLayer(const std::string& layer) {
  return BytesField(100, layer);
}

template <class T>
bool Parse(const std::string& bytes, T* message) {
  return caffe::ParseWireMessage(bytes.data(), bytes.size(), message);
}

template <class T>
bool ParsePartial(const std::string& bytes, T* message) {
  return caffe::ParseWireMessagePartial(bytes.data(), bytes.size(), message);
}

}  // namespace dz_test
