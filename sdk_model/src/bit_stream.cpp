/*
 * Packs and unpacks fields of up to 32 bits in a sequence of 32-bit words. Writer and reader each
 * keep a running bit position and derive word and offset from it, so fields must be read in the
 * order and with the widths they were written.
 */
#include "bit_stream.h"

#include <cstdio>

#include "dz/assert.h"
#include "imgproc/cv_common_exception.h"

namespace protector {

void ThrowBlobFailure(const char* condition, int code) {
  std::fprintf(stderr, "%s\n", condition);
  throw CV_Common_DEV_Exception(code == kCorruptBlobCode ? condition : "", code);
}

uint32_t BitMask(unsigned start, unsigned length) {
  DZ_ASSERT((length) <= (32));
  DZ_ASSERT((start+length) <= (32));
  // The 64-bit shift keeps length 32 defined and gives a full mask.
  return static_cast<uint32_t>(((uint64_t{1} << length) - 1) << start);
}

unsigned BitLength(uint64_t v) {
  unsigned n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

void BitWriter::Write(uint32_t value, unsigned length) {
  DZ_ASSERT((length) <= (32));
  if (length == 0) return;
  const unsigned offset = static_cast<unsigned>(bit_count_ % 32);
  if (offset == 0) words_.push_back(0);
  const uint64_t field = uint64_t{value} & ((uint64_t{1} << length) - 1);
  words_.back() |= static_cast<uint32_t>(field << offset);
  // At offset 30 a 5-bit field leaves its low 2 bits in the current word and puts the other 3 in a
  // new one.
  if (offset + length > 32) words_.push_back(static_cast<uint32_t>(field >> (32 - offset)));
  bit_count_ += length;
}

uint32_t BitReader::Read(unsigned length) {
  DZ_ASSERT((length) <= (32));
  if (length == 0) return 0;
  // This check also guarantees that the next word exists when the field crosses into it.
  if (BitsLeft() < length) ThrowBlobFailure("(cursor_data) < (data.size())", kCorruptBlobCode);
  const size_t word = static_cast<size_t>(position_ / 32);
  const unsigned offset = static_cast<unsigned>(position_ % 32);
  uint64_t bits = words_[word] >> offset;
  if (offset + length > 32) bits |= uint64_t{words_[word + 1]} << (32 - offset);
  position_ += length;
  return static_cast<uint32_t>(bits & ((uint64_t{1} << length) - 1));
}

void BitReader::Skip(uint64_t bits) {
  if (BitsLeft() < bits) ThrowBlobFailure("(cursor_data) < (data.size())", kCorruptBlobCode);
  position_ += bits;
}

}  // namespace protector
