// A read-only libzip archive over bytes in memory that outlive it.
#pragma once

#include <cstdint>

struct zip;

namespace dovoradad {

// Null when libzip refuses the bytes. Close with zip_discard.
struct zip* OpenMemoryZip(const unsigned char* data, uint64_t size);

}  // namespace dovoradad
