// A read-only libzip archive over bytes in memory that outlive it, and the
// rules every package reader applies to its entries.
#pragma once

#include <cstdint>
#include <string>

struct zip;
struct zip_stat;

namespace dovoradad {

// Null when libzip refuses the bytes. Close with zip_discard.
struct zip* OpenMemoryZip(const unsigned char* data, uint64_t size);

// The name packages know an entry by: folders separated by "/", from the
// archive's top. Writers on some systems separate folders with "\", and
// tar-style writers put archived folders under "./"; both name the same
// files as the "/" names the descriptions use.
std::string PackageEntryName(std::string stored);

// Whether the entry is encrypted, logged with its name. No package call
// takes a password: such an entry can never be read, and a package holding
// one would load without it.
bool IsEncryptedEntry(const struct zip_stat& stat, const std::string& name);

}  // namespace dovoradad
