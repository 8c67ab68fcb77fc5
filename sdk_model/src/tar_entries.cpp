// The ustar walk that indexes a package's regular-file members.
#include <algorithm>
#include <cstring>

#include "model_resource.h"

namespace protector {

namespace {

constexpr uint64_t kBlock = 512;

// Octal size field read like "%lo", but never past its 12 bytes. Values
// beyond 64 bits saturate (the walk refuses them anyway).
uint64_t ParseOctalSize(const unsigned char* field, size_t length) {
  size_t i = 0;
  while (i < length && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  uint64_t value = 0;
  for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value > (UINT64_MAX >> 3)) return UINT64_MAX;
    value = value * 8 + (field[i] - '0');
  }
  return value;
}

}  // namespace

EntryList read_tar_entries(const ResourcePtr& root, TarCut* cut) {
  EntryList entries;
  TarCut found;
  if (root == nullptr || root->ErrorCode() != 0) return entries;
  const uint64_t archive_size = root->Size();
  uint64_t p = 0;
  root->Seek(0);
  for (;;) {
    unsigned char header[kBlock];
    std::memset(header, 0, sizeof(header));
    if (root->Read(header, kBlock, 1) != 1) {
      // Fewer than 512 bytes left: a cut header when they show its magic,
      // or, short of the magic, when they follow a header and are not the
      // zero blocks that end an archive. A short file that is no archive at
      // all is no cut package.
      const uint64_t left = archive_size - p;
      root->Seek(p);
      const size_t got = root->Read(header, 1, static_cast<size_t>(left));
      const bool cut_header =
          got >= 262 ? std::memcmp(header + 257, "ustar", 5) == 0
                     : p > 0 && std::any_of(header, header + got, [](unsigned char c) { return c != 0; });
      if (cut_header) found = TarCut{true, std::string(), p, kBlock, left};
      break;
    }
    if (std::memcmp(header + 257, "ustar", 5) != 0) break;
    const uint64_t size = ParseOctalSize(header + 124, 12);
    header[99] = 0;
    p += kBlock;
    if (size > archive_size - p) {
      found = TarCut{true, reinterpret_cast<const char*>(header), p, size, archive_size - p};
      break;
    }
    // Sizes and offsets are 32-bit signed; a member that does not fit ends
    // the walk (members are parsed in place).
    if (size > uint64_t{INT32_MAX} || p > uint64_t{INT32_MAX}) break;
    if (header[156] == '0') {
      const std::string name(reinterpret_cast<const char*>(header));
      auto view = std::make_shared<ModelFile>(name, root, static_cast<int32_t>(size),
                                              static_cast<int32_t>(p));
      entries.push_back(std::make_shared<GenerateModelResource>(name, std::move(view)));
    }
    p += (size + kBlock - 1) / kBlock * kBlock;
    if (p >= archive_size) break;
    root->Seek(p);
  }
  if (cut != nullptr) *cut = found;
  return entries;
}

EntryPtr find_entry(const EntryList& entries, const std::string& name) {
  for (const EntryPtr& entry : entries) {
    if (entry != nullptr && entry->name() == name) return entry;
  }
  return nullptr;
}

}  // namespace protector
