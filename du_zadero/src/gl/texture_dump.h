// Diagnostic dump of a GL texture as a 24-bit BMP file.
#pragma once

#include "gl/gl_headers.h"

namespace dovoradad {

// 1 when written; 0 (and no file) for a size that is not positive, a
// texture that cannot be read through a complete framebuffer or a failed
// allocation. The caller's framebuffer binding and pack alignment are kept.
// Needs the calling thread's current GL context.
int save_texture_to_bmp(GLuint texture, int width, int height, const char* path);

}  // namespace dovoradad
