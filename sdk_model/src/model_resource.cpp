/*
 * Gives a file, a memory range and an archive member one way to be sized, sought and read.
 * Constructors report bad input through error_, after which reads return 0 items. A ModelFile is a
 * view: it keeps its own position and seeks its parent before reading. get_copy draws a whole
 * resource into a buffer that the new resource owns.
 */
#include "model_resource.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "dz/assert.h"
#include "dz/regular_file.h"

namespace protector {

namespace {

// Members and packages are addressed with 32-bit signed sizes and offsets.
constexpr uint64_t kMaxPackageBytes = uint64_t{INT32_MAX};

}  // namespace

FileModelResource::FileModelResource(const char* path) : ModelResource(path != nullptr ? path : "") {
  // A stream without a size (a pipe, a folder) cannot be taken in whole.
  const dz::FileOpen opened = dz::OpenRegularFile(path, &file_, &size_);
  if (opened != dz::FileOpen::kOpened)
    error_ = opened == dz::FileOpen::kMissing ? kResourceOpenFailed : kResourceNotRegular;
}

FileModelResource::~FileModelResource() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileModelResource::Seek(uint64_t offset) {
  if (error_ != 0) return;
  // At or past the end the next read gets nothing, as from a memory range;
  // the clamp keeps the offset inside off_t.
  fseeko(file_, static_cast<off_t>(std::min(offset, size_)), SEEK_SET);
}

size_t FileModelResource::Read(void* dst, size_t item_size, size_t item_count) {
  if (error_ != 0) return 0;
  return std::fread(dst, item_size, item_count, file_);
}

// The empty deleter leaves the bytes with the caller.
MemoryModelResource::MemoryModelResource(unsigned char* begin, unsigned char* end)
    : ModelResource(""), begin_(begin), owner_(begin, [](unsigned char*) {}), end_(end) {
  if (begin == nullptr || end == nullptr || begin >= end) error_ = kResourceEmptyRange;
}

// begin_ must be declared before owner_: members are initialised in declaration order, and the
// move empties buffer.
MemoryModelResource::MemoryModelResource(std::shared_ptr<unsigned char> buffer, unsigned char* end)
    : ModelResource(""), begin_(buffer.get()), owner_(std::move(buffer)), end_(end) {
  if (begin_ == nullptr || end == nullptr || begin_ >= end) error_ = kResourceEmptyRange;
}

uint64_t MemoryModelResource::Size() {
  return error_ != 0 ? 0 : static_cast<uint64_t>(end_ - begin_);
}

// Not clamped: a cursor past the end makes Read return 0.
void MemoryModelResource::Seek(uint64_t offset) { cursor_ = offset; }

size_t MemoryModelResource::Read(void* dst, size_t item_size, size_t item_count) {
  const uint64_t size = Size();
  if (error_ != 0 || cursor_ >= size || item_size == 0) return 0;
  // Whole items only: with 6 bytes left and items of 4, one is read and 2 bytes stay. Dividing
  // avoids an overflow of count times size.
  const size_t items = static_cast<size_t>(std::min<uint64_t>(item_count, (size - cursor_) / item_size));
  if (items == 0) return 0;
  std::memcpy(dst, begin_ + cursor_, items * item_size);
  cursor_ += items * item_size;
  return items;
}

ModelFile::ModelFile(std::string name, ResourcePtr parent, int32_t size, int32_t offset)
    : ModelResource(std::move(name)), parent_(std::move(parent)), size_(size), offset_(offset) {
  if (parent_ == nullptr) {
    error_ = kResourceEmptyRange;
    return;
  }
  if (parent_->ErrorCode() != 0) {
    error_ = parent_->ErrorCode();
    // A failed view drops its parent, so methods must test error_ before they use it.
    parent_.reset();
    return;
  }
  // Members are parsed in place through Data: a view never reaches past its
  // parent's bytes.
  if (size < 0 || offset < 0 ||
      static_cast<uint64_t>(size) + static_cast<uint64_t>(offset) > parent_->Size()) {
    error_ = kResourceShortRead;
    parent_.reset();
  }
}

size_t ModelFile::Read(void* dst, size_t item_size, size_t item_count) {
  const uint64_t size = static_cast<uint64_t>(size_);
  if (error_ != 0 || position_ >= size || item_size == 0) return 0;
  const size_t items = static_cast<size_t>(std::min<uint64_t>(item_count, (size - position_) / item_size));
  if (items == 0) return 0;
  // Views of one parent share its position, so each read has to seek first: offset 512 at position
  // 100 reads from 612.
  parent_->Seek(static_cast<uint64_t>(offset_) + position_);
  const size_t got = parent_->Read(dst, item_size, items);
  position_ += got * item_size;
  return got;
}

const unsigned char* ModelFile::Data() {
  if (error_ != 0) return nullptr;
  const unsigned char* base = parent_->Data();
  // Adding the offset to a null base would give a pointer that no longer tests as null.
  return base != nullptr ? base + offset_ : nullptr;
}

ResourcePtr get_copy(ModelResource& res, int& error) {
  error = 0;
  // Callers must test the code first, as OpenSubPackage does.
  DZ_ASSERT(res.ErrorCode() == 0);
  const uint64_t size = res.Size();
  if (size > kMaxPackageBytes) {
    error = kResourceShortRead;
    return nullptr;
  }
  // nothrow turns a failed allocation into an error code; the array deleter is needed because the
  // shared_ptr would otherwise call plain delete.
  std::shared_ptr<unsigned char> buffer(new (std::nothrow) unsigned char[size],
                                        std::default_delete<unsigned char[]>());
  if (buffer == nullptr) {
    error = kResourceShortRead;
    return nullptr;
  }
  res.Seek(0);
  // One item of the full size makes it all or nothing. An empty resource fails too, since items of
  // size 0 count as 0.
  if (res.Read(buffer.get(), static_cast<size_t>(size), 1) != 1) {
    error = kResourceShortRead;
    return nullptr;
  }
  // Worked out before the move empties buffer.
  unsigned char* end = buffer.get() + size;
  auto copy = std::make_shared<MemoryModelResource>(std::move(buffer), end);
  copy->set_name(res.name());
  return copy;
}

}  // namespace protector
