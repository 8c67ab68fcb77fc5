/*
 * Copies the caller's GL state into a GXGLStateSnapshot, switches GL to what the library's passes
 * expect, and writes the saved values back. GXGLStateGuard calls save(), then setPassState(), then
 * publishes the snapshot through a thread-local pointer; its destructor takes the pointer back and
 * calls restore(). save() has to come first, because the two later steps loop over the vectors it
 * sizes. In between, SampleCallerTexture finds the snapshot through that pointer and adds textures
 * whose parameters restore() must put back. The state that needs ES 3 is touched only behind
 * IsGLES3Available() or through vectors left empty without it.
 */
#include "gl/gl_state_snapshot.h"

#include <algorithm>

#include "gl/gl_texture.h"

namespace dovoradad {

namespace {

// The library's passes sample from a few units; the first ones cover them.
constexpr int kSavedTextureUnits = 16;

// Both save() and restore() index this table and pixelStore with the same [k][i], so
// GL_UNPACK_ROW_LENGTH lives in pixelStore[1][0]. These names need ES 3, and every loop over them
// is guarded for that.
constexpr GLenum kPixelStore[2][3] = {
    {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS},
    {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS}};

// The column order is fixed by restore(), which picks values by position: 0 to 2 go to
// glStencilFuncSeparate, 3 to 5 to glStencilOpSeparate and 6 to glStencilMaskSeparate. Reordering
// a row here means changing those indices too.
constexpr GLenum kStencil[2][7] = {
    {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL,
     GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_WRITEMASK},
    {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_FAIL,
     GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_BACK_WRITEMASK}};

// GL writes nothing when a query fails, so the initial 0 is what such a query returns. Use it only
// for names that yield a single integer; a name such as GL_VIEWPORT would write past the variable.
int GetInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// A driver with 32 combined units gives 16 and one with 8 gives 8, so the loops never select a
// unit GL would reject.
int UnitCount() {
  return std::min(kSavedTextureUnits, GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
}

// The minification that reads level 0 alone in place of a mipmapped one.
GLint LevelZeroFilter(GLint filter) {
  // The first word of a mipmapped mode is the filter within a level, and that part is kept:
  // GL_NEAREST_MIPMAP_LINEAR becomes GL_NEAREST, GL_LINEAR_MIPMAP_NEAREST becomes GL_LINEAR.
  switch (filter) {
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR: return GL_NEAREST;
    case GL_LINEAR_MIPMAP_NEAREST:
    case GL_LINEAR_MIPMAP_LINEAR: return GL_LINEAR;
    default: return filter;
  }
}

// Acts on whatever 2D texture is bound on the active unit, so callers bind the intended one first.
void SetSampling(GLint minFilter, GLint wrapS, GLint wrapT) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
}

}  // namespace

// Returns a reference so that the guard can assign through it. The pointer is per thread, so a
// guard on one thread is not seen by calls made on another.
GXGLStateSnapshot*& ActiveGLStateSnapshot() {
  thread_local GXGLStateSnapshot* active = nullptr;
  return active;
}

void SampleCallerTexture(unsigned int name) {
  GXGLStateSnapshot* snapshot = ActiveGLStateSnapshot();
  if (snapshot != nullptr) snapshot->sampleCallerTexture(name);
}

// Switches the texture to level 0 and clamped edges, remembering its parameters only if that
// changes something. The first record wins: a second call with the same name returns early, since
// reading again would store the altered values as the caller's. Under a nested guard, a texture
// the outer one already altered needs no change, so it is not recorded again and goes back when
// the outer guard ends.
void GXGLStateSnapshot::sampleCallerTexture(uint32_t name) {
  if (name == 0 || glIsTexture(name) != GL_TRUE) return;
  for (const CallerTexture& kept : callerTextures)
    if (kept.name == name) return;
  // The texture must be bound to be queried and changed, so the active unit's binding is borrowed
  // here and returned at the end.
  const GLint bound = GetInt(GL_TEXTURE_BINDING_2D);
  // The name binds as a 2D texture: gl_check_input_texture, the one caller,
  // has refused any other.
  glBindTexture(GL_TEXTURE_2D, name);
  CallerTexture kept{name, 0, 0, 0};
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &kept.minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &kept.wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &kept.wrapT);
  const GLint minFilter = LevelZeroFilter(kept.minFilter);
  // A texture with GL_LINEAR and both wraps clamped passes through unrecorded. One with GL_LINEAR
  // and GL_REPEAT keeps its filter, gets clamped, and is stored with GL_REPEAT.
  if (minFilter != kept.minFilter || kept.wrapS != GL_CLAMP_TO_EDGE ||
      kept.wrapT != GL_CLAMP_TO_EDGE) {
    SetSampling(minFilter, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    callerTextures.push_back(kept);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

// This one list drives save(), setPassState() and restore(), so a capability added here is saved,
// turned off for the passes and put back. It is also queried without ES 3, which is why rasterizer
// discard is kept apart.
GXGLStateSnapshot::GXGLStateSnapshot()
    : capabilities{{GL_BLEND, 0},        {GL_CULL_FACE, 0},    {GL_DEPTH_TEST, 0},
                   {GL_SCISSOR_TEST, 0}, {GL_STENCIL_TEST, 0}, {GL_SAMPLE_ALPHA_TO_COVERAGE, 0}} {}

// Only reads, as far as the caller can tell: the vertex array and active unit it switches on the
// way are put back before it returns.
void GXGLStateSnapshot::save() {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  // The passes draw in the default vertex array (setPassState): its element
  // buffer and attribute arrays are what they change, read below.
  if (IsGLES3Available()) {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glBindVertexArray(0);
  }
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementArrayBuffer);
  if (IsGLES3Available()) {
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pixelPackBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &pixelUnpackBuffer);
    // ES 3 has separate draw and read framebuffers; GL_FRAMEBUFFER_BINDING above gives the draw
    // one, so the read one is asked for separately.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) pixelStore[k][i] = GetInt(kPixelStore[k][i]);
  }
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  // Kept apart from textureUnits because the active unit may lie beyond the saved ones: with unit
  // 20 active, the loop over at most 16 units would miss its binding.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D);
  textureUnits.assign(static_cast<size_t>(UnitCount()), 0);
  // Left empty without ES 3, which turns the sampler loops in setPassState() and restore() into
  // no-ops.
  samplerUnits.assign(IsGLES3Available() ? textureUnits.size() : 0, 0);
  for (size_t unit = 0; unit < textureUnits.size(); ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    textureUnits[unit] = GetInt(GL_TEXTURE_BINDING_2D);
    if (!samplerUnits.empty()) samplerUnits[unit] = GetInt(GL_SAMPLER_BINDING);
  }
  glActiveTexture(static_cast<GLenum>(activeTexture));
  // Attribute{} zeroes every field, so without ES 3 integer and divisor stay 0 and restore() takes
  // the glVertexAttribPointer path.
  attributes.assign(static_cast<size_t>(GetInt(GL_MAX_VERTEX_ATTRIBS)), Attribute{});
  for (size_t index = 0; index < attributes.size(); ++index) {
    Attribute& a = attributes[index];
    const GLuint i = static_cast<GLuint>(index);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
    if (IsGLES3Available()) {
      glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &a.integer);
      glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &a.divisor);
    }
    glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
  }
  glGetIntegerv(GL_BLEND_SRC_RGB, &blendSource);
  glGetIntegerv(GL_BLEND_DST_RGB, &blendDestination);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSourceAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDestinationAlpha);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquation[0]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquation[1]);
  glGetFloatv(GL_BLEND_COLOR, blendColor);
  for (int face = 0; face < 2; ++face)
    for (int i = 0; i < 7; ++i) stencil[face][i] = GetInt(kStencil[face][i]);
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
  if (IsGLES3Available()) rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
  if (IsGLES3Available()) glBindVertexArray(static_cast<GLuint>(vertexArray));
}

