/*
 * Draws the face and the sequence frame of a matting module into the output texture. Before
 * drawing, the instance's update copies the module's quads, and its render passes them on to the
 * shared renderer. The renderer builds its programs on first use, gets the sequence texture from
 * the module, and draws the face first and the sequence over it. One texture serves every module,
 * so moduleId_ records whose image it holds.
 */
#include "face_effects/face_matting_renderer.h"

#include <algorithm>

#include "face_effects/face_matting_module.h"
#include "face_effects/face_pass.h"
#include "gl/gl_helpers.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {
// Texture corners in strip order as u, v pairs; they must follow the same corner order as
// sequenceQuad, or the image is flipped or twisted.
const float kMattingSequenceCoords[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
}  // namespace

GXFaceMattingRenderInstance::GXFaceMattingRenderInstance(GXFaceMattingModule* module,
                                                         GXFaceMattingRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

int GXFaceMattingRenderInstance::update(const GXRenderFrameContext&) {
  auto* module = static_cast<GXFaceMattingModule*>(module_);
  sequenceQuad = module->sequenceQuad();
  // Checked before the face quads are read, because the module takes them with front(), which is
  // undefined on an empty list.
  hasFace_ = module->hasFaceQuads();
  if (hasFace_) {
    faceTexQuad = module->faceTexQuad();
    windowQuad = module->windowQuad();
  }
  return 0;
}

int GXFaceMattingRenderInstance::render(GXRenderFrameContext& context) {
  if (!renderer_) return -4;
  return renderer_->render(this, context.width, context.height, context.inputTexture,
                           context.outputTexture, context.frameIndex);
}

GXFaceMattingRenderer::~GXFaceMattingRenderer() { release(); }

// A module of another type gives null through the dynamic_cast.
GXRenderInstance* GXFaceMattingRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  auto* matting = dynamic_cast<GXFaceMattingModule*>(module);
  return matting ? new GXFaceMattingRenderInstance(matting, this) : nullptr;
}

void GXFaceMattingRenderer::releaseRemoved(const std::vector<int32_t>&,
                                           const std::vector<int32_t>& moduleIds) {
  // Only the texture belongs to a module; the programs and framebuffer stay for the next one. With
  // moduleId_ at -1 the next module counts as new.
  if (std::find(moduleIds.begin(), moduleIds.end(), moduleId_) != moduleIds.end()) {
    texture_.release();
    moduleId_ = -1;
  }
}

void GXFaceMattingRenderer::release() {
  texture_.release();
  framebuffer_.release();
  if (facePass_) facePass_->release();
  if (sequencePass_) sequencePass_->release();
  facePass_.reset();
  sequencePass_.reset();
  moduleId_ = -1;
}

// Runs on each render but builds only what is missing, so a failed build is tried again on the
// next frame.
void GXFaceMattingRenderer::buildPrograms() {
  const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
  const std::string fragment = GetBuiltinScriptString("commonFragment");
  if (!facePass_) facePass_ = BuildFaceProgram(vertex, fragment, "faceMatting");
  if (!sequencePass_) sequencePass_ = BuildFaceProgram(vertex, fragment, "faceMatting");
}

int GXFaceMattingRenderer::render(GXFaceMattingRenderInstance* instance, int width, int height,
                                  GLuint input, GLuint output, int32_t frameCounter) {
  buildPrograms();
  if (!facePass_ || !sequencePass_) {
    DZ_LOGE("FATAL, program not ready in GXFaceMattingRenderer::render");
    return -4;
  }
  auto* module = static_cast<GXFaceMattingModule*>(instance->getModule());
  if (moduleId_ != module->getModuleId()) {
    // Another module's frame may be in the texture.
    module->forgetUploadedFrame();
    moduleId_ = module->getModuleId();
  }
  // Fetched before the output is bound and cleared, so a missing frame returns with the output
  // untouched.
  const GLuint sequence = module->frameTexture(texture_, frameCounter);
  if (sequence == 0) {
    DZ_LOGE("get faceMatting texture failed, frame: %d, module name: %s", frameCounter,
            module->getName().c_str());
    return -4;
  }
  framebuffer_.bindTexture(output, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kEnable);
  // This blend expects colour already multiplied by alpha: 0.5 at alpha 0.5 over 0.8 gives 0.5 +
  // 0.8 * 0.5 = 0.9.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The face goes first so that it shows only where the sequence frame drawn after it is
  // transparent.
  if (instance->hasFace()) {
    facePass_->use();
    facePass_->setVertexAttribute("position", 2, instance->windowQuad.v);
    facePass_->setVertexAttribute("inputTextureCoordinate", 2, instance->faceTexQuad.v);
    facePass_->setTexture("inputImageTexture", input, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    facePass_->disableVertexAttributes();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  sequencePass_->use();
  sequencePass_->setVertexAttribute("position", 2, instance->sequenceQuad.v);
  sequencePass_->setVertexAttribute("inputTextureCoordinate", 2, kMattingSequenceCoords);
  sequencePass_->setTexture("inputImageTexture", sequence, 1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The sequence was bound to unit 1, so that unit is emptied, and unit 0 is made active again for
  // later code.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  sequencePass_->disableVertexAttributes();
  framebuffer_.unbind(-1);
  return 0;
}

std::unique_ptr<GXKindRenderer> MakeFaceMattingRenderer(const GXRenderKindArgs&) {
  return std::make_unique<GXFaceMattingRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
