/*
 * Compiles and links shader pairs, then sets attributes, textures and uniforms by name.
 * GXGLShaderProgram remembers the locations it finds, and its setters go through that cache; they
 * act on the program in use, so use or glUseProgram comes first. The free functions at the end
 * take a plain program name and ask GL for the location every time. The texture unit limit is
 * shared by all programs of the process.
 */
#include "gl/gl_shader_program.h"

#include <atomic>
#include <vector>

#include "gl/gl_texture.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// Written by whichever GL thread first sets a texture; every writer stores
// the value its device reports.
std::atomic<int> g_max_texture_units{0};

// GL cuts the text to the buffer, terminator included, and the format cuts it again to 990
// characters to bound the log line.
void LogShaderInfo(GLuint shader) {
  char info[1024] = {0};
  GLsizei length = 0;
  glGetShaderInfoLog(shader, sizeof(info), &length, info);
  DZ_LOGE("Shader Compile error: %.990s\n", info);
}

// Returns the shader whether or not it compiled; the caller asks CheckShaderCompiled and deletes
// it on failure.
GLuint CompileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

bool CheckShaderCompiled(GLuint shader) {
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return true;
  LogShaderInfo(shader);
  return false;
}

bool CheckProgramLinked(GLuint program) {
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return true;
  char info[1024] = {0};
  GLsizei length = 0;
  glGetProgramInfoLog(program, sizeof(info), &length, info);
  DZ_LOGE("Program Link error: %.990s\n", info);
  return false;
}

// Returns 0 on failure, with everything made so far deleted. A null source is treated as empty
// text. Includes are expanded before compiling, and the fragment text logged on an error is the
// expanded one.
GLuint BuildGLProgram(const char* vertex_source, const char* fragment_source) {
  const std::string vertex = ExpandShaderIncludes(vertex_source ? vertex_source : "");
  const std::string fragment = ExpandShaderIncludes(fragment_source ? fragment_source : "");
  GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex.c_str());
  if (!CheckShaderCompiled(vs)) {
    DZ_LOGE("compile vertex shader failed.");
    glDeleteShader(vs);
    return 0;
  }
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment.c_str());
  if (!CheckShaderCompiled(fs)) {
    DZ_LOGE("compile fragment shader failed.");
    DZ_LOGE("shader source:\n%s", fragment.c_str());
    glDeleteShader(vs);
    glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  if (!CheckProgramLinked(program)) {
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return 0;
  }
  // Both shaders stay attached and undeleted, so whoever deletes the program has to delete them
  // too, as GXGLShaderProgram::release does.
  return program;
}

void DeleteProgramAndUnbind(GLuint program) {
  if (program == 0) return;
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  // GL merely marks a program for deletion while it is current. Unbinding it first lets it go at
  // once; another current program is left in place.
  if (static_cast<GLuint>(current) == program) glUseProgram(0);
  glDeleteProgram(program);
}

GXGLShaderProgram::~GXGLShaderProgram() { release(); }

// The old program is gone even when the new one fails to build, which leaves the object at 0.
bool GXGLShaderProgram::create(const char* vertex_source, const char* fragment_source) {
  if (m_programId != 0) release();
  m_programId = BuildGLProgram(vertex_source, fragment_source);
  return m_programId != 0;
}

bool GXGLShaderProgram::create(const std::string& vertex_source,
                               const std::string& fragment_source) {
  return create(vertex_source.c_str(), fragment_source.c_str());
}

void GXGLShaderProgram::release() {
  if (m_programId != 0 && glIsProgram(m_programId)) {
    GLuint shaders[4] = {0, 0, 0, 0};
    GLsizei count = 0;
    // The shaders are listed before the program is deleted, because the query needs it. Deleting
    // an attached shader just marks it; it goes once the program does. Four slots are enough for
    // the two that BuildGLProgram attaches.
    glGetAttachedShaders(m_programId, 4, &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
      if (glIsShader(shaders[i])) glDeleteShader(shaders[i]);
    }
    DeleteProgramAndUnbind(m_programId);
  }
  m_programId = 0;
  // Locations belong to one linked program; kept across create, they could point at other
  // variables.
  m_attributes.clear();
  m_uniforms.clear();
}

bool GXGLShaderProgram::use() {
  if (m_programId == 0) {
    DZ_LOGE("invalid shader program.");
    return false;
  }
  glUseProgram(m_programId);
  return true;
}

