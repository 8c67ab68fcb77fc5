// The render targets of the mask effects: RGBA, linear, clamped textures of
// the frame's size, kept while the size holds and made again when it
// changes.
#pragma once

#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

inline bool EnsureRgbaTarget(GXGLTexture& texture, int width, int height) {
  if (texture.m_textureId != 0 && texture.m_width == width && texture.m_height == height)
    return true;
  return texture.createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
