// The only place the record key lives. The built-in record cipher keeps the
// library's shaders, tables and models from being read casually out of the
// binary; it is not a protection: the key ships in the same binary. Changing
// any constant here changes every record, so the records are enciphered at
// build time by a host tool compiled from this very file.
#include "resources/record_key.h"

namespace dovoradad {
namespace {

constexpr uint8_t kStoredKey[kRecordKeyBlockSize] = {
    0x3c, 0xa1, 0x5e, 0x07, 0xd2, 0x96, 0x4b, 0xe8, 0x1f, 0x70, 0xb5, 0x2a, 0xc9, 0x63, 0x8d, 0x54,
    0xf0, 0x19, 0x7b, 0xa6, 0x42, 0xde, 0x35, 0x8c, 0x61, 0xbf, 0x0e, 0x93, 0x27, 0xfa, 0x58, 0xc4};

constexpr uint8_t kKeyMask = 0xa5;

// The 32 characters whose first 16 character codes form the vector.
constexpr char kInitVectorText[] = "9B0E6A5C3D72E1A84C6F0B9D25E7A316";

// Reverses the bit order of one byte.
inline uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xf0) >> 4 | (b & 0x0f) << 4);
  b = static_cast<uint8_t>((b & 0xcc) >> 2 | (b & 0x33) << 2);
  b = static_cast<uint8_t>((b & 0xaa) >> 1 | (b & 0x55) << 1);
  return b;
}

}  // namespace

void BuildRecordKeyBlock(uint8_t block[kRecordKeyBlockSize]) {
  for (int i = 0; i < kRecordKeyBlockSize; ++i)
    block[i] = static_cast<uint8_t>(ReverseBits(kStoredKey[i]) ^ kKeyMask);
}

const uint8_t* RecordInitVector() {
  return reinterpret_cast<const uint8_t*>(kInitVectorText);
}

}  // namespace dovoradad
