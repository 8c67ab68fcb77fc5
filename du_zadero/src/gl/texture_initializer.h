// Fills a texture a texture cache has just made (for example to a grey
// level) and tells whether the cache should mipmap it after each upload.
#pragma once

namespace dovoradad {

class GXGLTexture;

class ITextureInitializor {
 public:
  virtual ~ITextureInitializor() = default;
  virtual bool initialize(GXGLTexture& texture) { return initialize(texture, 0); }
  virtual bool initialize(GXGLTexture& texture, int option) {
    (void)option;
    return initialize(texture, false, 0);
  }
  virtual bool initialize(GXGLTexture& texture, bool fill_on_cpu, unsigned level) = 0;
  virtual bool needsMipmaps() = 0;
};

}  // namespace dovoradad
