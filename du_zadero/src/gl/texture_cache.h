// Texture slots for image sequences: one slot per image, filled from a
// decoded RGBA image on demand; least recently stamped slots give up their
// textures once more slots hold one than the valid count allows.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "du_zadero_image.h"
#include "gl/gl_texture.h"

namespace dovoradad {

class ITextureInitializor;

class GXTextureCache : public GXGLTexture {
 public:
  void setStamp(uint32_t stamp) { m_stamp = stamp; }
  uint32_t stamp() const { return m_stamp; }
  bool isValid() const { return m_textureId != 0; }

  uint32_t m_stamp = 0;
};

class GXTextureCacheArray {
 public:
  // count < 1 still makes one slot; the valid count is count clamped to the
  // slots (a negative count would let an eviction run past them).
  GXTextureCacheArray(int count, GLenum filter, ITextureInitializor* initializer);
  GXTextureCacheArray(const GXTextureCacheArray&) = delete;
  GXTextureCacheArray& operator=(const GXTextureCacheArray&) = delete;

  void setValidCount(int n);
  int getValidCount() const { return m_validCount; }
  int size() const { return static_cast<int>(m_entries.size()); }
  // Throws GXException for a slot out of range.
  GXTextureCache& getTexture(uint32_t stamp, int slot);
  GXTextureCache& prepareTexture(uint32_t stamp, int slot, const gx_image_t& image, int offset_x,
                                 int offset_y, int texture_width, int texture_height,
                                 bool use_initializer);
  void releaseTextures();
  int lookupIndex(int key) const;

 private:
  void evict();
  void plainFill(GXTextureCache& entry, uint32_t stamp, const gx_image_t& image);
  void offsetFill(GXTextureCache& entry, uint32_t stamp, const gx_image_t& image, int offset_x,
                  int offset_y, int texture_width, int texture_height);

  std::vector<GXTextureCache> m_entries;
  std::unordered_map<int, int> m_indices;
  GLenum m_filter;
  int m_validCount = 0;
  ITextureInitializor* m_initializer = nullptr;
};

}  // namespace dovoradad
