// Opening a file that a loader reads whole. Only a regular file has a size
// to allocate for: a directory opens for reading too and its end is whatever
// the file system answers (ext4 answers 2^63 - 1), a device or a pipe has
// none (and opening a pipe waits for a writer). Every file loader opens its
// file here, before anything is sized from it, and sizes it from what this
// gives.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dz {

enum class FileOpen {
  kOpened,      // *file open for reading, *size its bytes
  kMissing,     // cannot be opened (errno says why): loaders answer -7
  kNotRegular,  // a directory, a device, a pipe: loaders answer -8
};

// Opens a regular file for reading in `mode` ("rb" or "r"). Nothing is left
// open unless the result is kOpened.
inline FileOpen OpenRegularFile(const char* path, std::FILE** file, uint64_t* size,
                                const char* mode = "rb") {
  *file = nullptr;
  *size = 0;
  if (path == nullptr) return FileOpen::kMissing;
  // Looked at before it is opened: opening a pipe would wait.
  struct stat info {};
  if (stat(path, &info) != 0) return FileOpen::kMissing;
  if (!S_ISREG(info.st_mode)) return FileOpen::kNotRegular;
  std::FILE* opened = std::fopen(path, mode);
  if (opened == nullptr) return FileOpen::kMissing;
  // And again once open: the name may have been replaced in between.
  if (fstat(fileno(opened), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    std::fclose(opened);
    return FileOpen::kNotRegular;
  }
  *file = opened;
  *size = static_cast<uint64_t>(info.st_size);
  return FileOpen::kOpened;
}

// For loaders that read through a stream: true when path names a regular
// file (to be checked before the stream opens it).
inline bool IsRegularFile(const char* path) {
  struct stat info {};
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The loaders' code for a result: 0, -7 or -8.
inline int FileOpenCode(FileOpen result) {
  return result == FileOpen::kOpened ? 0 : (result == FileOpen::kMissing ? -7 : -8);
}

// Why a file did not open, for a log line (read errno right after the call).
inline const char* FileOpenWhy(FileOpen result) {
  return result == FileOpen::kMissing ? std::strerror(errno) : "it is not a regular file";
}

}  // namespace dz