// Found locations are cached; a missing name is not, so it is queried and logged on each call. A
// name can be missing although the source declares it, since the linker drops unused attributes.
// disableVertexAttributes depends on the cache holding no negative location.
GLint GXGLShaderProgram::attributeLocation(const char* name) {
  auto hit = m_attributes.find(name);
  if (hit != m_attributes.end()) return hit->second;
  GLint location = glGetAttribLocation(m_programId, name);
  if (location < 0) {
    DZ_LOGE("attribute %s not found.", name);
    return -1;
  }
  m_attributes.emplace(name, location);
  return location;
}

// With report off, a missing uniform gives -1 without a log line, which suits optional ones.
GLint GXGLShaderProgram::uniformLocation(const char* name, bool report) {
  auto hit = m_uniforms.find(name);
  if (hit != m_uniforms.end()) return hit->second;
  GLint location = glGetUniformLocation(m_programId, name);
  if (location < 0) {
    if (report) DZ_LOGE("uniform %s not found.", name);
    return -1;
  }
  m_uniforms.emplace(name, location);
  return location;
}

bool GXGLShaderProgram::setVertexAttribute(const char* name, int components, const void* pointer) {
  // Stride 0 means tightly packed: with 2 components the vertices lie 8 bytes apart.
  return setVertexAttribute(name, components, 0, pointer);
}

bool GXGLShaderProgram::setVertexAttribute(const std::string& name, int components,
                                           const void* pointer) {
  return setVertexAttribute(name.c_str(), components, 0, pointer);
}

bool GXGLShaderProgram::setVertexAttribute(const std::string& name, int components, int stride,
                                           const void* pointer) {
  return setVertexAttribute(name.c_str(), components, stride, pointer);
}

// The pointer is a client address when no array buffer is bound and a byte offset into the buffer
// otherwise, so the caller's binding decides how it is read. The array stays enabled until
// disableVertexAttributes.
bool GXGLShaderProgram::setVertexAttribute(const char* name, int components, int stride,
                                           const void* pointer) {
  const GLint location = attributeLocation(name);
  if (location < 0) return false;
  glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, stride,
                        pointer);
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  return true;
}

// A mat3 attribute takes three consecutive locations, one per column. A matrix is 9 floats, hence
// the stride of 36, and column k starts 12 * k bytes in: offset 0 gives 0, 12 and 24. The offset
// is relative to the bound array buffer.
bool GXGLShaderProgram::setVertexAttributeMat3(const char* name, int components, size_t offset) {
  const GLint location = attributeLocation(name);
  if (location < 0) return false;
  for (GLuint k = 0; k < 3; ++k) {
    glEnableVertexAttribArray(static_cast<GLuint>(location) + k);
    glVertexAttribPointer(static_cast<GLuint>(location) + k, components, GL_FLOAT, GL_FALSE, 36,
                          reinterpret_cast<const void*>(offset + 12 * k));
  }
  return true;
}

// Fills the cache ahead of drawing. The result is 0 for a missing name too, which is just logged.
int GXGLShaderProgram::prepareAttribute(const char* name) {
  attributeLocation(name);
  return 0;
}

// Walks the cache, so it covers attributes that were looked up, enabled or not; switching off a
// disabled array has no effect.
void GXGLShaderProgram::disableVertexAttributes() {
  for (const auto& entry : m_attributes) {
    glDisableVertexAttribArray(static_cast<GLuint>(entry.second));
  }
}

// Gives 0 until a setTexture call has asked the driver.
int MaxTextureUnitsSeen() { return g_max_texture_units.load(std::memory_order_relaxed); }

// Binds the texture to the unit and points the sampler at it. The unit stays active, so later
// glBindTexture calls of the caller act on it.
bool GXGLShaderProgram::setTexture(const char* sampler, GLuint texture, int unit, GLenum target) {
  // Relaxed order is enough, as no other data depends on this number. Two threads may both query
  // at first, which costs one extra call.
  int maximum = g_max_texture_units.load(std::memory_order_relaxed);
  if (maximum == 0) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    maximum = units;
    g_max_texture_units.store(maximum, std::memory_order_relaxed);
  }
  // Units count from 0: a limit of 16 allows 0 to 15. If the query gave nothing, the limit is 0,
  // every unit from 0 up is refused and the next call asks again.
  if (unit >= maximum) {
    DZ_LOGE("texture unit exceeds limit: %d", unit);
    return false;
  }
  // Looked up before anything is bound, so a missing sampler leaves the texture bindings
  // untouched.
  const GLint location = uniformLocation(sampler, true);
  if (location < 0) return false;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(target, texture);
  glUniform1i(location, unit);
  return true;
}

