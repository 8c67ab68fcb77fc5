// Whether an archive member's stated size is one its stored bytes can hold.
// The stated (uncompressed) size comes from the archive and is about to size
// an allocation: the member's compressed bytes lie inside the archive, a
// member stored as is holds at most those bytes, and deflate expands a byte
// into at most 1032. Other methods have no such bound and keep the reader's
// own limit.
#pragma once

#include <zip.h>

#include <cstdint>

namespace dz {

// `archive_size`: the bytes of the whole archive, 0 when unknown.
inline bool ZipMemberSizeIsPlausible(const zip_stat_t& stat, uint64_t archive_size) {
  if (!(stat.valid & ZIP_STAT_SIZE)) return false;
  if (!(stat.valid & ZIP_STAT_COMP_SIZE)) return true;
  if (archive_size != 0 && stat.comp_size > archive_size) return false;
  if (!(stat.valid & ZIP_STAT_COMP_METHOD)) return true;
  // An encrypted member's compressed size includes its header: still a bound.
  if (stat.comp_method == ZIP_CM_STORE) return stat.size <= stat.comp_size;
  if (stat.comp_method == ZIP_CM_DEFLATE) {
    const uint64_t limit = stat.comp_size > UINT64_MAX / 1032 ? UINT64_MAX : stat.comp_size * 1032;
    return stat.size <= limit;
  }
  return true;
}

}  // namespace dz
