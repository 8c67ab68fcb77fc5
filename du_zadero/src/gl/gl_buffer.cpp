/*
 * Wraps GL buffer names in two owning classes and adds a scoped capability switch and a state
 * reset. GXGLBufferObj logs its errors, tracks the size of its store and grows it when a write
 * needs more; GXGLVertexBuffer reports failure by its return value at most and replaces the whole
 * store on each upload. Both create their name lazily and remember target and usage for later
 * calls. Their destructors delete the name through GL, so the owning context should be current
 * when they run.
 */
#include "gl/gl_buffer.h"

#include <limits>

#include "gl/gl_texture.h"
#include "utils/log.h"

namespace dovoradad {

GXGLBufferObj::~GXGLBufferObj() { release(); }

bool GXGLBufferObj::create(GLenum target, int64_t size, const void* data, GLenum usage,
                           bool unbind) {
  // m_size has 32 bits, hence the limit of 4294967295 bytes. Zero is accepted, but isValid() then
  // stays false.
  if (size < 0 || size > std::numeric_limits<uint32_t>::max()) {
    DZ_LOGE("GXGLBufferObj::create - invalid size %lld", static_cast<long long>(size));
    return false;
  }
  // A repeated create keeps the name and replaces only the store, target and usage.
  if (m_id == 0) {
    glGenBuffers(1, &m_id);
    LogGLError("GXGLBufferObj::create - 1");
    if (m_id == 0) {
      DZ_LOGE("create PBO failed, GL error: %x", glGetError());
      return false;
    }
  }
  glBindBuffer(target, m_id);
  LogGLError("GXGLBufferObj::create - 2");
  glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
  LogGLError("GXGLBufferObj::create - 3");
  // A pixel-pack or unpack buffer left bound makes GL read the pointer of later pixel transfers as
  // an offset into it.
  if (unbind) glBindBuffer(target, 0);
  m_target = target;
  m_usage = usage;
  m_size = static_cast<uint32_t>(size);
  LogGLError("GXGLBufferObj::create");
  return true;
}

bool GXGLBufferObj::udpateSub(int64_t offset, int64_t size, const void* data, bool unbind) {
  if (m_id == 0) {
    DZ_LOGE("PBO needs create first");
    return false;
  }
  if (offset < 0 || size < 0 || offset + size > std::numeric_limits<uint32_t>::max()) {
    DZ_LOGE("GXGLBufferObj::udpateSub - invalid range, offset: %lld, size: %lld",
            static_cast<long long>(offset), static_cast<long long>(size));
    return false;
  }
  glBindBuffer(m_target, m_id);
  const int64_t end = offset + size;
  // With a store of 100 bytes, 40 bytes at offset 80 end at 120: the store is made anew with 120
  // bytes, and bytes 0 to 79 are undefined until written again. A write that fits keeps the rest.
  if (end > m_size) {
    m_size = static_cast<uint32_t>(end);
    glBufferData(m_target, static_cast<GLsizeiptr>(end), nullptr, m_usage);
  }
  glBufferSubData(m_target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
  if (unbind) glBindBuffer(m_target, 0);
  LogGLError("GXGLBufferObj::udpateSub");
  return true;
}

// Does not shrink the store: 60 bytes into a store of 100 leave getSize() at 100 and the last 40
// bytes as they were.
bool GXGLBufferObj::update(int64_t size, const void* data, bool unbind) {
  return udpateSub(0, size, data, unbind);
}

bool GXGLBufferObj::bind() {
  if (m_id == 0) {
    DZ_LOGE("PBO needs create first");
    return false;
  }
  glBindBuffer(m_target, m_id);
  return true;
}

void GXGLBufferObj::unbind() { glBindBuffer(m_target, 0); }

bool GXGLBufferObj::isValid() const { return m_id != 0 && m_size != 0 && glIsBuffer(m_id); }

// Target and usage are kept, but with the name gone create() has to run before the next write or
// bind.
void GXGLBufferObj::release() {
  if (m_id == 0) return;
  glDeleteBuffers(1, &m_id);
  m_id = 0;
  m_size = 0;
}

GXGLVertexBuffer::~GXGLVertexBuffer() {
  if (m_id != 0) glDeleteBuffers(1, &m_id);
  m_id = 0;
  m_target = 0;
  m_usage = 0;
}

bool GXGLVertexBuffer::setData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  if (m_id == 0) {
    glGenBuffers(1, &m_id);
    if (m_id == 0) return false;
  }
  m_target = target;
  m_usage = usage;
  glBindBuffer(target, m_id);
  glBufferData(target, size, data, usage);
  glBindBuffer(target, 0);
  return true;
}

// Leaves the buffer bound, as resetData does, while setData unbinds it.
void GXGLVertexBuffer::update(GLsizeiptr size, const void* data) {
  if (m_id == 0 || m_target == 0 || m_usage == 0) return;
  glBindBuffer(m_target, m_id);
  glBufferData(m_target, size, data, m_usage);
}

bool GXGLVertexBuffer::resetData(GLsizeiptr size, const void* data, GLenum usage) {
  if (m_id == 0 || m_target == 0) return false;
  m_usage = usage;
  glBindBuffer(m_target, m_id);
  glBufferData(m_target, size, data, usage);
  return true;
}

// Tests nothing, so the name and m_target must already be set.
void GXGLVertexBuffer::upload(GLsizeiptr size, const void* data, bool unbind) {
  glBindBuffer(m_target, m_id);
  glBufferData(m_target, size, data, m_usage);
  if (unbind) glBindBuffer(m_target, 0);
}

// Makes only the name. bind(), update() and resetData() still refuse until m_target is set, by
// setData or directly.
bool GXGLVertexBuffer::generate() {
  if (m_id != 0) return true;
  glGenBuffers(1, &m_id);
  return m_id != 0;
}

bool GXGLVertexBuffer::bind() {
  if (m_id == 0 || m_target == 0) return false;
  glBindBuffer(m_target, m_id);
  return true;
}

void GXGLVertexBuffer::unbind() {
  if (m_id != 0 && m_target != 0) glBindBuffer(m_target, 0);
}

// If the state already matches, restore_ stays 0 and the destructor does nothing, even when the
// capability was changed inside the scope.
GXGLCapabilityGuard::GXGLCapabilityGuard(GLenum capability, int wanted)
    : capability_(capability) {
  GLboolean state = GL_FALSE;
  glGetBooleanv(capability, &state);
  const int current = state == GL_TRUE ? kEnable : kDisable;
  if (current == wanted) return;
  restore_ = current;
  if (wanted == kDisable) {
    glDisable(capability);
  } else if (wanted == kEnable) {
    glEnable(capability);
  }
}

GXGLCapabilityGuard::~GXGLCapabilityGuard() {
  if (restore_ == kDisable) {
    glDisable(capability_);
  } else if (restore_ == kEnable) {
    glEnable(capability_);
  }
  restore_ = 0;
}

void ResetGLState() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // This binding is part of the vertex array object, so one that is bound at this moment loses its
  // element buffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

}  // namespace dovoradad
