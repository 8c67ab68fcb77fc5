/*
 * Round-trips byte strings through a record format with a 16-byte header and a body padded to
 * whole 16-byte blocks, then feeds both directions input they must refuse. Pattern supplies the
 * plain bytes and Encode turns them into records, which the decoder reads back either into a raw
 * buffer or into a string. Refusal tests hand in a recognisable out pointer or a prefilled buffer
 * and check that neither changed, with the logged text captured around the call. The out pointer
 * is input as well as output: what it holds on entry decides what is released or written to.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "resources/builtin_record_codec.h"

namespace {

using dz_test::CapturedLog;
using dz_test::ErrorLine;
using dovoradad::DecodeBuiltinRecord;
using dovoradad::DecodeBuiltinRecordString;
using dovoradad::EncodeBuiltinRecord;

using Bytes = std::vector<unsigned char>;

// A null out makes the encoder allocate, and the final false selects malloc, hence std::free. An
// empty vector's data() may be null, which the encoder refuses as a missing argument, so an empty
// input borrows the address of kNothing and passes a valid range of zero bytes.
Bytes Encode(const Bytes& plain) {
  static const unsigned char kNothing = 0;
  const unsigned char* begin = plain.empty() ? &kNothing : plain.data();
  unsigned char* out = nullptr;
  int32_t length = 0;
  EXPECT_EQ(EncodeBuiltinRecord(begin, begin + plain.size(), &out, &length, false), 1);
  Bytes record(out, out + length);
  std::free(out);
  return record;
}

// The bytes run 7, 138, 13 and so on modulo 256. As 131 is odd, the values repeat only after 256
// bytes, so swapped or dropped neighbouring blocks show up in a comparison.
Bytes Pattern(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
  return bytes;
}

// The body is the plain length rounded up to 16, with no extra block when it already fits: 16
// stays 16, 17 becomes 32, and 14000 is exactly 875 blocks.
TEST(BuiltinRecordCodec, RoundTripsAtBlockBoundaries) {
  const struct {
    size_t plain;
    size_t body;
  } cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {14000, 14000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    const Bytes plain = Pattern(c.plain);
    const Bytes record = Encode(plain);
    ASSERT_EQ(record.size(), 16 + c.body);
    EXPECT_EQ(std::memcmp(record.data(), "GXGL", 4), 0);
    // The plain length sits at offset 4, low byte first: 14000 is 0x36b0 and is stored as b0 36 00
    // 00. It is the unpadded length, which lets the decoder drop the padding.
    EXPECT_EQ(record[4] | record[5] << 8 | record[6] << 16 | record[7] << 24,
              static_cast<int>(c.plain));
    EXPECT_EQ(Bytes(record.begin() + 8, record.begin() + 16), Bytes(8, 0));

    for (bool useNewArray : {false, true}) {
      char* out = nullptr;
      // Out must start as null here, because the decoder releases whatever buffer it finds there.
      // The return value is the plain length, so 0 is a success and only -1 means refusal.
      ASSERT_EQ(DecodeBuiltinRecord(record.data(), record.data() + record.size(), &out,
                                    useNewArray),
                static_cast<int>(c.plain));
      EXPECT_EQ(Bytes(out, out + c.plain), plain);
      // Zeros from the plain length to the end of the rounded length + 2.
      for (size_t i = c.plain; i < c.body + 2; ++i) ASSERT_EQ(out[i], 0) << i;
      if (useNewArray)
        delete[] out;
      else
        std::free(out);
    }
    // The string ends at the plain length, without the padding or the extra zeros that the buffer
    // form carries.
    const std::string text = DecodeBuiltinRecordString(record.data(), record.data() + record.size());
    EXPECT_EQ(Bytes(text.begin(), text.end()), plain);
  }
}

// Pins key, vector, round count and chaining: any change alters these bytes.
TEST(BuiltinRecordCodec, FixedRecordBytes) {
  const std::string text = "uniform sampler2D inputImage;\n";  // 30 bytes, two blocks
  const Bytes record = Encode(Bytes(text.begin(), text.end()));
  // The header holds 0x1e, which is 30, and the two blocks after it bring the record to 48 bytes.
  const Bytes expected = {
      0x47, 0x58, 0x47, 0x4c, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x94, 0xbd, 0x04, 0x40, 0x3b, 0x16, 0x50, 0x0f, 0x08, 0xd5, 0x6f, 0x0d, 0x5b, 0xc3, 0x7d, 0x02,
      0x9c, 0x75, 0x83, 0x34, 0xbb, 0xca, 0x7a, 0xa9, 0x77, 0x7c, 0x4a, 0x4a, 0x0e, 0x80, 0x9a, 0x0c};
  EXPECT_EQ(record, expected);
  // Decoding starts from the literal bytes and not from the fresh record, so an encoder and
  // decoder that changed together would still fail here.
  EXPECT_EQ(DecodeBuiltinRecordString(expected.data(), expected.data() + expected.size()), text);
}

// The text has 43 bytes, so its body is 48 and the whole record 64. The out pointer holds a real
// heap block throughout: a refusal that released it would turn the free at the end into a double
// free.
TEST(BuiltinRecordCodec, RefusesUntaggedShortAndOutOfRangeRecords) {
  const std::string text = "a text long enough for two blocks of cipher";
  const Bytes record = Encode(Bytes(text.begin(), text.end()));
  char* const sentinel = static_cast<char*>(std::malloc(4));
  char* out = sentinel;

  // Only the tag is overwritten while length and body stay valid, so nothing but the tag check can
  // refuse this record.
  Bytes zip = record;
  std::memcpy(zip.data(), "PK\3\4", 4);
  EXPECT_EQ(CapturedLog([&] {
              EXPECT_EQ(DecodeBuiltinRecord(zip.data(), zip.data() + zip.size(), &out, false), -1);
              EXPECT_EQ(DecodeBuiltinRecordString(zip.data(), zip.data() + zip.size()), "");
            }),
            ErrorLine("not encrypt memory\n") + ErrorLine("not encrypt memory\n"));
  EXPECT_EQ(out, sentinel);

  // One byte short of 16 + the rounded length, shorter than a header, no tag.
  for (size_t size : {record.size() - 1, size_t{15}, size_t{7}, size_t{3}, size_t{0}}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(CapturedLog([&] {
                EXPECT_EQ(DecodeBuiltinRecord(record.data(), record.data() + size, &out, false), -1);
                EXPECT_EQ(DecodeBuiltinRecordString(record.data(), record.data() + size), "");
              }),
              "");
    EXPECT_EQ(out, sentinel);
  }

  // Length fields that are negative as int or round past 2^31 are refused
  // before any arithmetic or allocation.
  for (uint32_t length : {0xffffffffu, 0x80000000u, 0x7ffffff1u, 0x7fffffffu - 15u}) {
    SCOPED_TRACE(length);
    Bytes forged = record;
    // Writes the length low byte first over bytes 4 to 7, the header's own layout, leaving the tag
    // and body intact so that only the length is at fault.
    for (int i = 0; i < 4; ++i) forged[4 + i] = static_cast<unsigned char>(length >> (8 * i));
    // The length is logged as unsigned, so 0xffffffff reads 4294967295 and not -1.
    const std::string logged = ErrorLine("record length " + std::to_string(length) + " out of range");
    EXPECT_EQ(CapturedLog([&] {
                EXPECT_EQ(DecodeBuiltinRecord(forged.data(), forged.data() + forged.size(), &out,
                                              false),
                          -1);
                EXPECT_EQ(DecodeBuiltinRecordString(forged.data(), forged.data() + forged.size()), "");
              }),
              logged + logged);
    EXPECT_EQ(out, sentinel);
  }

  // The largest length in range on a record far too short for it; three bytes
  // of a tag with a wrong fourth byte behind them; a reversed range starting at
  // a whole record.
  Bytes longest = record;
  for (int i = 0; i < 4; ++i) longest[4 + i] = static_cast<unsigned char>(0x7fffffefu >> (8 * i));
  const Bytes partial = {'G', 'X', 'G', 'X'};
  Bytes two = record;
  two.insert(two.end(), record.begin(), record.end());
  EXPECT_EQ(CapturedLog([&] {
              EXPECT_EQ(DecodeBuiltinRecord(longest.data(), longest.data() + longest.size(), &out, false), -1);
              // The end pointer stops after three bytes. The fourth exists in the array but lies
              // outside the range, so the decoder must not judge the tag by it.
              EXPECT_EQ(DecodeBuiltinRecord(partial.data(), partial.data() + 3, &out, false), -1);
              // Begin points at a valid tag and header, so only the order of the pointers gives
              // this range away. Its size is negative and would look huge if taken as unsigned.
              // Both pointers lie in one vector, which keeps their difference defined.
              EXPECT_EQ(DecodeBuiltinRecord(two.data() + record.size(), two.data(), &out, false), -1);
              EXPECT_EQ(DecodeBuiltinRecordString(two.data() + record.size(), two.data()), "");
            }),
            "");
  EXPECT_EQ(out, sentinel);

  EXPECT_EQ(DecodeBuiltinRecord(nullptr, record.data(), &out, false), -1);
  EXPECT_EQ(DecodeBuiltinRecord(record.data(), nullptr, &out, false), -1);
  EXPECT_EQ(DecodeBuiltinRecord(record.data(), record.data() + record.size(), nullptr, false), -1);
  EXPECT_EQ(DecodeBuiltinRecordString(nullptr, nullptr), "");
  EXPECT_EQ(out, sentinel);
  std::free(sentinel);
}

// A buffer the out pointer already holds is released with its own form
// (the address sanitizer reports a mismatch).
TEST(BuiltinRecordCodec, ReleasesThePreviousBufferWithItsForm) {
  // The flag names the form of the buffer being released as well as of the new one. The second
  // decode therefore releases the first one's malloc buffer, and changing to the new[] form needs
  // a fresh buffer of that form in out first.
  const Bytes record = Encode(Pattern(20));
  char* out = static_cast<char*>(std::malloc(64));
  ASSERT_EQ(DecodeBuiltinRecord(record.data(), record.data() + record.size(), &out, false), 20);
  ASSERT_EQ(DecodeBuiltinRecord(record.data(), record.data() + record.size(), &out, false), 20);
  std::free(out);
  out = new char[64];
  ASSERT_EQ(DecodeBuiltinRecord(record.data(), record.data() + record.size(), &out, true), 20);
  delete[] out;
}

// Unlike the decoder, the encoder writes into a buffer that out already holds. The length argument
// then carries the capacity in and the record length out: 17 rounds to 32, plus 16 makes 48, so 47
// is one byte short.
TEST(BuiltinRecordCodec, EncodesIntoTheCallersBuffer) {
  const Bytes plain = Pattern(17);  // a 48-byte record
  Bytes buffer(47, 0xee);
  unsigned char* out = buffer.data();
  int32_t capacity = 47;
  EXPECT_EQ(CapturedLog([&] {
              EXPECT_EQ(EncodeBuiltinRecord(plain.data(), plain.data() + plain.size(), &out,
                                            &capacity, false),
                        0);
            }),
            ErrorLine("info len 47 is not enough for 48 Byte\n"));
  EXPECT_EQ(capacity, 47);
  // The untouched fill shows that the size is checked before the first byte is written, so a
  // failed call leaves no partial record.
  EXPECT_EQ(buffer, Bytes(47, 0xee));

  buffer.assign(48, 0xee);
  out = buffer.data();
  capacity = 48;
  EXPECT_EQ(EncodeBuiltinRecord(plain.data(), plain.data() + plain.size(), &out, &capacity, false), 1);
  EXPECT_EQ(out, buffer.data());
  EXPECT_EQ(capacity, 48);
  EXPECT_EQ(buffer, Encode(plain));

  // A null out switches to allocation. The 48 left in capacity is then no limit, only the place
  // where the record length is returned.
  unsigned char* allocated = nullptr;
  EXPECT_EQ(EncodeBuiltinRecord(plain.data(), plain.data() + plain.size(), &allocated, &capacity, true), 1);
  EXPECT_EQ(Bytes(allocated, allocated + capacity), Encode(plain));
  delete[] allocated;

  // Each pointer argument is refused when null, with 0 as the encoder's failure value where the
  // decoder uses -1.
  EXPECT_EQ(EncodeBuiltinRecord(nullptr, plain.data(), &allocated, &capacity, false), 0);
  EXPECT_EQ(EncodeBuiltinRecord(plain.data(), nullptr, &allocated, &capacity, false), 0);
  EXPECT_EQ(EncodeBuiltinRecord(plain.data(), plain.data() + plain.size(), nullptr, &capacity, false), 0);
  EXPECT_EQ(EncodeBuiltinRecord(plain.data(), plain.data() + plain.size(), &allocated, nullptr, false), 0);
}

// The record length is handed out as int32_t: a plain length that passes the
// range check but rounds to a record of 2^31 bytes or more is refused before
// any plain byte is read. The plain range is address space nothing backs.
TEST(BuiltinRecordCodec, RefusesPlainLengthsWhoseRecordPassesInt32) {
  // Any read from a PROT_NONE page faults, so an encoder that touched the plain bytes before
  // refusing would crash the test. All the lengths below are under 2^31 and stay inside the
  // mapping.
  const size_t reserved = size_t{1} << 31;
  void* const base = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(base, MAP_FAILED);
  const auto* const plain = static_cast<const unsigned char*>(base);
  struct Case {
    uint32_t plain;
    std::string log;
  };
  // 2^31 - 32 rounds to itself, a record of 2^31 - 16 bytes: only the small
  // buffer refuses it. One byte more rounds to 2^31 - 16, a record of 2^31.
  const Case cases[] = {
      {0x7fffffe0u, "info len 64 is not enough for 2147483632 Byte\n"},
      {0x7fffffe1u, "plain length 2147483617 is too large for a record"},
      {0x7fffffefu, "plain length 2147483631 is too large for a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    Bytes buffer(64, 0xee);
    unsigned char* out = buffer.data();
    int32_t capacity = 64;
    EXPECT_EQ(CapturedLog([&] {
                EXPECT_EQ(EncodeBuiltinRecord(plain, plain + c.plain, &out, &capacity, false), 0);
              }),
              ErrorLine(c.log));
    EXPECT_EQ(out, buffer.data());
    EXPECT_EQ(capacity, 64);
    EXPECT_EQ(buffer, Bytes(64, 0xee));
  }
  unsigned char* allocated = nullptr;
  // The limit must also hold when the encoder allocates, where no small capacity would stop it.
  // The pointer stays null and the length 0, so the caller has nothing to free.
  int32_t capacity = 0;
  EXPECT_EQ(CapturedLog([&] {
              EXPECT_EQ(EncodeBuiltinRecord(plain, plain + 0x7fffffe1u, &allocated, &capacity, true), 0);
            }),
            ErrorLine("plain length 2147483617 is too large for a record"));
  EXPECT_EQ(allocated, nullptr);
  EXPECT_EQ(capacity, 0);
  munmap(base, reserved);
}

// The plain texts and records are filled before the threads start and only read afterwards. Each
// thread counts in its own element of failures, so no lock is needed.
TEST(BuiltinRecordCodec, DecodersRunConcurrently) {
  std::vector<Bytes> plains, records;
  for (size_t n : {5u, 64u, 1000u, 4097u}) {
    plains.push_back(Pattern(n));
    records.push_back(Encode(plains.back()));
  }
  std::vector<std::thread> threads;
  std::vector<int> failures(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // The offset by t puts the threads on different records at the same step, so state shared
        // between calls would mix unlike lengths and bytes.
        const size_t k = (t + i) % records.size();
        char* out = nullptr;
        const int n = DecodeBuiltinRecord(records[k].data(), records[k].data() + records[k].size(),
                                          &out, false);
        // The length comparison comes first on purpose: after a refusal n is -1, and the short
        // circuit keeps the range out to out + n from being built.
        if (n != static_cast<int>(plains[k].size()) || Bytes(out, out + n) != plains[k]) ++failures[t];
        std::free(out);
        if (Encode(plains[k]) != records[k]) ++failures[t];
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(6, 0));
}

}  // namespace
