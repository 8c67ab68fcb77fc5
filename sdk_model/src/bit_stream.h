// Bit streams of compressed weight blobs: 32-bit words filled from the least
// significant bit upward; a field continues into the next word when the
// current one ends, its low bits first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace protector {

// Code of every corrupt-stream failure of the weight formats; the header
// failures of a compressed blob have 0x89200000 to 0x89200004.
constexpr int kCorruptBlobCode = static_cast<int>(0x89200005u);

// Prints `condition` and a newline to standard error and throws
// CV_Common_DEV_Exception with `code`; the message is the condition for
// corrupt streams and empty for header failures.
[[noreturn]] void ThrowBlobFailure(const char* condition, int code);

class BitWriter {
 public:
  // Appends the low `length` bits of `value` (length 0 to 32).
  void Write(uint32_t value, unsigned length);
  std::vector<uint32_t>& words() { return words_; }
  const std::vector<uint32_t>& words() const { return words_; }
  uint64_t BitCount() const { return bit_count_; }

 private:
  std::vector<uint32_t> words_;
  uint64_t bit_count_ = 0;
};

// Reads from a word buffer the caller keeps alive. Reading past the end is a
// corrupt stream ("(cursor_data) < (data.size())"), never a read past it.
class BitReader {
 public:
  BitReader(const uint32_t* words, size_t count) : words_(words), count_(count) {}
  // A field of `length` bits (0 to 32).
  uint32_t Read(unsigned length);
  // Moves past `bits` bits, which must be there.
  void Skip(uint64_t bits);
  uint64_t BitsLeft() const { return uint64_t{count_} * 32 - position_; }

 private:
  const uint32_t* words_;
  size_t count_;
  uint64_t position_ = 0;
};

// The floats of an expanded blob stream (gap list, index list, value list)
// for `element_num` elements; a corrupt stream throws kCorruptBlobCode.
std::vector<float> DecodeBlobStream(const std::vector<uint32_t>& raw, uint64_t element_num);

// ((1 << length) - 1) << start, for start + length up to 32.
uint32_t BitMask(unsigned start, unsigned length);

// Number of bits needed to write v (0 for 0).
unsigned BitLength(uint64_t v);

}  // namespace protector