// Needs save() to have run: the counts of attribute arrays and sampler units come from it, and the
// caller's values would otherwise be lost.
void GXGLStateSnapshot::setPassState() {
  // The passes draw whole frames: none of the caller's tests, blending or
  // masks may reach them.
  for (const auto& capability : capabilities) glDisable(capability.first);
  if (IsGLES3Available()) glDisable(GL_RASTERIZER_DISCARD);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Passes that blend set their factors, never the equation.
  glBlendEquation(GL_FUNC_ADD);
  // The 3D passes that cull choose only whether to and, some of them, which
  // faces; those that test depth set the test and mask, not the range. Their
  // models are wound, culled and mapped to depth as GL's defaults have it.
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glDepthRangef(0.0f, 1.0f);
  // They draw from client arrays, which only the default vertex array
  // takes; the caller's own is set aside untouched, and none of the
  // caller's arrays is read.
  if (IsGLES3Available()) glBindVertexArray(0);
  for (size_t index = 0; index < attributes.size(); ++index)
    glDisableVertexAttribArray(static_cast<GLuint>(index));
  // With a buffer bound here, GL would take a client array's address as an offset into that
  // buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Their textures are sampled as they set them up.
  for (size_t unit = 0; unit < samplerUnits.size(); ++unit)
    glBindSampler(static_cast<GLuint>(unit), 0);
  // They upload from and read back to memory.
  if (IsGLES3Available()) {
    // A bound pixel buffer likewise turns the memory pointer of an upload or readback into an
    // offset. Row lengths matter too: with a caller's unpack row length of 100, a 64-pixel-wide
    // upload would step 100 pixels between rows.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (const auto& names : kPixelStore)
      for (GLenum name : names) glPixelStorei(name, 0);
  }
}

