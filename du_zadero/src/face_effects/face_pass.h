// What the face-geometry renderers share: the pass-through vertex text of
// every program that samples a texture, the full-frame strip, and the copy
// pass that moves a texture into another through a framebuffer.
#pragma once

#include <memory>

#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"

namespace dovoradad {
namespace ar {
namespace effect {

extern const char kFacePassVertex[];
extern const float kFaceStripPositions[8];
extern const float kFaceStripCoords[8];

// Builds a program from a vertex and a fragment text, or null (logged).
std::unique_ptr<GXGLShaderProgram> BuildFaceProgram(const std::string& vertex,
                                                    const std::string& fragment, const char* what);

class GXFaceCopyPass {
 public:
  // Draws source over the whole of target (width x height) with blending
  // off; false when the program cannot be built.
  bool copy(GLuint source, GLuint target, int width, int height);
  void release();

 private:
  std::unique_ptr<GXGLShaderProgram> program_;
  GXGLFrameBuffer framebuffer_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
