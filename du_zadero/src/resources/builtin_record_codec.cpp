#include "resources/builtin_record_codec.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "resources/record_key.h"
#include "resources/round_cipher.h"
#include "utils/log.h"

namespace dovoradad {
namespace {

constexpr char kTag[4] = {'G', 'X', 'G', 'L'};
constexpr int kRounds = 2;
// The header field is unsigned, but lengths are handed out as int and rounded
// up to whole blocks: anything above this cannot be a record of ours.
constexpr uint32_t kMaxPlainLength = INT32_MAX - 16;

// A fresh cipher per call; the key block lives only while the cipher is made.
class RecordCipher {
 public:
  RecordCipher() : cipher_(MakeKey(), kRounds) { Wipe(); }
  ~RecordCipher() { Wipe(); }
  const RoundCipher& get() const { return cipher_; }

 private:
  const uint8_t* MakeKey() {
    BuildRecordKeyBlock(block_);
    return block_;
  }
  void Wipe() {
    volatile uint8_t* p = block_;
    for (int i = 0; i < kRecordKeyBlockSize; ++i) p[i] = 0;
  }

  uint8_t block_[kRecordKeyBlockSize];
  RoundCipher cipher_;
};

uint64_t RoundUpToBlock(uint64_t n) { return (n + 15) / 16 * 16; }

enum class Header { kOk, kRefused, kUntagged };

// Checks the tag and the length field against the bytes at hand, before any
// arithmetic on the length. body_size receives the rounded length.
Header ReadHeader(const unsigned char* record, const unsigned char* recordEnd, uint32_t* plain,
                  uint64_t* body_size) {
  if (!record || !recordEnd || recordEnd < record) return Header::kRefused;
  const uint64_t size = static_cast<uint64_t>(recordEnd - record);
  if (size < sizeof(kTag)) return Header::kRefused;
  if (std::memcmp(record, kTag, sizeof(kTag)) != 0) {
    DZ_LOGE("not encrypt memory\n");
    return Header::kUntagged;
  }
  if (size < kBuiltinRecordHeaderSize) return Header::kRefused;
  const uint32_t p = static_cast<uint32_t>(record[4]) | static_cast<uint32_t>(record[5]) << 8 |
                     static_cast<uint32_t>(record[6]) << 16 | static_cast<uint32_t>(record[7]) << 24;
  if (p > kMaxPlainLength) {
    DZ_LOGE("record length %u out of range", p);
    return Header::kRefused;
  }
  const uint64_t rounded = RoundUpToBlock(p);
  if (size - kBuiltinRecordHeaderSize < rounded) return Header::kRefused;
  *plain = p;
  *body_size = rounded;
  return Header::kOk;
}

void ReleaseBuffer(char* buffer, bool useNewArray) {
  if (useNewArray)
    delete[] buffer;
  else
    std::free(buffer);
}

}  // namespace

int DecodeBuiltinRecord(const unsigned char* record, const unsigned char* recordEnd, char** out,
                        bool useNewArray) {
  if (!out) return -1;
  uint32_t plain = 0;
  uint64_t body = 0;
  if (ReadHeader(record, recordEnd, &plain, &body) != Header::kOk) return -1;
  RecordCipher cipher;

  if (*out) {
    ReleaseBuffer(*out, useNewArray);
    *out = nullptr;
  }
  const size_t bytes = static_cast<size_t>(body) + 2;
  char* buffer = nullptr;
  if (useNewArray) {
    buffer = new char[bytes];
  } else {
    buffer = static_cast<char*>(std::malloc(bytes));
    if (!buffer) {
      DZ_LOGE("memory is not enough\n");
      return -1;
    }
  }
  cipher.get().DecryptCbc(RecordInitVector(), record + kBuiltinRecordHeaderSize,
                          reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(body));
  std::memset(buffer + plain, 0, bytes - plain);
  *out = buffer;
  return static_cast<int>(plain);
}

std::string DecodeBuiltinRecordString(const unsigned char* record,
                                      const unsigned char* recordEnd) {
  uint32_t plain = 0;
  uint64_t body = 0;
  if (ReadHeader(record, recordEnd, &plain, &body) != Header::kOk) return std::string();
  RecordCipher cipher;
  std::string text(static_cast<size_t>(body), '\0');
  cipher.get().DecryptCbc(RecordInitVector(), record + kBuiltinRecordHeaderSize,
                          reinterpret_cast<uint8_t*>(&text[0]), text.size());
  text.resize(plain);
  return text;
}

int EncodeBuiltinRecord(const unsigned char* plainBegin, const unsigned char* plainEnd,
                        unsigned char** out, int32_t* capacity, bool useNewArray) {
  if (!plainBegin || !plainEnd || !out || !capacity || plainEnd < plainBegin) return 0;
  const uint64_t plain = static_cast<uint64_t>(plainEnd - plainBegin);
  const uint64_t body = RoundUpToBlock(plain);
  // The record length goes out as int32_t, header included.
  if (body + kBuiltinRecordHeaderSize > INT32_MAX) {
    DZ_LOGE("plain length %llu is too large for a record",
            static_cast<unsigned long long>(plain));
    return 0;
  }
  RecordCipher cipher;
  const int32_t total = static_cast<int32_t>(body + kBuiltinRecordHeaderSize);

  unsigned char* buffer = *out;
  if (buffer && *capacity < total) {
    DZ_LOGE("info len %d is not enough for %d Byte\n", *capacity, total);
    return 0;
  }
  if (!buffer) {
    const size_t bytes = static_cast<size_t>(body) + 18;
    if (useNewArray) {
      buffer = new unsigned char[bytes];
    } else {
      buffer = static_cast<unsigned char*>(std::malloc(bytes));
      if (!buffer) {
        DZ_LOGE("malloc error");
        return 0;
      }
    }
  }
  *capacity = total;
  std::memset(buffer, 0, static_cast<size_t>(total));
  std::memcpy(buffer, kTag, sizeof(kTag));
  for (int i = 0; i < 4; ++i) buffer[4 + i] = static_cast<unsigned char>(plain >> (8 * i));
  if (plain) std::memcpy(buffer + kBuiltinRecordHeaderSize, plainBegin, static_cast<size_t>(plain));
  uint8_t* body_bytes = buffer + kBuiltinRecordHeaderSize;
  cipher.get().EncryptCbc(RecordInitVector(), body_bytes, body_bytes, static_cast<size_t>(body));
  *out = buffer;
  return 1;
}

}  // namespace dovoradad
