// Material packages (zip archives of lookup tables and images) read whole
// into memory, and an in-memory zip writer for debug recordings. No GL, no
// locks: both run on the caller's thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "utils/package/memory_buffer.h"

struct zip;
struct zip_source;

namespace dovoradad {
namespace ar {

using MaterialMap = std::map<std::string, std::shared_ptr<GXMemoryBuffer>>;

// Limits checked on the archive's own statements before anything is
// allocated for it.
constexpr uint64_t kMaxMaterialEntries = 65536;
constexpr uint64_t kMaxMaterialMember = uint64_t{256} << 20;
constexpr uint64_t kMaxMaterialTotal = uint64_t{1} << 30;
constexpr uint64_t kMaxMaterialFile = uint64_t{1} << 30;

// Reads every file entry of a zip archive into `out` under its stored name
// (first of equal names kept). With a path the file is read; with a null
// path the block (data, length) is read in place. 0, or -1 (no block, or
// fewer than 5 bytes), -3 (empty, unknown-size or over-1 GiB file, no
// memory), -4 (short file read), -7 (file cannot be opened), -8 (not a zip,
// over the entry, member or total limits, or an entry that does not read
// back whole). Directory entries, "__MACOSX" entries and names that are
// absolute, hold a ".." element or control bytes are skipped (names are
// keys here, never paths).
int ReadMaterialPackage(const char* path, const void* data, int64_t length, MaterialMap& out);

// An owned block of `size` bytes (released with free); size 0 gives an
// empty owned buffer. A failed allocation logs and gives an empty buffer.
std::shared_ptr<GXMemoryBuffer> MakeMemoryBuffer(uint64_t size);

// Entries are copied into sources the archive owns; compression runs when
// the archive is finished.
class GXZipWriter {
 public:
  // Bytes all entries together may hold.
  static constexpr uint64_t kMaxTotalBytes = uint64_t{512} << 20;

  GXZipWriter();
  ~GXZipWriter();
  GXZipWriter(const GXZipWriter&) = delete;
  GXZipWriter& operator=(const GXZipWriter&) = delete;

  bool isOpen() const { return archive_ != nullptr; }
  // Level index: 0 store, 1 fastest, 2 and 3 best, 4 default deflate, other
  // the library default. A repeated name replaces the earlier entry. False
  // when not open, refused by the library, or past 512 MiB in all.
  bool addFile(const std::string& name, const void* data, uint64_t length, int levelIndex);
  // Finishes the archive. With both outs, a malloc'd copy of it (free it
  // with free()). True when the archive was written.
  bool finish(void** data, uint64_t* size);
  // Finishes into a buffer of its own; empty when not open or on failure.
  std::shared_ptr<GXMemoryBuffer> finishToBuffer();

 private:
  bool close();

  ::zip* archive_ = nullptr;
  ::zip_source* target_ = nullptr;
  uint64_t added_ = 0;
  bool anyEntry_ = false;
  std::shared_ptr<GXMemoryBuffer> result_;
};

}  // namespace ar
}  // namespace dovoradad
