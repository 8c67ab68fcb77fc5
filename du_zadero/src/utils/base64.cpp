/*
 * Turns bytes into Base64 text and back inside buffers the caller owns. Encoding and decoding both
 * work out the largest possible output in 64 bits and refuse a shorter buffer before writing, so
 * their loops need no bounds checks. The public size functions share those formulas, so a buffer
 * of the nonzero size they return is accepted. Decoding looks characters up in a 256-entry table
 * built from the same alphabet that encoding indexes.
 */
#include "utils/base64.h"

#include <array>

#include "utils/log.h"

namespace dovoradad {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotBase64 = -1;
// Both markers are negative, so one sign test separates them from the values 0 to 63.
constexpr int kPadding = -2;

std::array<int, 256> make_decode_table() {
  std::array<int, 256> table;
  table.fill(kNotBase64);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  table[static_cast<unsigned char>('=')] = kPadding;
  return table;
}

const std::array<int, 256>& decode_table() {
  static const std::array<int, 256> table = make_decode_table();
  return table;
}

// 64-bit so that sizes near INT_MAX do not overflow before the division.
long long encoded_size(long long n) { return 4 * ((n + 2) / 3); }
// Rounds up for texts without padding: 4 characters give 15 / 4 = 3, and 2 give 9 / 4 = 2 although
// one byte is written.
long long decoded_size(long long n) { return (3 * n + 3) / 4; }

}  // namespace

int base64_encoded_size(int input_size) {
  if (input_size <= 0) {
    DZ_LOGE("input params passed to base64_encoded_size is invalid: input_size %d", input_size);
    return 0;
  }
  const long long size = encoded_size(input_size);
  // Above 1610612733 input bytes the character count no longer fits an int, and the answer is 0
  // without a log line.
  return size > 0x7FFFFFFF ? 0 : static_cast<int>(size);
}

int base64_decoded_size(int input_size) {
  if (input_size <= 0) {
    DZ_LOGE("input params passed to base64_decoded_size is invalid: input_size %d", input_size);
    return 0;
  }
  return static_cast<int>(decoded_size(input_size));
}

int base64_encode(const unsigned char* input, int length, char* output, int* capacity) {
  if (input == nullptr || output == nullptr || capacity == nullptr || length < 1) return 0;
  const long long needed = encoded_size(length);
  if (*capacity < needed) {
    DZ_LOGE("output length passed into base64_encode is too short, minimum needed: %lld", needed);
    return 0;
  }
  int out = 0;
  int i = 0;
  for (; i + 3 <= length; i += 3) {
    // "Man" packs to 0x4D616E, whose four 6-bit groups 19, 22, 5 and 46 give "TWFu".
    const unsigned v = (input[i] << 16) | (input[i + 1] << 8) | input[i + 2];
    output[out++] = kAlphabet[(v >> 18) & 63];
    output[out++] = kAlphabet[(v >> 12) & 63];
    output[out++] = kAlphabet[(v >> 6) & 63];
    output[out++] = kAlphabet[v & 63];
  }
  const int rest = length - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: "M" alone gives "TQ==", "Ma" gives "TWE=".
    const unsigned v = (input[i] << 16) | (rest == 2 ? input[i + 1] << 8 : 0);
    output[out++] = kAlphabet[(v >> 18) & 63];
    output[out++] = kAlphabet[(v >> 12) & 63];
    output[out++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    output[out++] = '=';
  }
  *capacity = out;
  return 1;
}

int base64_decode(const char* input, int length, unsigned char* output, int* capacity) {
  if (input == nullptr || output == nullptr || capacity == nullptr || length < 1) return 0;
  const long long needed = decoded_size(length);
  if (*capacity < needed) {
    DZ_LOGE("output length passed into base64_decode is too short, minimum needed: %lld", needed);
    return 0;
  }
  const auto& table = decode_table();
  int pos = 0;
  int written = 0;
  // Next Base64 value from pos; kPadding when "=" ends the text (only when
  // padding_ends is set), kNotBase64 at the end of the input.
  auto next = [&](bool padding_ends) {
    while (pos < length) {
      const int v = table[static_cast<unsigned char>(input[pos++])];
      if (v >= 0) return v;
      if (v == kPadding && padding_ends) return kPadding;
    }
    return kNotBase64;
  };
  for (;;) {
    const int c1 = next(false);
    if (c1 < 0) break;
    const int c2 = next(false);
    // A lone last character holds only 6 bits, less than a byte, so it is dropped without an
    // error.
    if (c2 < 0) break;
    output[written++] = static_cast<unsigned char>((c1 * 4 + c2 / 16) & 0xFF);
    const int c3 = next(true);
    if (c3 < 0) break;
    // The mask drops the bits of c2 that went into the byte before: c2 = 22 and c3 = 5 give 353,
    // which leaves 97.
    output[written++] = static_cast<unsigned char>((c2 * 16 + c3 / 4) & 0xFF);
    const int c4 = next(true);
    if (c4 < 0) break;
    output[written++] = static_cast<unsigned char>((c3 * 64 + c4) & 0xFF);
  }
  *capacity = written;
  // Text with nothing to decode also ends here, with a capacity of 0.
  return 1;
}

}  // namespace dovoradad
