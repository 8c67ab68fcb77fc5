/*
 * Wraps GL textures, framebuffers and shader programs in objects that hold the GL names and turn
 * GL errors into result codes. A typical operation drops a stale error, makes its GL calls and
 * then reports what they raised. The draw pass ties the pieces together: a prepare call sets
 * capabilities, activates the program, points it at the vertex vectors and gives each texture a
 * unit, the caller draws, and finishOperation() takes the bindings down and empties the arrays. GL
 * reads those vectors as client memory during the draw, so they must stay unchanged from prepare
 * to draw. Creating, using and destroying the objects needs their GL context current.
 */
#include "gl/gl_code_objects.h"

#include <cstdio>
#include <cstdlib>

#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// Codes 0, 2 and 3 have their own formats; any other value, including the m_format default of 1,
// means four-byte RGBA. Uploads and framebuffer reads share this table, so a new code has to suit
// both.
GLenum FormatOfCode(int code) {
  switch (code) {
    case 0: return GL_RGB;
    case 2: return GL_LUMINANCE;
    case 3: return GL_LUMINANCE_ALPHA;
    default: return GL_RGBA;
  }
}

// GL keeps an error until somebody reads it. Dropping a leftover one first keeps an operation from
// being blamed for an earlier caller's mistake.
void ClearGLError() { (void)glGetError(); }

}  // namespace

int ReportGLError(const char* label) {
  // Reading the error also resets it, so a second report straight after this one answers 0.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return 0;
  // The error is logged in decimal: GL_INVALID_ENUM, 0x0500, appears as 1280.
  DZ_LOGE("\n error: %d %s \n", static_cast<int>(error), label);
  return -4;
}

// ---- texture ---------------------------------------------------------------

GXTextureObject::~GXTextureObject() {
  // Adopted textures belong to whoever made them, so only a texture with m_owned set is deleted
  // here.
  if (m_owned && m_id != 0 && glIsTexture(m_id)) glDeleteTextures(1, &m_id);
}

// Makes or refills the texture and leaves it bound on the active unit, unlike the update calls,
// which bind 0 at the end. Null pixels reserve storage with undefined contents, as a render target
// needs.
int GXTextureObject::create(int width, int height, int format, const void* pixels) {
  ClearGLError();
  // Starting from 0 means that a query which writes nothing makes every positive size fail the
  // check below. With a limit of 4096, a width of 5000 returns -5 before any texture name is
  // generated.
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (width > limit || height > limit) {
    DZ_LOGE("%s: texture size exceed limitation: %d\n", "create", limit);
    return -5;
  }
  if (m_id == 0) glGenTextures(1, &m_id);
  if (width <= 0 || height <= 0) return -5;
  // update() has no size arguments of its own: it uploads with the size and format stored here.
  m_width = width;
  m_height = height;
  m_format = format;
  const GLenum gl_format = FormatOfCode(format);
  // The pixels (or no pixels) are the caller's memory, not an offset into an
  // unpack buffer the application left bound.
  GXGLClientMemoryGuard client(GL_PIXEL_UNPACK_BUFFER);
  glBindTexture(GL_TEXTURE_2D, m_id);
  // Only level 0 is ever filled, while GL's default minifying filter expects mipmaps and would
  // leave the texture incomplete. Edge clamping is also what GL ES 2 demands for sizes that are
  // not powers of two.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The internal format repeats the pixel format because GL ES 2 requires the two to match.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl_format), width, height, 0, gl_format,
               GL_UNSIGNED_BYTE, pixels);
  m_owned = true;
  return ReportGLError("create");
}