namespace {
// Attributes and uniforms are listed and located through calls of the same
// shape; one walk serves both.
using ActiveQuery = void (*)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);
using LocationQuery = GLint (*)(GLuint, const GLchar*);

// Replaces the map with the active variables GL reports. A uniform array is listed under its first
// element, such as "weights[0]", so asking for "weights" later misses the cache and adds its own
// entry. Variables without a location, such as members of uniform blocks, are logged and left out.
void collectLocations(GLuint program, GLenum count_name, ActiveQuery active, LocationQuery locate,
                      const char* kind, std::unordered_map<std::string, GLint>& out) {
  char name[128];
  out.clear();
  GLint count = 0;
  glGetProgramiv(program, count_name, &count);
  for (GLint i = 0; i < count; ++i) {
    // Emptied each round, so a query that writes nothing cannot leave the previous name to be
    // located again.
    std::fill(name, name + sizeof(name), '\0');
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    active(program, static_cast<GLuint>(i), sizeof(name), &length, &size, &type, name);
    GLint location = locate(program, name);
    if (location < 0) {
      DZ_LOGE("get %s %s location failed: %d", kind, name, location);
    } else {
      out.emplace(name, location);
    }
  }
}
}  // namespace

// Needs a linked program. Afterwards disableVertexAttributes covers all active attributes that
// have a location, not just those set by name.
void GXGLShaderProgram::prefetchLocations() {
  collectLocations(m_programId, GL_ACTIVE_ATTRIBUTES, glGetActiveAttrib, glGetAttribLocation,
                   "attribute", m_attributes);
  collectLocations(m_programId, GL_ACTIVE_UNIFORMS, glGetActiveUniform, glGetUniformLocation,
                   "uniform", m_uniforms);
}

// Rebuilds both caches as a side effect, so the counts are those of the located variables.
void GXGLShaderProgram::dumpLocations() {
  prefetchLocations();
  DZ_LOGE("active attribute count: %d", static_cast<int>(m_attributes.size()));
  for (const auto& entry : m_attributes) {
    DZ_LOGE("attribute name: %s, location: %d", entry.first.c_str(), entry.second);
  }
  DZ_LOGE("active uniform count: %d", static_cast<int>(m_uniforms.size()));
  for (const auto& entry : m_uniforms) {
    DZ_LOGE("uniform name: %s, location: %d", entry.first.c_str(), entry.second);
  }
}

// The signature has to call its first parameter name, and the call uses location, because the body
// refers to both. A missing uniform is logged and gives false without reaching GL.
#define DZ_UNIFORM_SETTER(signature, call)           \
  bool GXGLShaderProgram::signature {                \
    const GLint location = uniformLocation(name, true); \
    if (location < 0) return false;                  \
    call;                                            \
    return true;                                     \
  }

// In the fv setters count is a number of vectors or matrices, not floats: setUniform4fv with a
// count of 2 reads 8 floats, setUniformMatrix3fv reads 18. Matrices go in column by column, since
// the transpose flag is GL_FALSE.
DZ_UNIFORM_SETTER(setUniform1f(const char* name, float v), glUniform1f(location, v))
DZ_UNIFORM_SETTER(setUniform1fv(const char* name, const float* v, int count),
                  glUniform1fv(location, count, v))
DZ_UNIFORM_SETTER(setUniform2f(const char* name, float x, float y), glUniform2f(location, x, y))
DZ_UNIFORM_SETTER(setUniform2fv(const char* name, const float* v, int count),
                  glUniform2fv(location, count, v))
DZ_UNIFORM_SETTER(setUniform3f(const char* name, float x, float y, float z),
                  glUniform3f(location, x, y, z))
DZ_UNIFORM_SETTER(setUniform3fv(const char* name, const float* v, int count),
                  glUniform3fv(location, count, v))
DZ_UNIFORM_SETTER(setUniform4f(const char* name, float x, float y, float z, float w),
                  glUniform4f(location, x, y, z, w))
DZ_UNIFORM_SETTER(setUniform4fv(const char* name, const float* v, int count),
                  glUniform4fv(location, count, v))
