/*
 * Keeps a fixed set of texture slots for image sequences and fills them on demand. prepareTexture
 * first lets evict release the slots with the lowest stamps, then uploads through plainFill or
 * offsetFill; getTexture just stamps a slot and hands it out. Age is judged by the caller's stamps
 * alone, so they have to grow over time.
 */
#include "gl/texture_cache.h"

#include <algorithm>
#include <numeric>

#include "gl/texture_initializer.h"
#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {

GXTextureCacheArray::GXTextureCacheArray(int count, GLenum filter,
                                         ITextureInitializor* initializer)
    : m_entries(static_cast<size_t>(std::max(count, 1))),
      m_filter(filter),
      m_initializer(initializer) {
  setValidCount(count);
}

// Releases nothing itself: a lower count takes effect at the next prepareTexture, which runs the
// eviction.
void GXTextureCacheArray::setValidCount(int n) {
  m_validCount = std::min(std::max(n, 0), size());
}

// An unknown key gives 0, the same answer as a key mapped to slot 0.
int GXTextureCacheArray::lookupIndex(int key) const {
  auto hit = m_indices.find(key);
  return hit == m_indices.end() ? 0 : hit->second;
}

GXTextureCache& GXTextureCacheArray::getTexture(uint32_t stamp, int slot) {
  if (slot < 0 || slot >= size()) {
    throw GXException("out of range in GXTextureCacheArray::getTexture");
  }
  GXTextureCache& entry = m_entries[static_cast<size_t>(slot)];
  entry.setStamp(stamp);
  return entry;
}

void GXTextureCacheArray::evict() {
  int holding = 0;
  for (const GXTextureCache& entry : m_entries) holding += entry.m_textureId != 0 ? 1 : 0;
  if (holding <= m_validCount) return;
  std::vector<size_t> order(m_entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return m_entries[a].m_stamp < m_entries[b].m_stamp;
  });
  // Empty slots are sorted with the filled ones and count towards the drop. With 5 slots stamped
  // 9, 7, 0, 5, 8, slot 2 empty and a valid count of 3, 4 slots hold textures, so 5 - 3 = 2 are
  // dropped: slots 2 and 3.
  const size_t drop = m_entries.size() - static_cast<size_t>(m_validCount);
  for (size_t i = 0; i < drop; ++i) m_entries[order[i]].release();
}

GXTextureCache& GXTextureCacheArray::prepareTexture(uint32_t stamp, int slot,
                                                    const gx_image_t& image, int offset_x,
                                                    int offset_y, int texture_width,
                                                    int texture_height, bool use_initializer) {
  // Running before the fill spares the new texture, but the fill can then leave one holder more
  // than the valid count until the next call.
  evict();
  if (slot < 0 || slot >= size()) {
    throw GXException("out of range in GXTextureCacheArray::prepareTexture");
  }
  GXTextureCache& entry = m_entries[static_cast<size_t>(slot)];
  if (use_initializer) {
    offsetFill(entry, stamp, image, offset_x, offset_y, texture_width, texture_height);
  } else {
    plainFill(entry, stamp, image);
  }
  return entry;
}

namespace {

// Drops a texture whose size is not the image's; false for an image the
// cache cannot upload (logged).
bool CheckImage(GXTextureCache& entry, const gx_image_t& image) {
  if (entry.m_textureId != 0 && (entry.m_width != image.width || entry.m_height != image.height)) {
    entry.release();
  }
  if (image.data == nullptr || image.pixel_format != GX_PIX_FMT_RGBA8888) {
    DZ_LOGE("invalid image passed to GXTextureCache::GXTextureCache");
    return false;
  }
  return true;
}

}  // namespace

void GXTextureCacheArray::plainFill(GXTextureCache& entry, uint32_t stamp,
                                    const gx_image_t& image) {
  if (!CheckImage(entry, image)) return;
  // A texture that already has the image's size keeps its pixels and is only stamped anew.
  if (entry.m_textureId == 0) {
    entry.createWithFilters(GL_RGBA, m_filter, m_filter, image.width, image.height, image.data);
  }
  entry.setStamp(stamp);
}

void GXTextureCacheArray::offsetFill(GXTextureCache& entry, uint32_t stamp,
                                     const gx_image_t& image, int offset_x, int offset_y,
                                     int texture_width, int texture_height) {
  if (!CheckImage(entry, image)) return;
  if (entry.m_textureId == 0) {
    entry.createWithFilters(GL_RGBA, m_filter, m_filter, texture_width, texture_height, nullptr);
    // Storage created from a null pointer has undefined contents, so the initializer runs before
    // the image covers its part.
    if (m_initializer != nullptr) m_initializer->initialize(entry);
  }
  entry.update(offset_x, offset_y, image.width, image.height, image.data);
  // Mipmaps are built from the base level, so they have to follow the upload.
  if (m_initializer != nullptr && m_initializer->needsMipmaps()) {
    entry.genMipmaps();
    entry.setFilterMode(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  }
  entry.setStamp(stamp);
}

void GXTextureCacheArray::releaseTextures() {
  for (GXTextureCache& entry : m_entries) entry.release();
}

}  // namespace dovoradad