// Switches the object to a texture made elsewhere. A name that is 0 or no live texture is ignored:
// the present texture stays, and only its wrap and filter fields are read again.
int GXTextureObject::createWithTextureID(GLuint texture) {
  ClearGLError();
  if (texture != 0 && glIsTexture(texture)) {
    // Adopting a caller's texture: a texture this object made is released
    // first, or the destructor would delete the adopted one.
    if (m_owned && m_id != 0 && m_id != texture && glIsTexture(m_id)) {
      glDeleteTextures(1, &m_id);
    }
    // Handing the object its own texture back keeps ownership. An owner of 7 given 7 still deletes
    // it later; given 9, it deletes 7 and holds 9 without owning it.
    if (m_id != texture) m_owned = false;
    m_id = texture;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_id);
  // These queries answer for the texture bound to the active unit, so the bind above has to come
  // first.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &m_wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &m_wrapT);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &m_magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &m_minFilter);
  return ReportGLError("createWithTextureID");
}

// Binds on whichever unit is active, so the caller picks the unit first. GL refuses a name that
// was first bound to another target, which comes back as -4.
int GXTextureObject::bind() {
  ClearGLError();
  glBindTexture(GL_TEXTURE_2D, m_id);
  return ReportGLError("bind");
}

// Updates copy the caller's memory: without pixels there is nothing to copy,
// and a sub-image from a null pointer reads address 0 on drivers that do not
// skip it.
int GXTextureObject::update(const void* pixels) {
  if (pixels == nullptr) return -5;
  GXGLClientMemoryGuard client(GL_PIXEL_UNPACK_BUFFER);
  bind();
  const GLenum format = FormatOfCode(m_format);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, format, GL_UNSIGNED_BYTE, pixels);
  const int code = ReportGLError("update");
  // The unit is left with texture 0, not with what was bound before the call; a caller in the
  // middle of a draw has to bind again.
  glBindTexture(GL_TEXTURE_2D, 0);
  return code;
}

int GXTextureObject::subUpdate(const void* pixels, int x, int y, int width, int height) {
  if (width < x || height < y || pixels == nullptr) return -5;
  GXGLClientMemoryGuard client(GL_PIXEL_UNPACK_BUFFER);
  bind();
  // The rectangle starts at x, y and must lie inside the texture. In a texture 100 wide, x 60 with
  // width 50 ends at 110, which GL rejects as an invalid value and this method returns as -4.
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, FormatOfCode(m_format), GL_UNSIGNED_BYTE,
                  pixels);
  const int code = ReportGLError("subUpdate");
  glBindTexture(GL_TEXTURE_2D, 0);
  return code;
}

// Sets a pair of parameters under one report, so a -4 does not tell which of the two GL refused.
// The label carries the public method's name into the log.
int GXTextureObject::setParameters(GLenum a, int va, GLenum b, int vb, const char* label) {
  bind();
  glTexParameteri(GL_TEXTURE_2D, a, va);
  glTexParameteri(GL_TEXTURE_2D, b, vb);
  const int code = ReportGLError(label);
  glBindTexture(GL_TEXTURE_2D, 0);
  return code;
}

int GXTextureObject::setFilter(int min_filter, int mag_filter) {
  return setParameters(GL_TEXTURE_MIN_FILTER, min_filter, GL_TEXTURE_MAG_FILTER, mag_filter,
                       "setFilter");
}

int GXTextureObject::setWrap(int wrap_s, int wrap_t) {
  return setParameters(GL_TEXTURE_WRAP_S, wrap_s, GL_TEXTURE_WRAP_T, wrap_t, "setWrap");
}

// Asks GL itself and not the fields filled by createWithTextureID(), so changes made outside this
// object are seen too.
int GXTextureObject::getParameter(GLenum name, int* out, const char* label) {
  bind();
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  const int code = ReportGLError(label);
  // If the query fails, the caller receives the 0 set above together with the -4. A null out is
  // allowed and leaves just the code.
  if (out != nullptr) *out = value;
  glBindTexture(GL_TEXTURE_2D, 0);
  return code;
}

