#include "utils/package/memory_buffer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {

GXMemoryBuffer::GXMemoryBuffer(uint64_t n) : allocated(true) {
  if (n == 0) {
    release = std::free;
    return;
  }
  void* bytes = n <= SIZE_MAX ? std::malloc(static_cast<size_t>(n)) : nullptr;
  if (!bytes) {
    DZ_LOGE("failed to allocate Buffer temp buffer");
    return;
  }
  data = static_cast<unsigned char*>(bytes);
  size = n;
  release = std::free;
}

GXMemoryBuffer::GXMemoryBuffer(void* bytes, uint64_t n, ReleaseFunction release_function)
    : data(static_cast<unsigned char*>(bytes)),
      size(bytes ? n : 0),
      allocated(false),
      release(release_function) {}

GXMemoryBuffer::~GXMemoryBuffer() {
  if (release && data) release(data);
}

void GXImagePtrDeleter::operator()(gx_image_t* image) const {
  if (!image) return;
  if (image->data) std::free(image->data);
  delete image;
}

bool LoadBuiltinResource(const std::string& name, std::shared_ptr<GXMemoryBuffer>& out) {
  return LoadBuiltinResource(GXBuiltinResourceStore::Instance(), name, out);
}

bool LoadBuiltinResource(GXBuiltinResourceStore& store, const std::string& name,
                         std::shared_ptr<GXMemoryBuffer>& out) {
  const std::shared_ptr<const std::string> plain = store.GetDeciphered(name.c_str());
  // A copy of the store's bytes: the buffer is the caller's to change.
  void* bytes = plain && !plain->empty() ? std::malloc(plain->size()) : nullptr;
  if (!bytes) {
    DZ_LOGE("load resource failed: %s", name.c_str());
    return false;
  }
  std::memcpy(bytes, plain->data(), plain->size());
  // The buffer and its control block are one allocation; the bytes are adopted.
  std::unique_ptr<void, void (*)(void*)> owned(bytes, std::free);
  out = std::make_shared<GXMemoryBuffer>(owned.get(), static_cast<uint64_t>(plain->size()),
                                         std::free);
  owned.release();
  return true;
}

}  // namespace ar
}  // namespace dovoradad