void GXGLStateSnapshot::restore() {
  // The units' bindings are put back below, after these.
  for (const CallerTexture& kept : callerTextures) {
    // The texture may have been deleted since it was recorded, and binding a deleted name would
    // create a new, empty texture under it.
    if (glIsTexture(kept.name) != GL_TRUE) continue;
    glBindTexture(GL_TEXTURE_2D, kept.name);
    SetSampling(kept.minFilter, kept.wrapS, kept.wrapT);
  }
  // Emptied so that a later save and restore on this snapshot does not apply old parameters again.
  callerTextures.clear();
  // GL_FRAMEBUFFER sets both the draw and the read binding in ES 3, so the read framebuffer has to
  // be bound after this.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
  if (IsGLES3Available()) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    // The saved attributes belong to the default vertex array, so it must be current while they
    // are written. It is also the only one that accepts client pointers, those saved with buffer
    // 0.
    glBindVertexArray(0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pixelPackBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(pixelUnpackBuffer));
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) glPixelStorei(kPixelStore[k][i], pixelStore[k][i]);
  }
  for (size_t index = 0; index < attributes.size(); ++index) {
    const Attribute& a = attributes[index];
    const GLuint i = static_cast<GLuint>(index);
    // The pointer calls below capture the buffer bound at that moment, so each attribute's own
    // buffer is bound first.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(a.buffer));
    // Integer attributes need their own call; glVertexAttribPointer would make the shader receive
    // them as floats.
    if (a.integer != 0) {
      glVertexAttribIPointer(i, a.size, static_cast<GLenum>(a.type), a.stride, a.pointer);
    } else {
      glVertexAttribPointer(i, a.size, static_cast<GLenum>(a.type), a.normalized != 0, a.stride,
                            a.pointer);
    }
    if (IsGLES3Available()) glVertexAttribDivisor(i, static_cast<GLuint>(a.divisor));
    if (a.enabled != 0) {
      glEnableVertexAttribArray(i);
    } else {
      glDisableVertexAttribArray(i);
    }
  }
  // The element buffer binding is part of the vertex array, so it goes back before the switch to
  // the caller's. The array buffer binding is not, and follows the attribute loop because that
  // loop overwrites it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementArrayBuffer));
  if (IsGLES3Available()) glBindVertexArray(static_cast<GLuint>(vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  for (size_t unit = 0; unit < textureUnits.size(); ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureUnits[unit]));
  }
  for (size_t unit = 0; unit < samplerUnits.size(); ++unit)
    glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplerUnits[unit]));
  // The loop above leaves the last saved unit active, so the caller's unit is selected before its
  // 2D binding is put back.
  glActiveTexture(static_cast<GLenum>(activeTexture));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture2D));
  glBlendEquationSeparate(static_cast<GLenum>(blendEquation[0]),
                          static_cast<GLenum>(blendEquation[1]));
  glBlendColor(blendColor[0], blendColor[1], blendColor[2], blendColor[3]);
  const GLenum faces[2] = {GL_FRONT, GL_BACK};
  for (int face = 0; face < 2; ++face) {
    const int* st = stencil[face];
    glStencilFuncSeparate(faces[face], static_cast<GLenum>(st[0]), st[1],
                          static_cast<GLuint>(st[2]));
    glStencilOpSeparate(faces[face], static_cast<GLenum>(st[3]), static_cast<GLenum>(st[4]),
                        static_cast<GLenum>(st[5]));
    glStencilMaskSeparate(faces[face], static_cast<GLuint>(st[6]));
  }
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
    // The stored value is what glIsEnabled returned, 1 for on and 0 for off.
    if (capability.second == 1) {
      glEnable(capability.first);
    } else {
      glDisable(capability.first);
    }
  }
  if (IsGLES3Available()) {
    if (rasterizerDiscard == 1) {
      glEnable(GL_RASTERIZER_DISCARD);
    } else {
      glDisable(GL_RASTERIZER_DISCARD);
    }
  }
}

}  // namespace dovoradad
