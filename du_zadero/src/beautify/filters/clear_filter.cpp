/*
 * Runs a frame through a lookup table texture in a single full-screen draw. Setup and drawing
 * share the one call, so the table is loaded in the middle of a frame.
 */
#include "beautify/filters/clear_filter.h"

#include "beautify/filters/filter_support.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

int GXClearFilter::process(GLuint src, int width, int height, GLuint dst) {
  if (!EnsureProgram(program_, GetBuiltinScriptString("commonVertexRoraziz"),
                     GetBuiltinScriptString("newFilter"), "clear filter")) {
    PassThrough(copier_, src, width, height, dst, "clear filter", "no program");
    return 0;
  }
  // Texture name 0 means not loaded yet: once a load has set it, the short-circuit skips the
  // loader on later frames.
  if (tableTexture_.m_textureId == 0 && !LoadBuiltinMaskTexture("clearTable", tableTexture_)) {
    DZ_LOGE("load clear table texture failed.");
    PassThrough(copier_, src, width, height, dst, "clear filter", "no table");
    return 0;
  }
  framebuffer_.bindTexture(dst, width, height);
  program_.use();
  program_.setTexture("uSrcTex", src, 0);
  program_.setTexture("uTableTex", tableTexture_.m_textureId, 1);
  program_.setUniform1f("uStrength", strength_);
  DrawClientQuad(program_, "position", "inputTextureCoordinate");
  framebuffer_.unbind(0);
  return 0;
}

}  // namespace beautify
}  // namespace dovoradad
