// The key and initialisation vector of the built-in record cipher.
#pragma once

#include <cstdint>

namespace dovoradad {

constexpr int kRecordKeyBlockSize = 32;

// Builds the 32-byte key block from the stored constants; the cipher takes the
// first 16 bytes. The caller wipes the block once the cipher is set up.
void BuildRecordKeyBlock(uint8_t block[kRecordKeyBlockSize]);

// The 16 bytes of the initialisation vector every record starts from.
const uint8_t* RecordInitVector();

}  // namespace dovoradad