int GXTextureObject::getMinFilter(int* out) {
  return getParameter(GL_TEXTURE_MIN_FILTER, out, "getMinFilter");
}
int GXTextureObject::getMagFilter(int* out) {
  return getParameter(GL_TEXTURE_MAG_FILTER, out, "getMagFilter");
}
int GXTextureObject::getWrapS(int* out) { return getParameter(GL_TEXTURE_WRAP_S, out, "getWrapS"); }
int GXTextureObject::getWrapT(int* out) { return getParameter(GL_TEXTURE_WRAP_T, out, "getWrapT"); }

// On -4 the caller's variable stays untouched. GL counts a generated name as a texture only after
// its first bind, so a name that was never bound fails isValid().
int GXTextureObject::getId(GLuint* out) const {
  if (!isValid()) return -4;
  if (out != nullptr) *out = m_id;
  return 0;
}

// Forgets the size and the attribute names in any case, but deletes and clears the id only for an
// owned texture. An adopted one keeps its id and stays usable through bind().
void GXTextureObject::release() {
  m_width = m_height = 0;
  m_positionName = nullptr;
  m_coordinateName = nullptr;
  if (m_owned && m_id != 0 && glIsTexture(m_id)) {
    glDeleteTextures(1, &m_id);
    // Clearing the id and the flag stops the destructor from deleting a name that GL may have
    // given out again.
    m_id = 0;
    m_owned = false;
  }
}

// ---- framebuffer -----------------------------------------------------------

int GXFrameBufferObject::create(int width, int height) {
  ClearGLError();
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  // A generated name becomes a framebuffer object with its first bind, so the glIsFramebuffer test
  // below would fail without this line.
  glBindFramebuffer(GL_FRAMEBUFFER, id);
  if (!glIsFramebuffer(id)) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return -4;
  }
  // The fields change only once the name has proved good; a -4 from the test above leaves the
  // object as it was. The size is merely recorded, as storage comes with the attachments.
  m_id = id;
  m_width = width;
  m_height = height;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return ReportGLError("create framebuffer");
}

// Also runs from the destructor. Both ids end at 0, so a second call deletes nothing. The colour
// texture is not touched, as it belongs to its GXTextureObject.
int GXFrameBufferObject::destroy() {
  ClearGLError();
  if (m_depthId != 0 && glIsRenderbuffer(m_depthId)) glDeleteRenderbuffers(1, &m_depthId);
  if (m_id != 0 && glIsFramebuffer(m_id)) glDeleteFramebuffers(1, &m_id);
  m_depthId = 0;
  m_id = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return ReportGLError("destroy framebuffer");
}

// Attaches the texture as the colour target and, on success, leaves this framebuffer bound. That
// is the state bindDepthBuffer() needs, so the order is create(), bindWithTexture(), then
// bindDepthBuffer().
int GXFrameBufferObject::bindWithTexture(GXTextureObject& texture) {
  ClearGLError();
  glBindFramebuffer(GL_FRAMEBUFFER, m_id);
  glActiveTexture(GL_TEXTURE0);
  const int bound = texture.bind();
  if (bound != 0) {
    glBindTexture(GL_TEXTURE_2D, 0);
    return bound;
  }
  GLuint id = 0;
  if (texture.getId(&id) != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return -4;
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
  // The attachment goes by name and needs no binding. Leaving the texture on the unit would risk
  // sampling it while it is being drawn to, which GL leaves undefined.
  glBindTexture(GL_TEXTURE_2D, 0);
  return ReportGLError("bindWithTexture");
}

// Attaches to whatever framebuffer is bound at the moment, since m_id is not bound here. The
// renderbuffer is made once, while its storage is set anew on each call and so follows setWidth()
// and setHeight().
int GXFrameBufferObject::bindDepthBuffer() {
  ClearGLError();
  if (m_depthId == 0) glGenRenderbuffers(1, &m_depthId);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depthId);
  // GL ES 2 wants all attachments of a framebuffer to share one size, so m_width and m_height have
  // to match the colour texture.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, m_width, m_height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthId);
  return ReportGLError("bindDepthBuffer");
}

