// The demos' files: the bytes of a picture file named by the user, and the
// files they write. Any path may come: a folder opens as a file on Linux and
// only its first read fails, which a stream reports by throwing from inside
// its iterator and ended the demo with an uncaught exception. A write can
// fail part way (a full disk, a file size limit), after the file was opened.
// Header only, with nothing of the library: the tests build it without the
// demos.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace demo_photo {

// Reads the whole file at `path` into `bytes`; false with the reason in
// `why` when it cannot be opened or read (a folder, a missing file) or holds
// 2 GB or more (the decoder takes an int length).
inline bool ReadPictureFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
  bytes.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  unsigned char block[1 << 16];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0 && bytes.size() < static_cast<size_t>(INT32_MAX))
    bytes.insert(bytes.end(), block, block + got);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    why = std::strerror(error);
  } else if (bytes.size() >= static_cast<size_t>(INT32_MAX)) {
    why = "larger than 2 GB";
  } else {
    return true;
  }
  bytes.clear();
  return false;
}

// Writes `size` bytes to the file at `path`; false with the reason in `why`
// when any step fails, and then the file is removed: a truncated picture
// left behind would pass for a result.
inline bool WriteDemoFile(const std::string& path, const void* data, size_t size, std::string& why) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  const bool wrote = std::fwrite(data, 1, size, file) == size;
  int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (wrote && closed) return true;
  if (wrote) error = errno;
  why = std::strerror(error);
  std::remove(path.c_str());
  return false;
}

}  // namespace demo_photo
