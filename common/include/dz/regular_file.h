// Opening a file that a loader reads whole, or that the library writes to a
// caller's path. Only a regular file has a size
// to allocate for: a directory opens for reading too and its end is whatever
// the file system answers (ext4 answers 2^63 - 1), a device or a pipe has
// none (and opening a pipe waits for a writer). Every file loader opens its
// file here, before anything is sized from it, and sizes it from what this
// gives.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace dz {

enum class FileOpen {
  kOpened,      // *file open for reading, *size its bytes
  kMissing,     // cannot be opened (errno says why): loaders answer -7
  kNotRegular,  // a directory, a device, a pipe: loaders answer -8
};

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY with O_CREAT and O_TRUNC
// or O_APPEND) when it is, or for O_CREAT will be, a regular file. The name is
// looked at before it is opened, so a device or a pipe is never opened, and
// the open does not wait: a pipe put in its place in between fails at once
// (O_NONBLOCK) or is seen by the check of what was opened. On kOpened *fd is
// the open descriptor (blocking again) and *size the file's bytes; nothing is
// left open otherwise.
inline FileOpen OpenRegularDescriptor(const char* path, int flags, int* fd, uint64_t* size) {
  *fd = -1;
  *size = 0;
  if (path == nullptr) return FileOpen::kMissing;
  struct stat info {};
  if (stat(path, &info) == 0) {
    if (!S_ISREG(info.st_mode)) return FileOpen::kNotRegular;
  } else if ((flags & O_CREAT) == 0 || errno != ENOENT) {
    return FileOpen::kMissing;
  }
  const int opened = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (opened < 0) return FileOpen::kMissing;
  // And again once open: the name may have been replaced in between.
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    close(opened);
    return FileOpen::kNotRegular;
  }
  const int status = fcntl(opened, F_GETFL);
  if (status != -1) fcntl(opened, F_SETFL, status & ~O_NONBLOCK);
  *fd = opened;
  *size = static_cast<uint64_t>(info.st_size);
  return FileOpen::kOpened;
}

// Opens a regular file for reading in `mode` ("rb" or "r"). Nothing is left
// open unless the result is kOpened.
inline FileOpen OpenRegularFile(const char* path, std::FILE** file, uint64_t* size,
                                const char* mode = "rb") {
  *file = nullptr;
  int fd = -1;
  const FileOpen result = OpenRegularDescriptor(path, O_RDONLY, &fd, size);
  if (result != FileOpen::kOpened) return result;
  *file = fdopen(fd, mode);
  if (*file == nullptr) {
    close(fd);
    *size = 0;
    return FileOpen::kMissing;
  }
  return FileOpen::kOpened;
}

// Opens a regular file for writing, created when missing: emptied first when
// `truncate`, written at its end otherwise. The same refusals as for reading:
// a pipe without a reader would hold the caller for ever.
inline FileOpen OpenRegularFileForWriting(const char* path, bool truncate, std::FILE** file) {
  *file = nullptr;
  int fd = -1;
  uint64_t size = 0;
  const int flags = O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND);
  const FileOpen result = OpenRegularDescriptor(path, flags, &fd, &size);
  if (result != FileOpen::kOpened) return result;
  *file = fdopen(fd, truncate ? "wb" : "ab");
  if (*file == nullptr) {
    close(fd);
    return FileOpen::kMissing;
  }
  return FileOpen::kOpened;
}

// For loaders that parse through a stream: the whole of a regular file of
// at most `limit` bytes, opened as above (a stream opened on the name itself
// would wait on a pipe put there after any check of the name). False, with
// *text empty, for anything else.
inline bool ReadRegularFile(const char* path, std::string* text, uint64_t limit) {
  text->clear();
  std::FILE* file = nullptr;
  uint64_t size = 0;
  if (OpenRegularFile(path, &file, &size) != FileOpen::kOpened) return false;
  bool ok = size <= limit;
  if (ok) {
    text->resize(static_cast<size_t>(size));
    ok = std::fread(&(*text)[0], 1, text->size(), file) == text->size() && std::fgetc(file) == EOF;
  }
  std::fclose(file);
  if (!ok) text->clear();
  return ok;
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