// Leaves the framebuffer bound for the draws that follow. The viewport is global state, so without
// setting it the picture would be scaled to the previous target's size.
int GXFrameBufferObject::useFramebuffer() {
  ClearGLError();
  glBindFramebuffer(GL_FRAMEBUFFER, m_id);
  glViewport(0, 0, m_width, m_height);
  return ReportGLError("useFramebuffer");
}

int GXFrameBufferObject::getPixelData(void* buffer, int width, int height, int x, int y,
                                      int format) {
  // No buffer means nothing to read and counts as success.
  if (buffer == nullptr) return 0;
  if (x >= width || y >= height) return -1;
  ClearGLError();
  GXGLClientMemoryGuard client(GL_PIXEL_PACK_BUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, m_id);
  // 4 is GL's own default, so it is a sound value to put back should the query write nothing.
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // An RGB row 5 pixels wide has 15 bytes; at alignment 4 GL would step 16 bytes a row and run
  // past a buffer sized for tight rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL ES promises GL_RGBA with bytes for every read. Other format codes depend on the driver, and
  // a refusal comes back as -4.
  glReadPixels(x, y, width, height, FormatOfCode(format), GL_UNSIGNED_BYTE, buffer);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  const int code = ReportGLError("getPixelData");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return code;
}

// Does nothing until setClearEnabled(true). It clears the framebuffer bound at that moment, so
// useFramebuffer() goes first; depth is left alone.
void GXFrameBufferObject::clear(float red, float green, float blue) {
  if (!m_clearEnabled) return;
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// Ends with framebuffer 0 bound on success, so drawing into this object afterwards needs
// useFramebuffer() again. Unlike the texture's getId(), a failure writes 0 to out.
int GXFrameBufferObject::getId(GLuint* out) {
  glBindFramebuffer(GL_FRAMEBUFFER, m_id);
  if (m_id != 0 && glIsFramebuffer(m_id)) {
    if (out != nullptr) *out = m_id;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 0;
  }
  if (out != nullptr) *out = 0;
  return -4;
}

// ---- program -----------------------------------------------------------------

namespace {

// Answers 0 for any failure, after logging the compiler's text and deleting the shader. On success
// the caller owns the shader.
GLuint CompileShader(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The length counts the closing NUL, so 1 stands for an empty log.
  if (length > 1) {
    std::string log(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, &log[0]);
    DZ_LOGE("compile shader log: %s \n", log.c_str());
  }
  glDeleteShader(shader);
  return 0;
}

}  // namespace

GXProgramObject::~GXProgramObject() { deleteObjects(); }

// Deleting a shader that is still attached only marks it; GL frees it once the program goes. The
// ids are reset to 0 so that build() can store new ones.
void GXProgramObject::deleteObjects() {
  if (m_vertexShader != 0 && glIsShader(m_vertexShader)) glDeleteShader(m_vertexShader);
  if (m_fragmentShader != 0 && glIsShader(m_fragmentShader)) glDeleteShader(m_fragmentShader);
  if (m_program != 0 && glIsProgram(m_program)) DeleteProgramAndUnbind(m_program);
  m_vertexShader = m_fragmentShader = m_program = 0;
}

// Works on local names and replaces the members only after a successful link, so a failed build
// keeps the earlier program. Each early return deletes what was made up to that point.
int GXProgramObject::build(const char* vertex_source, const char* fragment_source) {
  // Attribute locations are assigned at link time, so records made for one program mean nothing
  // for the next.
  m_attributes.clear();
  if (vertex_source == nullptr) return -5;
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_source);
  if (vertex == 0) return -1;
  if (fragment_source == nullptr) {
    glDeleteShader(vertex);
    return -5;
  }
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragment_source);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return -2;
  }
  const GLuint program = glCreateProgram();
  if (program == 0) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return -3;
  }
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    DZ_LOGE("\n program link error\n");
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
      std::string log(static_cast<size_t>(length), '\0');
      glGetProgramInfoLog(program, length, nullptr, &log[0]);
      DZ_LOGE("link shader log: %s \n", log.c_str());
    }
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return -4;
  }
  // From here on nothing can fail, so the old program may go.
  deleteObjects();
  m_vertexShader = vertex;
  m_fragmentShader = fragment;
  m_program = program;
  m_textureUnits.clear();
  return 0;
}

