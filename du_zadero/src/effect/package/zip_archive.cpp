/*
 * Opens zip archives held in memory and applies the shared rules for entry names and encrypted
 * entries.
 */
#include "effect/package/zip_archive.h"

#include <zip.h>

#include <algorithm>

#include "utils/log.h"

namespace dovoradad {

zip_t* OpenMemoryZip(const unsigned char* data, uint64_t size) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free `data`, which stays the caller's.
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = nullptr;
  if (source) {
    archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // The archive takes over the source only when the open succeeds; after a failure it has to be
    // freed here.
    if (!archive) zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive;
}

std::string PackageEntryName(std::string stored) {
  std::replace(stored.begin(), stored.end(), '\\', '/');
  size_t start = 0;
  while (stored.compare(start, 2, "./") == 0) start += 2;
  return stored.substr(start);
}

bool IsEncryptedEntry(const zip_stat_t& stat, const std::string& name) {
  // The method field means something only when libzip has set its valid bit.
  if (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE) return false;
  DZ_LOGE("package entry %s is encrypted (no password can be given), refused", name.c_str());
  return true;
}

}  // namespace dovoradad
