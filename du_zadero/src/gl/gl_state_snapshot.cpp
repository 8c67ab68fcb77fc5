#include "gl/gl_state_snapshot.h"

#include "gl/gl_texture.h"

namespace dovoradad {

GXGLStateSnapshot::GXGLStateSnapshot()
    : capabilities{{GL_BLEND, 0},        {GL_CULL_FACE, 0},    {GL_DEPTH_TEST, 0},
                   {GL_SCISSOR_TEST, 0}, {GL_STENCIL_TEST, 0}, {GL_SAMPLE_ALPHA_TO_COVERAGE, 0}} {}

void GXGLStateSnapshot::save() {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementArrayBuffer);
  if (IsGLES3Available()) {
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pixelPackBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &pixelUnpackBuffer);
  }
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D);
  glGetIntegerv(GL_BLEND_SRC_RGB, &blendSource);
  glGetIntegerv(GL_BLEND_DST_RGB, &blendDestination);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSourceAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDestinationAlpha);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  glGetIntegerv(GL_COLOR_WRITEMASK, colorMask);
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  glGetFloatv(GL_DEPTH_RANGE, depthRange);
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
  glGetIntegerv(GL_FRONT_FACE, &frontFace);
  glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  for (auto& capability : capabilities) capability.second = glIsEnabled(capability.first);
}

void GXGLStateSnapshot::restore() {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementArrayBuffer));
  if (IsGLES3Available()) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pixelPackBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(pixelUnpackBuffer));
  }
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  glActiveTexture(static_cast<GLenum>(activeTexture));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture2D));
  glBlendFuncSeparate(static_cast<GLenum>(blendSource), static_cast<GLenum>(blendDestination),
                      static_cast<GLenum>(blendSourceAlpha),
                      static_cast<GLenum>(blendDestinationAlpha));
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  glColorMask(colorMask[0] != 0, colorMask[1] != 0, colorMask[2] != 0, colorMask[3] != 0);
  glClearDepthf(clearDepth);
  glDepthRangef(depthRange[0], depthRange[1]);
  glDepthFunc(static_cast<GLenum>(depthFunc));
  glDepthMask(depthMask != 0);
  glFrontFace(static_cast<GLenum>(frontFace));
  glCullFace(static_cast<GLenum>(cullFace));
  glLineWidth(lineWidth);
  // A program the caller deleted while it was current was freed when the
  // frame used its own programs; it cannot be put back, so none is current.
  const GLuint saved = static_cast<GLuint>(program);
  glUseProgram(saved != 0 && glIsProgram(saved) ? saved : 0);
  for (const auto& capability : capabilities) {
    if (capability.second == 1) {
      glEnable(capability.first);
    } else {
      glDisable(capability.first);
    }
  }
}

}  // namespace dovoradad
