/*
 * Serialises one frame's detection and pictures into a byte stream for the debug record. Each
 * section starts with counts or a fixed-size record that tell a reader how many bytes follow, so
 * the sizes written and the bytes after them must stay in step. A picture given only as a texture
 * is first read back through a temporary framebuffer, which needs the GL context current.
 */
#include "effect/handle/effect_render_debug.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl/gl_texture.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr size_t kDebugFaceBytes = 1312;
static_assert(sizeof(gx_image_t) == 32, "the debug record stores the image record as it lies");

void WriteDebugInt(std::ostream& out, int32_t value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The texture's pixels as tight RGBA rows; empty when it cannot be read.
std::vector<unsigned char> ReadDebugTexture(const gx_effect_texture_t& texture) {
  std::vector<unsigned char> pixels;
  // An empty vector is the failure signal; the picture writer turns it into a record with a null
  // data pointer.
  if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return pixels;
  pixels.resize(static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) * 4);
  GLint savedFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    // While a buffer is bound to GL_PIXEL_PACK_BUFFER, glReadPixels takes its pointer argument as
    // an offset into that buffer instead of client memory.
    GXGLClientMemoryGuard pack(GL_PIXEL_PACK_BUFFER);
    GLint savedAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &savedAlignment);
    // The vector holds tight rows. Under an alignment of 8, a 3-pixel row of 12 bytes would be
    // padded to 16 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, texture.width, texture.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, savedAlignment);
    ok = glGetError() == GL_NO_ERROR;
  }
  // The caller's framebuffer is bound again before the temporary one is deleted, since deleting a
  // bound framebuffer resets the binding to 0.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  if (!ok) {
    DZ_LOGE("debug record: texture %u could not be read", texture.id);
    pixels.clear();
  }
  return pixels;
}

}  // namespace

void AppendDebugDetection(std::ostream& out, const du_zadero_human_action_t& result) {
  // A null array or negative count becomes 0, so the count written matches the face blocks that
  // follow. Two faces without extra bytes take 4 + 4 + 2 * 1312 + 4 = 2636 bytes.
  const int32_t faces = result.p_face ? std::max(result.face_count, 0) : 0;
  WriteDebugInt(out, 1);
  WriteDebugInt(out, faces);
  for (int32_t i = 0; i < faces; ++i) {
    // Zero-filled, so a shorter source is padded and every face block keeps the same size.
    char bytes[kDebugFaceBytes] = {};
    std::memcpy(bytes, &result.p_face[i].face106,
                std::min(sizeof(result.p_face[i].face106), kDebugFaceBytes));
    out.write(bytes, sizeof(bytes));
  }
  const int32_t extra = result.p_extra ? std::max(result.extra_length, 0) : 0;
  WriteDebugInt(out, extra);
  if (extra > 0) out.write(reinterpret_cast<const char*>(result.p_extra), extra);
}

void AppendDebugPicture(std::ostream& out, const gx_image_t* image,
                        const gx_effect_texture_t* texture) {
  gx_image_t record{};
  // Declared outside the branch because record.data points into it until the final write.
  std::vector<unsigned char> readBack;
  if (image) {
    record = *image;
  } else if (texture) {
    readBack = ReadDebugTexture(*texture);
    record.data = readBack.empty() ? nullptr : readBack.data();
    record.pixel_format = GX_PIX_FMT_RGBA8888;
    record.width = texture->width;
    record.height = texture->height;
    record.stride = texture->width * 4;
  }
  out.write(reinterpret_cast<const char*>(&record), sizeof(record));
  // Sized in 64 bits: height x stride overflows int for large pictures.
  if (!record.data || record.height <= 0 || record.stride <= 0) return;
  const int64_t bytes = static_cast<int64_t>(record.height) * record.stride;
  out.write(reinterpret_cast<const char*>(record.data), static_cast<std::streamsize>(bytes));
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
