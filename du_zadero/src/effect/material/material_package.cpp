/*
 * Reads a zip package into a map of named memory buffers and writes zip archives in memory.
 * Reading runs in two passes: ListEntries checks names and stated sizes against the limits, and
 * only then does Extract unpack the listed entries, so a package over a limit is refused before a
 * member is decompressed. GXZipWriter collects entries with addFile and ends with finish or
 * finishToBuffer, which close the archive; after that addFile returns false.
 */
#include "effect/material/material_package.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "effect/package/package_files.h"
#include "effect/package/zip_archive.h"
#include "dz/zip_member_size.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {

namespace {

// Names are map keys: refuse what would be a path out of a folder or a text
// that logs badly.
bool IsSafeEntryName(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  const char* element = name;
  // The terminating zero ends the last element too, so a trailing ".." is caught. "a/../b" is
  // refused, while "a/..b" passes because that element has three characters. Bytes from 0x80 up
  // pass, which lets UTF-8 names through.
  for (const char* p = name;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == 0) {
      if (p - element == 2 && element[0] == '.' && element[1] == '.') return false;
      if (c == 0) return true;
      element = p + 1;
    } else if (c < 0x20 || c == 0x7f) {
      return false;
    }
  }
}

// An entry to extract: its position in the archive and the size the archive states, which Extract
// checks against the real data.
struct Entry {
  zip_uint64_t index;
  std::string name;
  uint64_t size;
};

// Lists the file entries to read and checks the archive's statements. 0 or
// -8.
int ListEntries(zip_t* archive, uint64_t archiveSize, std::vector<Entry>& entries) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<uint64_t>(count) > kMaxMaterialEntries) {
    DZ_LOGE("material package: %lld entries, at most %llu", static_cast<long long>(count),
            static_cast<unsigned long long>(kMaxMaterialEntries));
    return -8;
  }
  uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* stored = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (!stored) {
      DZ_LOGE("mz_zip_reader_file_stat() failed");
      return -8;
    }
    const std::string name = PackageEntryName(stored);
    if (name.empty() || name.back() == '/') continue;  // directory
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
      DZ_LOGE("mz_zip_reader_file_stat() failed");
      return -8;
    }
    if (name.find("__MACOSX") != std::string::npos) continue;
    // A bad name skips just this entry, while an encrypted or oversized one fails the whole
    // package.
    if (!IsSafeEntryName(name.c_str())) {
      DZ_LOGE("material package: entry name refused (absolute, \"..\" or control bytes)");
      continue;
    }
    if (IsEncryptedEntry(stat, name)) return -8;
    // The member limit is tested before the addition, so a huge stated size does not reach the sum
    // and cannot wrap it.
    if (stat.size > kMaxMaterialMember || !dz::ZipMemberSizeIsPlausible(stat, archiveSize) ||
        (total += stat.size) > kMaxMaterialTotal) {
      DZ_LOGE("material package: entry of %llu bytes over the member or total limit",
              static_cast<unsigned long long>(stat.size));
      return -8;
    }
    entries.push_back({i, name, stat.size});
  }
  return 0;
}

// The entry's stated size read whole; one more read must find its end (the
// library reports a CRC mismatch or surplus data only there).
std::shared_ptr<GXMemoryBuffer> Extract(zip_t* archive, const Entry& entry) {
  zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
  if (!file) return nullptr;
  auto buffer = MakeMemoryBuffer(entry.size);
  // An empty entry needs no memory, so missing data counts as a failure only for sizes above 0.
  bool whole = entry.size == 0 || buffer->data;
  uint64_t got = 0;
  // zip_fread may deliver less than asked, hence the loop; 0 or a negative result before the
  // stated size means truncated or damaged data.
  while (whole && got < entry.size) {
    const zip_int64_t n = zip_fread(file, buffer->data + got, entry.size - got);
    if (n <= 0) whole = false;
    else got += static_cast<uint64_t>(n);
  }
  char extra = 0;
  if (whole && zip_fread(file, &extra, 1) != 0) whole = false;
  zip_fclose(file);
  return whole ? buffer : nullptr;
}

}  // namespace

std::shared_ptr<GXMemoryBuffer> MakeMemoryBuffer(uint64_t size) {
  // The buffer logs a failed allocation itself and stays empty.
  return std::make_shared<GXMemoryBuffer>(size);
}

// A path takes precedence over data. Returns 0, the error of ReadWholeFile, -1 for missing data or
// fewer than 5 bytes, or -8 when the archive is refused or an entry cannot be read. Entries
// extracted before a failure stay in out.
int ReadMaterialPackage(const char* path, const void* data, int64_t length, MaterialMap& out) {
  std::shared_ptr<GXMemoryBuffer> file;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  uint64_t size = 0;
  if (path) {
    const int r = ReadWholeFile(path, file, kMaxMaterialFile);
    if (r != 0) return r;
    bytes = file->data;
    size = file->size;
  } else {
    if (!data || length < 5) return -1;
    size = static_cast<uint64_t>(length);
  }
  zip_t* archive = OpenMemoryZip(bytes, size);
  if (!archive) {
    DZ_LOGE("mz_zip_reader_init_mem() failed!");
    return -8;
  }
  std::vector<Entry> entries;
  int result = ListEntries(archive, size, entries);
  for (size_t i = 0; result == 0 && i < entries.size(); ++i) {
    std::shared_ptr<GXMemoryBuffer> buffer = Extract(archive, entries[i]);
    if (!buffer) {
      DZ_LOGE("mz_zip_reader_extract_file_to_heap() failed");
      result = -8;
    } else {
      out.emplace(entries[i].name, std::move(buffer));
    }
  }
  zip_discard(archive);
  return result;
}

