// GLSL programs of the GL layer: building with "#include" expansion from the
// built-in shader pieces, per-program location caches, setters by name, and
// uncached setters on a bare program id.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "gl/gl_headers.h"

namespace dovoradad {

// Compiles and links; 0 on failure after logging the GL info log.
GLuint BuildGLProgram(const char* vertex_source, const char* fragment_source);
bool CheckShaderCompiled(GLuint shader);
bool CheckProgramLinked(GLuint program);
// Deletes a program; when it is the context's current program, 0 is made
// current first. A program deleted while current stays in use until the next
// glUseProgram and then vanishes, so whoever saved it as the program to put
// back (an effect frame saves the caller's) would restore a name that no
// longer exists: GL_INVALID_VALUE, and the caller's state is not restored.
void DeleteProgramAndUnbind(GLuint program);

// Replaces every "#include <name>" with the built-in shader piece of that
// name. A directive whose piece is empty or missing is dropped; expansion
// stops (logged) after kMaxShaderIncludes pieces, so a cycle ends.
std::string ExpandShaderIncludes(const std::string& source);
// The same over any piece lookup (tests use their own table).
using ShaderPieceLookup = std::function<std::string(const std::string&)>;
std::string ExpandShaderIncludes(const std::string& source, const ShaderPieceLookup& lookup);
constexpr int kMaxShaderIncludes = 256;

class GXGLShaderProgram {
 public:
  GXGLShaderProgram() = default;
  ~GXGLShaderProgram();
  GXGLShaderProgram(const GXGLShaderProgram&) = delete;
  GXGLShaderProgram& operator=(const GXGLShaderProgram&) = delete;

  bool create(const char* vertex_source, const char* fragment_source);
  bool create(const std::string& vertex_source, const std::string& fragment_source);
  void release();
  bool use();
  GLuint id() const { return m_programId; }

  GLint attributeLocation(const char* name);
  GLint uniformLocation(const char* name, bool report);

  bool setVertexAttribute(const char* name, int components, const void* pointer);
  bool setVertexAttribute(const std::string& name, int components, const void* pointer);
  bool setVertexAttribute(const char* name, int components, int stride, const void* pointer);
  bool setVertexAttribute(const std::string& name, int components, int stride,
                          const void* pointer);
  bool setVertexAttributeMat3(const char* name, int components, size_t offset);
  int prepareAttribute(const char* name);
  void disableVertexAttributes();
  bool setTexture(const char* sampler, GLuint texture, int unit, GLenum target = GL_TEXTURE_2D);
  void prefetchLocations();
  void dumpLocations();

  bool setUniform1f(const char* name, float v);
  bool setUniform1f(const std::string& name, float v);
  bool setUniform1fv(const char* name, const float* v, int count);
  bool setUniform2f(const char* name, float x, float y);
  bool setUniform2f(const std::string& name, float x, float y);
  bool setUniform2fv(const char* name, const float* v, int count = 1);
  bool setUniform3f(const char* name, float x, float y, float z);
  bool setUniform3f(const std::string& name, float x, float y, float z);
  bool setUniform3fv(const char* name, const float* v, int count);
  bool setUniform4f(const char* name, float x, float y, float z, float w);
  bool setUniform4f(const std::string& name, float x, float y, float z, float w);
  bool setUniform4fv(const char* name, const float* v, int count = 1);
  bool setUniform1i(const char* name, int v);
  bool setUniform1i(const std::string& name, int v);
  bool setUniformMatrix2fv(const char* name, int count, const float* v);
  bool setUniformMatrix3fv(const char* name, const float* v);
  bool setUniformMatrix3fv(const char* name, int count, const float* v);
  bool setUniformMatrix4fv(const char* name, const float* v);

  const std::unordered_map<std::string, GLint>& attributeCache() const { return m_attributes; }
  const std::unordered_map<std::string, GLint>& uniformCache() const { return m_uniforms; }

 private:
  GLuint m_programId = 0;
  std::unordered_map<std::string, GLint> m_attributes;
  std::unordered_map<std::string, GLint> m_uniforms;
};

// The process-wide texture-unit maximum setTexture checks (0 until read).
int MaxTextureUnitsSeen();

// Uncached setters by program id: the location is asked of GL every call.
int BindTextureUniform(GLuint program, const char* sampler, GLuint texture, int unit);
int BindTextureUniform(GLuint program, const std::string& sampler, GLuint texture, int unit);
void SetProgramUniform1f(GLuint program, const char* name, float v);
void SetProgramUniform1f(GLuint program, const std::string& name, float v);
void SetProgramUniform1i(GLuint program, const char* name, int v);
void SetProgramUniform1i(GLuint program, const std::string& name, int v);
void SetProgramUniform2f(GLuint program, const char* name, float x, float y);
void SetProgramUniform2f(GLuint program, const std::string& name, float x, float y);
void SetProgramUniform3f(GLuint program, const std::string& name, const float v[3]);
void SetProgramUniform4fv(GLuint program, const char* name, const float* v);

}  // namespace dovoradad
