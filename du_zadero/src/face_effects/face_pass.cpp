/*
 * Builds shader programs for the face renderers and copies one texture into another by drawing a
 * full-frame strip. The copy program is built on the first copy and kept until release, after
 * which a new copy builds it again.
 */
#include "face_effects/face_pass.h"

#include "gl/gl_helpers.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

const char kFacePassVertex[] =
    "precision highp float;\nattribute vec4 aPosition;\nattribute vec2 aTexCoord;\nvarying vec2 "
    "vTexCoord;\nvoid main () {\n   gl_Position = aPosition;\n   vTexCoord = aTexCoord;\n}";
const float kFaceStripPositions[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
// Pairs with the positions above as u = (x + 1) / 2 and v = (y + 1) / 2, so corner (-1, 1) reads
// (0, 1) and the copy is not flipped.
const float kFaceStripCoords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};

namespace {
const char kFaceCopyFragment[] =
    "precision mediump float;\nvarying vec2 vTexCoord;\nuniform sampler2D uSrcTex;\nvoid main() "
    "{\n   gl_FragColor = texture2D(uSrcTex, vTexCoord);\n}";
}  // namespace

std::unique_ptr<GXGLShaderProgram> BuildFaceProgram(const std::string& vertex,
                                                    const std::string& fragment, const char* what) {
  auto program = std::make_unique<GXGLShaderProgram>();
  if (vertex.empty() || fragment.empty() || !program->create(vertex, fragment)) {
    DZ_LOGE("%s program create failed.", what);
    return nullptr;
  }
  return program;
}

// Source and target must be different textures, since sampling the texture being drawn into is
// undefined in GL.
bool GXFaceCopyPass::copy(GLuint source, GLuint target, int width, int height) {
  if (!program_) program_ = BuildFaceProgram(kFacePassVertex, kFaceCopyFragment, "copy");
  if (!program_) return false;
  // With blending on, source alpha would mix old target content into the copy.
  GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
  framebuffer_.bindTexture(target, width, height);
  program_->use();
  program_->setVertexAttribute("aPosition", 2, kFaceStripPositions);
  program_->setVertexAttribute("aTexCoord", 2, kFaceStripCoords);
  program_->setTexture("uSrcTex", source, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program_->disableVertexAttributes();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  framebuffer_.unbind(-1);
  return true;
}

void GXFaceCopyPass::release() {
  if (program_) program_->release();
  program_.reset();
  framebuffer_.release();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
