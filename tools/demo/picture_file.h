// The demos' files: the bytes of a picture file named by the user, and the
// files they write. Any path may come: a folder opens as a file on Linux and
// only its first read fails, which a stream reports by throwing from inside
// its iterator and ended the demo with an uncaught exception; a pipe held the
// demo in its open until someone wrote to it, and a device without end
// (/dev/zero) was read to 2 GB. A write can fail part way (a full disk, a
// file size limit), after the file was opened. Header only, with nothing of
// the library (stb encodes the pictures): the tests build it without the
// demos.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stb/stb_image_write.h>

namespace demo_photo {

// Reads the whole file at `path` into `bytes`; false with the reason in
// `why` when it cannot be opened or read (a folder, a missing file), is no
// regular file (a pipe, a device: never read) or holds 2 GB or more (the
// decoder takes an int length; refused by its size before a byte is read).
inline bool ReadPictureFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
  bytes.clear();
  // Opened without waiting: a pipe opens at once even with no writer, and
  // what was opened is looked at before anything is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info {};
  std::FILE* file = nullptr;
  if (::fstat(fd, &info) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file (a pipe or a device)";
  } else if (static_cast<uint64_t>(info.st_size) >= static_cast<uint64_t>(INT32_MAX)) {
    why = "larger than 2 GB";
  } else {
    file = ::fdopen(fd, "rb");
    if (file == nullptr) why = std::strerror(errno);
  }
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  // The size it had when it opened: a file cut short since fails, one grown
  // since is read to that size.
  bool whole = false;
  try {
    bytes.resize(static_cast<size_t>(info.st_size));
    whole = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!whole) why = std::ferror(file) != 0 ? std::strerror(errno) : "it was cut short while it was read";
  } catch (const std::bad_alloc&) {
    why = "not enough memory for its " + std::to_string(info.st_size) + " bytes";
  }
  std::fclose(file);
  if (!whole) bytes.clear();
  return whole;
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

// Writes an RGBA (4) or grey (1) picture with rows `stride` bytes apart as a
// PNG file; false with the reason in `why`. stb's encoder sizes its buffers
// and steps through the rows in int: a picture of more than 1 GB of rows
// (an enlarged view of a face filling a large photograph) overflowed them
// and ran past its buffers, so such a picture is refused before it starts.
// It is encoded in memory and written here: stb's own file writer reports no
// failed write.
inline bool WritePng(const std::string& path, const unsigned char* pixels, int width, int height, int channels,
                     int stride, std::string& why) {
  const int64_t rows = (static_cast<int64_t>(width) * channels + 1) * height;
  if (width < 1 || height < 1 || (channels != 1 && channels != 4) ||
      static_cast<int64_t>(stride) < static_cast<int64_t>(width) * channels ||
      rows > INT32_MAX / 2 || static_cast<int64_t>(stride) * height > INT32_MAX) {
    why = "a " + std::to_string(width) + "x" + std::to_string(height) + " picture of " + std::to_string(channels) +
          " channel(s) is more than the PNG encoder takes (1 GB)";
    return false;
  }
  std::string png;
  const auto append = [](void* to, void* data, int size) {
    static_cast<std::string*>(to)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, width, height, channels, pixels, stride)) {
    why = "cannot encode the picture";
    return false;
  }
  return WriteDemoFile(path, png.data(), png.size(), why);
}

}  // namespace demo_photo