DZ_UNIFORM_SETTER(setUniform1i(const char* name, int v), glUniform1i(location, v))
DZ_UNIFORM_SETTER(setUniformMatrix2fv(const char* name, int count, const float* v),
                  glUniformMatrix2fv(location, count, GL_FALSE, v))
DZ_UNIFORM_SETTER(setUniformMatrix3fv(const char* name, int count, const float* v),
                  glUniformMatrix3fv(location, count, GL_FALSE, v))
DZ_UNIFORM_SETTER(setUniformMatrix4fv(const char* name, const float* v),
                  glUniformMatrix4fv(location, 1, GL_FALSE, v))
#undef DZ_UNIFORM_SETTER

bool GXGLShaderProgram::setUniform1f(const std::string& name, float v) {
  return setUniform1f(name.c_str(), v);
}
bool GXGLShaderProgram::setUniform2f(const std::string& name, float x, float y) {
  return setUniform2f(name.c_str(), x, y);
}
bool GXGLShaderProgram::setUniform3f(const std::string& name, float x, float y, float z) {
  return setUniform3f(name.c_str(), x, y, z);
}
bool GXGLShaderProgram::setUniform4f(const std::string& name, float x, float y, float z,
                                     float w) {
  return setUniform4f(name.c_str(), x, y, z, w);
}
bool GXGLShaderProgram::setUniform1i(const std::string& name, int v) {
  return setUniform1i(name.c_str(), v);
}
// Sets a single matrix of 9 floats.
bool GXGLShaderProgram::setUniformMatrix3fv(const char* name, const float* v) {
  return setUniformMatrix3fv(name, 1, v);
}

namespace {

// Asks GL on each call, so one program name can be used without a GXGLShaderProgram around it. A
// missing uniform gives -1, and the setters below then do nothing.
GLint UncachedLocation(GLuint program, const char* name) {
  GLint location = glGetUniformLocation(program, name);
  if (location < 0) DZ_LOGE("uniform #%s# not found.", name);
  return location;
}

}  // namespace

// Returns the next free unit, so calls can be chained: starting at 0, a found sampler gives 1 for
// the next call, while a missing one gives 0 back and its unit is used again. The program has to
// be in use, and the caller keeps unit below the driver's limit.
int BindTextureUniform(GLuint program, const char* sampler, GLuint texture, int unit) {
  GLint location = glGetUniformLocation(program, sampler);
  LogGLError("bind uniform");
  if (location < 0) {
    DZ_LOGE("uniform #%s# not found.", sampler);
    return unit;
  }
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(location, unit);
  return unit + 1;
}

int BindTextureUniform(GLuint program, const std::string& sampler, GLuint texture, int unit) {
  return BindTextureUniform(program, sampler.c_str(), texture, unit);
}

// As with the setters that follow, glUniform writes to the current program, so program has to be
// the one in use.
void SetProgramUniform1f(GLuint program, const char* name, float v) {
  GLint location = UncachedLocation(program, name);
  if (location >= 0) glUniform1f(location, v);
}
void SetProgramUniform1f(GLuint program, const std::string& name, float v) {
  SetProgramUniform1f(program, name.c_str(), v);
}
void SetProgramUniform1i(GLuint program, const char* name, int v) {
  GLint location = UncachedLocation(program, name);
  if (location >= 0) glUniform1i(location, v);
}
void SetProgramUniform1i(GLuint program, const std::string& name, int v) {
  SetProgramUniform1i(program, name.c_str(), v);
}
void SetProgramUniform2f(GLuint program, const char* name, float x, float y) {
  GLint location = UncachedLocation(program, name);
  if (location >= 0) glUniform2f(location, x, y);
}
void SetProgramUniform2f(GLuint program, const std::string& name, float x, float y) {
  SetProgramUniform2f(program, name.c_str(), x, y);
}
void SetProgramUniform3f(GLuint program, const std::string& name, const float v[3]) {
  GLint location = UncachedLocation(program, name.c_str());
  if (location >= 0) glUniform3f(location, v[0], v[1], v[2]);
}
// Reads one vector, 4 floats.
void SetProgramUniform4fv(GLuint program, const char* name, const float* v) {
  GLint location = UncachedLocation(program, name);
  if (location >= 0) glUniform4fv(location, 1, v);
}

}  // namespace dovoradad
