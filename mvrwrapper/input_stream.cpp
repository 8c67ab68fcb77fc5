/*
 * Serves reads from a caller's memory block without copying it, so the block must outlive the
 * stream; reads, single bytes and seeks share one position, which stays within 0 and the size.
 */
#include "mvrwrapper/input_stream.h"

#include <cstring>

namespace hpc {
namespace mvrwrapper {

InputStream::~InputStream() = default;

MemoryInputStream::MemoryInputStream(const void* data, size_t size)
    : data_(static_cast<const unsigned char*>(data)), size_(data == nullptr ? 0 : size) {}

size_t MemoryInputStream::read(void* buffer, size_t n) {
  const size_t left = size_ - pos_;
  if (n > left) n = left;
  if (n > 0) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

// Bytes are unsigned, so 0xFF comes back as 255 and cannot be mistaken for the -1 at the end.
int MemoryInputStream::getc() { return pos_ < size_ ? data_[pos_++] : -1; }

// Comparing with the space left avoids overflow in base + offset. With size 10, position 4 and
// whence 1, an offset of 8 exceeds 6 and lands at 10.
size_t MemoryInputStream::seek(size_t offset, int whence) {
  size_t base = 0;
  if (whence == 1) base = pos_;
  if (whence == 2) base = size_;
  pos_ = offset > size_ - base ? size_ : base + offset;
  return pos_;
}

}  // namespace mvrwrapper
}  // namespace hpc
