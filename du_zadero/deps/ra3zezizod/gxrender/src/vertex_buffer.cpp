/*
 * Owns a GL buffer object and fills it, wholly through create or in part through UpdateContent.
 * Both keep the recorded size, target and usage in step with the GL store, because UpdateContent
 * relies on them to check ranges and to rebuild a lost buffer. The 16-bit index variant takes
 * 32-bit indices, narrows them into a temporary vector and passes that to the base class. Every
 * call here that reaches GL needs a current context.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "gxrender/mesh_buffer.h"
#include "gxrender/report.h"

namespace gxrender {

CVertexBuffer::~CVertexBuffer() {
  if (IsValidBuffer()) glDeleteBuffers(1, &name_);
  name_ = 0;
}

bool CVertexBuffer::create(GLenum target, GLenum usage, int64_t size, const void* data) {
  // GL takes the size as a signed pointer-sized value but we record it in 32 bits.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return false;
  // A name GL no longer knows is forgotten without being deleted, and a new one is generated
  // below. A name that is still valid is reused, and glBufferData replaces its store.
  if (name_ != 0 && !glIsBuffer(name_)) {
    GX3D_REPORT("==== de3rido error ==== vbo: non-zero vbo id becomes invalid: %u", name_);
    name_ = 0;
  }
  if (name_ == 0) {
    glGenBuffers(1, &name_);
    if (name_ == 0) return false;
  }
  usage_ = usage;
  target_ = target;
  glBindBuffer(target, name_);
  glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
  // Leaves the target with no buffer bound, whatever was bound before the call.
  glBindBuffer(target, 0);
  size_ = static_cast<int32_t>(size);
  return true;
}

void CVertexBuffer::UpdateContent(int64_t offset, int64_t size, const void* data) {
  // Subtracting size from the limit, once size is known not to be negative, tests the end of the
  // range without adding two unchecked values.
  if (offset < 0 || size < 0 || offset > std::numeric_limits<int32_t>::max() - size) {
    GX3D_REPORT("==== de3rido error ==== UpdateContent out of range: offset %lld size %lld",
                static_cast<long long>(offset), static_cast<long long>(size));
    return;
  }
  if (!IsValidBuffer()) {
    // Rebuilds a store just large enough for this write: offset 16 and size 8 give 24 bytes. The
    // bytes before the offset are left undefined.
    if (!create(target_, usage_, offset + size, nullptr)) {
      GX3D_REPORT("==== de3rido error ==== VBO id invalid during UpdateContent");
      return;
    }
  }
  if (offset + size > size_) {
    // glBufferSubData past the store would leave a GL error and write nothing.
    if (offset == 0) {
      // Only a write from offset 0 may enlarge the store, since glBufferData discards the old
      // contents and this data replaces all of them.
      create(target_, usage_, size, data);
    } else {
      GX3D_REPORT("==== de3rido error ==== UpdateContent past the buffer store: offset %lld size %lld store %d",
                  static_cast<long long>(offset), static_cast<long long>(size), size_);
    }
    return;
  }
  glBindBuffer(target_, name_);
  glBufferSubData(target_, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
  glBindBuffer(target_, 0);
}

namespace {
// Low 16 bits of size / 4 indices; false when the scratch cannot be had.
bool Narrow(int64_t size, const void* data, std::vector<uint16_t>& out) {
  if (size < 0) return false;
  // Bytes after the last whole index are dropped: a size of 10 gives 2 indices.
  const int64_t count = size / 4;
  try {
    out.resize(static_cast<size_t>(count));
  } catch (const std::exception&) {
    return false;
  }
  const uint32_t* in = static_cast<const uint32_t*>(data);
  if (count > 0 && in == nullptr) {
    std::fill(out.begin(), out.end(), 0);
    return true;
  }
  // An index above 65535 wraps: 70000 becomes 4464.
  for (int64_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(in[i] & 0xFFFFu);
  return true;
}
}  // namespace

bool CIndexBuffer16::create(GLenum target, GLenum usage, int64_t size, const void* data) {
  // Refused before the scratch is allocated when the narrowed store could not be recorded.
  if (size < 0 || size / 4 * 2 > std::numeric_limits<int32_t>::max()) return false;
  std::vector<uint16_t> narrowed;
  if (!Narrow(size, data, narrowed)) return false;
  // The size passed on is that of the narrowed data: 12 bytes of input are 3 indices, stored in 6
  // bytes. Null data stays null, so the store is reserved without uploading the zeros from Narrow.
  return CVertexBuffer::create(target, usage, 2 * static_cast<int64_t>(narrowed.size()),
                               data ? narrowed.data() : nullptr);
}

void CIndexBuffer16::UpdateContent(int64_t offset, int64_t size, const void* data) {
  std::vector<uint16_t> narrowed;
  if (!Narrow(size, data, narrowed)) {
    GX3D_REPORT("==== de3rido error ==== VBO id invalid during UpdateContent");
    return;
  }
  CVertexBuffer::UpdateContent(offset, 2 * static_cast<int64_t>(narrowed.size()), narrowed.data());
}

}  // namespace gxrender