// c_str() is never null, so the -5 for a missing source cannot arise by this way.
int GXProgramObject::build(const std::string& vertex_source, const std::string& fragment_source) {
  return build(vertex_source.c_str(), fragment_source.c_str());
}

// Turns a preset number into two script names and builds from their text. Some scripts are shared:
// presets 2 and 5 use one vertex shader, 2 and 4 one fragment shader, so editing a script can
// change two presets.
int GXProgramObject::buildPreset(int preset) {
  const char* vertex_name = nullptr;
  const char* fragment_name = nullptr;
  switch (preset) {
    case 2: vertex_name = "commonVertexRoraziz"; fragment_name = "commonFragment"; break;
    case 3: vertex_name = "Common3DV"; fragment_name = "Common3D"; break;
    case 4: vertex_name = "FaceMaskV"; fragment_name = "commonFragment"; break;
    case 5: vertex_name = "commonVertexRoraziz"; fragment_name = "FXAA"; break;
    default: return -5;
  }
  const std::string vertex = GetBuiltinScriptString(vertex_name);
  const std::string fragment = GetBuiltinScriptString(fragment_name);
  // Stopping here keeps an empty text away from the compiler. The same -1 can also come from
  // build() when the vertex shader does not compile.
  if (vertex.empty() || fragment.empty()) return -1;
  return build(vertex, fragment);
}

int GXProgramObject::active() {
  ClearGLError();
  // GL accepts 0 as "no program", so an object that was never built still answers 0 here; the
  // location lookups after it answer -4.
  glUseProgram(m_program);
  return ReportGLError("active");
}