// ---- writer ----

namespace {

// Compression of a level index: method and level.
void LevelOf(int index, zip_int32_t* method, zip_uint32_t* level) {
  *method = ZIP_CM_DEFLATE;
  switch (index) {
    case 0: *method = ZIP_CM_STORE; *level = 0; break;
    case 1: *level = 1; break;
    case 2: case 3: *level = 9; break;
    case 4: *level = 6; break;
    default: *level = 0; break;  // the library's default
  }
}

// What a writer with no entries produces: the end-of-central-directory
// record alone.
constexpr unsigned char kEmptyArchive[22] = {'P', 'K', 5, 6};

}  // namespace

GXZipWriter::GXZipWriter() {
  zip_error_t error;
  zip_error_init(&error);
  target_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target_) {
    archive_ = zip_open_from_source(target_, ZIP_TRUNCATE, &error);
    // On success the archive takes over the source and would free it when closed; the extra
    // reference lets finishToBuffer read the bytes afterwards. On failure the source still belongs
    // to this constructor and is freed here.
    if (archive_)
      zip_source_keep(target_);
    else {
      zip_source_free(target_);
      target_ = nullptr;
    }
  }
  if (!archive_) DZ_LOGE("zip writer: cannot start an archive: %s", zip_error_strerror(&error));
  zip_error_fini(&error);
}

GXZipWriter::~GXZipWriter() {
  if (archive_) close();
  if (target_) zip_source_free(target_);
}

bool GXZipWriter::addFile(const std::string& name, const void* data, uint64_t length,
                          int levelIndex) {
  if (!archive_ || (length > 0 && !data)) return false;
  // Subtracting instead of adding length keeps a huge length from wrapping past the limit.
  if (length > kMaxTotalBytes - added_) {
    DZ_LOGE("zip writer: past %llu bytes", static_cast<unsigned long long>(kMaxTotalBytes));
    return false;
  }
  // The source owns the copy (an empty entry has none to own).
  void* copy = nullptr;
  // libzip reads the data only when the archive is closed, and the caller's memory may be gone by
  // then.
  if (length > 0) {
    copy = std::malloc(length);
    if (!copy) {
      DZ_LOGE("failed to allocate Buffer temp buffer");
      return false;
    }
    std::memcpy(copy, data, length);
  }
  zip_source_t* source = zip_source_buffer(archive_, copy, length, copy ? 1 : 0);
  if (!source) {
    std::free(copy);
    return false;
  }
  // An existing entry of the same name is replaced. Once added, the source belongs to the archive;
  // only on failure is it freed here, together with the copy.
  const zip_int64_t index =
      zip_file_add(archive_, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    DZ_LOGE("zip writer: entry %s refused: %s", name.c_str(), zip_strerror(archive_));
    return false;
  }
  zip_int32_t method;
  zip_uint32_t level;
  LevelOf(levelIndex, &method, &level);
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method, level) != 0) {
    DZ_LOGE("zip writer: compression refused: %s", zip_strerror(archive_));
    return false;
  }
  added_ += length;
  anyEntry_ = true;
  return true;
}

// Needs an open archive. A failed zip_close leaves it open, so it is discarded; archive_ ends null
// either way, which keeps it from being closed twice.
bool GXZipWriter::close() {
  const bool ok = zip_close(archive_) == 0;
  if (!ok) {
    DZ_LOGE("zip writer: finishing failed: %s", zip_strerror(archive_));
    zip_discard(archive_);
  }
  archive_ = nullptr;
  return ok;
}

// The caller gets a malloc copy to free. With a null data or size the archive is still finished
// and its bytes remain in result_.
bool GXZipWriter::finish(void** data, uint64_t* size) {
  std::shared_ptr<GXMemoryBuffer> buffer = finishToBuffer();
  if (!buffer->data) return false;
  if (data && size) {
    *data = std::malloc(buffer->size);
    if (!*data) return false;
    std::memcpy(*data, buffer->data, buffer->size);
    *size = buffer->size;
  }
  return true;
}

std::shared_ptr<GXMemoryBuffer> GXZipWriter::finishToBuffer() {
  result_ = std::make_shared<GXMemoryBuffer>(0);
  if (!archive_ || !close()) return result_;
  // libzip writes no bytes for an archive without entries, so there would be nothing to read from
  // the target.
  if (!anyEntry_) {
    result_ = MakeMemoryBuffer(sizeof(kEmptyArchive));
    if (result_->data) std::memcpy(result_->data, kEmptyArchive, sizeof(kEmptyArchive));
    return result_;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(target_, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      zip_source_open(target_) != 0)
    return result_;
  std::shared_ptr<GXMemoryBuffer> bytes = MakeMemoryBuffer(stat.size);
  const zip_int64_t got = bytes->data ? zip_source_read(target_, bytes->data, stat.size) : -1;
  zip_source_close(target_);
  // A short read leaves the zero-size buffer as the result.
  if (got == static_cast<zip_int64_t>(stat.size)) result_ = bytes;
  return result_;
}

}  // namespace ar
}  // namespace dovoradad
