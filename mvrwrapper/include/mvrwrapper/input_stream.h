// Byte stream the text reader and the weight-file reader consume.
#pragma once

#include <cstddef>

namespace hpc {
namespace mvrwrapper {

class InputStream {
 public:
  InputStream() = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  virtual ~InputStream();
  // Up to n bytes; returns how many were read (0 at the end).
  virtual size_t read(void* buffer, size_t n) = 0;
  // The next byte (0-255), or -1 at the end.
  virtual int getc() = 0;
  // Moves to offset (whence 0: from the start, 1: from here, 2: from the
  // end) and returns the new position; a target outside the stream stops at
  // its end, so the result differs from the target.
  virtual size_t seek(size_t offset, int whence) = 0;
};

// A stream over bytes the caller keeps alive.
class MemoryInputStream : public InputStream {
 public:
  MemoryInputStream(const void* data, size_t size);
  size_t read(void* buffer, size_t n) override;
  int getc() override;
  size_t seek(size_t offset, int whence) override;
  size_t position() const { return pos_; }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace mvrwrapper
}  // namespace hpc