int GXProgramObject::deactivate() {
  glUseProgram(0);
  // Walking backwards clears the first unit last. After three textures the order is units 2, 1, 0,
  // which leaves GL_TEXTURE0 active as other code expects.
  for (auto unit = m_textureUnits.rbegin(); unit != m_textureUnits.rend(); ++unit) {
    glActiveTexture(*unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The next texture bound starts at GL_TEXTURE0 again; without this the units would climb with
  // every draw.
  m_textureUnits.clear();
  return 0;
}

// An unknown name is no GL error: the result is 0 with location -1, and GL silently ignores
// uniform writes to -1. The name doubles as the log label.
int GXProgramObject::getUniformLocation(const char* name, GLint* location) {
  if (!isValid()) return -4;
  ClearGLError();
  const GLint found = glGetUniformLocation(m_program, name);
  if (location != nullptr) *location = found;
  return ReportGLError(name);
}

// A missing attribute also returns 0 with location -1, so the caller has to look at the location.
// An invalid program returns -4 and leaves the output alone.
int GXProgramObject::getAttribLocation(const char* name, GLint* location) {
  if (!isValid()) {
    DZ_LOGE("\n not program? \n");
    return -4;
  }
  ClearGLError();
  const GLint found = glGetAttribLocation(m_program, name);
  if (found == -1) std::printf("\n %s \n", name);
  if (location != nullptr) *location = found;
  return ReportGLError(name);
}

// GL keeps the pointer and reads it only at the draw, so the floats must outlive this call. They
// are tightly packed, and no array buffer may be bound, or GL would take the pointer for an
// offset.
int GXProgramObject::setProgramVertexAttribute(GLint location, int components,
                                               const void* pointer) {
  if (!isValid()) return -4;
  ClearGLError();
  // A location of -1 turns into 4294967295, which GL rejects as an invalid index; that is how a
  // missing attribute ends in -4.
  const GLuint index = static_cast<GLuint>(location);
  glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, 0, pointer);
  glEnableVertexAttribArray(index);
  bool known = false;
  // One record per location is enough, as the records serve to disable the arrays. Setting a
  // location again gives GL the new pointer without adding an entry.
  for (const auto& entry : m_attributes) known = known || entry.first == location;
  if (!known) m_attributes.emplace_back(location, pointer);
  if (ReportGLError("setProgramVertexAttribute") != 0) {
    glDisableVertexAttribArray(index);
    // Only an entry this call added goes: the last one may be another
    // location's, still enabled and still to be disabled.
    if (!known) m_attributes.pop_back();
    return -4;
  }
  return 0;
}

// The records stay in the list until the next build(). Disabling an array twice does no harm, so
// repeated calls are fine.
int GXProgramObject::DisableProgramVertexAttributes() {
  if (!isValid()) return -4;
  for (const auto& entry : m_attributes) {
    glDisableVertexAttribArray(static_cast<GLuint>(entry.first));
  }
  return 0;
}

// Gives the texture the unit after the last one handed out: the first gets GL_TEXTURE0, the third
// GL_TEXTURE2 with sampler value 2. deactivate() hands the units back. active() must come first,
// as the sampler is set on the program in use.
int GXProgramObject::bindTextureWithProgram(GXTextureObject& texture, GLint location) {
  if (!isValid()) return -4;
  ClearGLError();
  const GLenum unit = m_textureUnits.empty() ? GL_TEXTURE0 : m_textureUnits.back() + 1;
  m_textureUnits.push_back(unit);
  glActiveTexture(unit);
  texture.bind();
  glUniform1i(location, static_cast<GLint>(unit - GL_TEXTURE0));
  return ReportGLError("bindTextureWithProgram");
}

// Like the other uniform setters, this writes to the program in use, whichever object it belongs
// to, so active() has to come before it.
int GXProgramObject::setUniform1i(GLint location, int a) {
  ClearGLError();
  glUniform1i(location, a);
  return ReportGLError("setUniform1i");
}
int GXProgramObject::setUniform2i(GLint location, int a, int b) {
  ClearGLError();
  glUniform2i(location, a, b);
  return ReportGLError("setUniform2i");
}
int GXProgramObject::setUniform3i(GLint location, int a, int b, int c) {
  ClearGLError();
  glUniform3i(location, a, b, c);
  return ReportGLError("setUniform3i");
}
int GXProgramObject::setUniform4i(GLint location, int a, int b, int c, int d) {
  ClearGLError();
  glUniform4i(location, a, b, c, d);
  return ReportGLError("setUniform4i");
}

// values must hold as many ints as components says; any count outside 1 to 4 sends nothing and
// returns -5.
int GXProgramObject::setUniformVectori(GLint location, int components, const int* values) {
  ClearGLError();
  switch (components) {
    case 1: glUniform1iv(location, 1, values); break;
    // One element: a count equal to the component count would read past
    // the caller's components.
    case 2: glUniform2iv(location, 1, values); break;
    case 3: glUniform3iv(location, 1, values); break;
    case 4: glUniform4iv(location, 1, values); break;
    default: return -5;
  }
  return ReportGLError("setUniformVectori");
}

int GXProgramObject::setUniform1f(GLint location, const char* label, float a) {
  ClearGLError();
  glUniform1f(location, a);
  return ReportGLError(label);
}
int GXProgramObject::setUniform2f(GLint location, const char* label, float a, float b) {
  ClearGLError();
  glUniform2f(location, a, b);
  return ReportGLError(label);
}
int GXProgramObject::setUniform3f(GLint location, const char* label, float a, float b, float c) {
  ClearGLError();
  glUniform3f(location, a, b, c);
  return ReportGLError(label);
}
int GXProgramObject::setUniform4f(GLint location, const char* label, float a, float b, float c,
                                  float d) {
  ClearGLError();
  glUniform4f(location, a, b, c, d);
  return ReportGLError(label);
}

// The float counterpart, with the caller's label in the log. Three components read exactly
// values[0] to values[2].
int GXProgramObject::setUniformVectorf(GLint location, const char* label, int components,
                                       const float* values) {
  ClearGLError();
  switch (components) {
    case 1: glUniform1fv(location, 1, values); break;
    case 2: glUniform2fv(location, 1, values); break;
    case 3: glUniform3fv(location, 1, values); break;
    case 4: glUniform4fv(location, 1, values); break;
    default: return -5;
  }
  return ReportGLError(label);
}

// GL_FALSE means column-major input, the one order GL ES 2 accepts. For size 3 that is nine
// floats, with a translation in values[6] and values[7].
int GXProgramObject::setUniformMatrixf(GLint location, int size, const float* values) {
  ClearGLError();
  switch (size) {
    case 2: glUniformMatrix2fv(location, 1, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv(location, 1, GL_FALSE, values); break;
    case 4: glUniformMatrix4fv(location, 1, GL_FALSE, values); break;
    default: return -5;
  }
  return ReportGLError("setUniformMatrixf");
}

// ---- draw pass -------------------------------------------------------------

GXDrawPass::GXDrawPass()
    : m_program(new GXProgramObject),
      m_texCoords{0, 0, 1, 0, 0, 1, 1, 1},
      m_positions{-1, -1, 1, -1, -1, 1, 1, 1} {
  // The result is not passed on: if the preset cannot be built, the program stays at 0 and the
  // attribute lookup in prepare answers -4. The arrays above describe a full-screen strip of four
  // corners.
  m_program->buildPreset(5);
}

// Adds to what is already there. A new pass holds the four default corners, so one call makes ten
// floats; setPositions() replaces them instead.
void GXDrawPass::appendPosition2D(float x, float y) {
  m_positions.push_back(x);
  m_positions.push_back(y);
}

// Three floats a vertex are read as such only in mode 4; other modes step through the array in
// pairs.
void GXDrawPass::appendPosition3D(float x, float y, float z) {
  appendPosition2D(x, y);
  m_positions.push_back(z);
}

void GXDrawPass::appendTexCoord(float u, float v) {
  m_texCoords.push_back(u);
  m_texCoords.push_back(v);
}

// The default arrays hold 8 floats each, giving 8 / 2 = 4 vertices. After finishOperation() both
// are empty and the answer is 0.
int GXDrawPass::vertexCount() const {
  if (m_positions.size() != m_texCoords.size()) return 0;
  return static_cast<int>(m_positions.size() / (m_mode == 4 ? 3 : 2));
}

int GXDrawPass::bindVertexArrays(const char* position_name, const char* coordinate_name,
                                 const char* label) {
  GXProgramObject& program = *m_program;
  GLint location = -1;
  int code = program.getAttribLocation(position_name, &location);
  if (code != 0) {
    DZ_LOGE("\n get position error \n");
    return code;
  }
  // From here until the draw GL holds the address of the vector's storage; appending or replacing
  // positions in between could leave it dangling.
  code = program.setProgramVertexAttribute(location, m_mode == 4 ? 3 : 2, m_positions.data());
  if (code != 0) {
    DZ_LOGE("\n set position error \n");
    return code;
  }
  code = program.getAttribLocation(coordinate_name, &location);
  if (code != 0) {
    DZ_LOGE("\n get coordinate error \n");
    return code;
  }
  code = program.setProgramVertexAttribute(location, 2, m_texCoords.data());
  if (code != 0) {
    DZ_LOGE("\n set coording error \n");
    return code;
  }
  if (m_mode == 4) {
    GLint normal = -1;
    program.getAttribLocation("vNormal", &normal);
    // Normals are optional: a program without vNormal reports -1 and the pass goes on with
    // positions and coordinates alone.
    if (normal >= 0) {
      code = program.setProgramVertexAttribute(normal, 3, m_normals.data());
      if (code != 0) {
        std::printf("\n set normal error %s %ld %d \n", label ? label : "",
                    static_cast<long>(m_normals.size()), normal);
        return code;
      }
    }
  }
  return 0;
}

int GXDrawPass::prepareCommon(const std::vector<GXTextureObject*>& textures,
                              const std::vector<const char*>& samplers, int count, bool fixed) {
  // Capabilities are switched before any check, so a failed prepare can leave them changed;
  // finishOperation() disables the enabled ones again.
  for (GLenum cap : m_enableCaps) glEnable(cap);
  for (GLenum cap : m_disableCaps) glDisable(cap);
  if (count < 0 || static_cast<size_t>(count) != textures.size() ||
      static_cast<size_t>(count) != samplers.size()) {
    return -5;
  }
  const int active = m_program->active();
  if (active != 0) return active;
  // Without textures the pass just activates the program and leaves vertex setup to the caller.
  if (count < 1) return 0;
  // finishOperation() empties both arrays, so a pass that is used again has to be refilled before
  // the next prepare.
  if (m_positions.empty() || m_texCoords.empty()) {
    DZ_LOGE("draw pass without vertex arrays");
    return -5;
  }
  int result = 0;
  if (fixed) {
    result = bindVertexArrays("position", "inputTextureCoordinate", "fixed");
    if (result != 0) return result;
    GLint location = -1;
    // A program without this uniform also gets here, with location -1, and the write is then
    // ignored.
    if (m_program->getUniformLocation("width", &location) == 0) {
      m_program->setUniform1f(location, "prepareFixed width", m_width);
    }
    if (m_program->getUniformLocation("height", &location) == 0) {
      m_program->setUniform1f(location, "prepareFixed height", m_height);
    }
  } else {
    // Each texture brings its own attribute names, but all are fed from the same positions and
    // coordinates.
    for (GXTextureObject* texture : textures) {
      if (texture == nullptr) return -5;
      result = bindVertexArrays(texture->positionName(), texture->coordinateName(),
                                texture->label());
      if (result != 0) return result;
    }
  }
  // textures[i] pairs with samplers[i]. After a deactivate() the units also follow the index, so
  // textures[1] lands on unit 1.
  for (int i = 0; i < count; ++i) {
    if (textures[static_cast<size_t>(i)] == nullptr) return -5;
    GLint location = -1;
    m_program->getUniformLocation(samplers[static_cast<size_t>(i)], &location);
    m_program->bindTextureWithProgram(*textures[static_cast<size_t>(i)], location);
  }
  return result;
}

// Takes the attribute names from the textures, so setNames() must have been called on each of
// them.
int GXDrawPass::prepare(const std::vector<GXTextureObject*>& textures,
                        const std::vector<const char*>& samplers, int count) {
  return prepareCommon(textures, samplers, count, false);
}

// Uses fixed attribute names and passes on the size from setSize(), so the textures need no names
// of their own.
int GXDrawPass::prepareFixed(const std::vector<GXTextureObject*>& textures,
                             const std::vector<const char*>& samplers, int count) {
  return prepareCommon(textures, samplers, count, true);
}

// Call it after the draw and not before, since it drops the vertex data.
int GXDrawPass::finishOperation() {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  for (GLenum cap : m_enableCaps) glDisable(cap);
  m_positions.clear();
  m_texCoords.clear();
  // GL still holds pointers into the vectors just cleared, so the arrays are disabled before
  // anyone else can draw.
  m_program->DisableProgramVertexAttributes();
  m_program->deactivate();
  return ReportGLError("finishOperation");
}

// 90 degrees gives 0.5 x pi, about 1.5708.
float DegreesToRadians(float degrees) { return degrees / 180.0f * 3.14159265358979f; }

// Eye-space z is negative in front of the camera. With near 1 and far 3, z = -1 gives 2 - 3 = -1
// and z = -3 gives 2 - 1 = 1, the two ends of the depth range. A z of 0 or equal planes would
// divide by zero.
float PerspectiveDepth(float z, float near_plane, float far_plane) {
  const float range = far_plane - near_plane;
  return (far_plane + near_plane) / range + 2.0f * far_plane * near_plane / (range * z);
}

}  // namespace dovoradad
