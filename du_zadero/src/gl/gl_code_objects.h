// A small family of GL wrappers whose every operation answers a result code
// and logs GL errors with its name: texture, framebuffer, program and a
// draw pass binding a program, vertex arrays and textures for one draw.
// Codes: 0 success; -1 vertex shader compile failure, missing preset
// sources or a read-back origin outside the framebuffer; -2 fragment shader
// compile failure; -3 no program object; -4 GL error or not a live object;
// -5 missing source, bad size, mismatched lists, bad component count or
// unknown preset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gl/gl_headers.h"

namespace dovoradad {

// Logs a pending GL error with the label; -4 when there was one.
int ReportGLError(const char* label);

class GXTextureObject {
 public:
  GXTextureObject() = default;
  ~GXTextureObject();
  GXTextureObject(const GXTextureObject&) = delete;
  GXTextureObject& operator=(const GXTextureObject&) = delete;

  int create(int width, int height, int format, const void* pixels);
  int createWithTextureID(GLuint texture);
  int bind();
  int update(const void* pixels);
  int subUpdate(const void* pixels, int x, int y, int width, int height);
  int setFilter(int min_filter, int mag_filter);
  int setWrap(int wrap_s, int wrap_t);
  int getMinFilter(int* out);
  int getMagFilter(int* out);
  int getWrapS(int* out);
  int getWrapT(int* out);
  int getId(GLuint* out) const;
  void release();

  int width() const { return m_width; }
  int height() const { return m_height; }
  bool isValid() const { return m_id != 0 && glIsTexture(m_id); }
  bool owned() const { return m_owned; }
  void setNames(const char* position, const char* coordinate, const char* label) {
    m_positionName = position;
    m_coordinateName = coordinate;
    m_label = label;
  }
  const char* positionName() const { return m_positionName; }
  const char* coordinateName() const { return m_coordinateName; }
  const char* label() const { return m_label; }

 private:
  int getParameter(GLenum name, int* out, const char* label);
  int setParameters(GLenum a, int va, GLenum b, int vb, const char* label);

  GLuint m_id = 0;
  bool m_owned = false;
  int m_format = 1;
  int m_width = 0;
  int m_height = 0;
  int m_minFilter = 0;
  int m_magFilter = 0;
  int m_wrapS = 0;
  int m_wrapT = 0;
  const char* m_positionName = nullptr;
  const char* m_coordinateName = nullptr;
  const char* m_label = nullptr;
};

class GXFrameBufferObject {
 public:
  GXFrameBufferObject() = default;
  ~GXFrameBufferObject() { destroy(); }
  GXFrameBufferObject(const GXFrameBufferObject&) = delete;
  GXFrameBufferObject& operator=(const GXFrameBufferObject&) = delete;

  int create(int width, int height);
  int destroy();
  int bindWithTexture(GXTextureObject& texture);
  int bindDepthBuffer();
  int useFramebuffer();
  // Reads at pack alignment 1 (rows of any width stay tight) and puts the
  // caller's alignment back.
  int getPixelData(void* buffer, int width, int height, int x, int y, int format);
  void clear(float red, float green, float blue);
  int getId(GLuint* out);

  int width() const { return m_width; }
  int height() const { return m_height; }
  void setWidth(int width) { m_width = width; }
  void setHeight(int height) { m_height = height; }
  void setClearEnabled(bool enabled) { m_clearEnabled = enabled; }
  bool isValid() const { return m_id != 0 && glIsFramebuffer(m_id); }

 private:
  GLuint m_id = 0;
  int m_width = 0;
  int m_height = 0;
  bool m_clearEnabled = false;
  GLuint m_depthId = 0;
};

class GXProgramObject {
 public:
  GXProgramObject() = default;
  ~GXProgramObject();
  GXProgramObject(const GXProgramObject&) = delete;
  GXProgramObject& operator=(const GXProgramObject&) = delete;

  int build(const char* vertex_source, const char* fragment_source);
  int build(const std::string& vertex_source, const std::string& fragment_source);
  int buildPreset(int preset);
  int active();
  int deactivate();
  int getUniformLocation(const char* name, GLint* location);
  int getAttribLocation(const char* name, GLint* location);
  int setProgramVertexAttribute(GLint location, int components, const void* pointer);
  int DisableProgramVertexAttributes();
  int bindTextureWithProgram(GXTextureObject& texture, GLint location);
  int setUniform1i(GLint location, int a);
  int setUniform2i(GLint location, int a, int b);
  int setUniform3i(GLint location, int a, int b, int c);
  int setUniform4i(GLint location, int a, int b, int c, int d);
  int setUniformVectori(GLint location, int components, const int* values);
  int setUniform1f(GLint location, const char* label, float a);
  int setUniform2f(GLint location, const char* label, float a, float b);
  int setUniform3f(GLint location, const char* label, float a, float b, float c);
  int setUniform4f(GLint location, const char* label, float a, float b, float c, float d);
  int setUniformVectorf(GLint location, const char* label, int components, const float* values);
  int setUniformMatrixf(GLint location, int size, const float* values);

  GLuint program() const { return m_program; }
  bool isValid() const { return m_program != 0 && glIsProgram(m_program); }
  const std::vector<GLenum>& textureUnits() const { return m_textureUnits; }

 private:
  void deleteObjects();

  GLuint m_vertexShader = 0;
  GLuint m_fragmentShader = 0;
  GLuint m_program = 0;
  std::vector<std::pair<GLint, const void*>> m_attributes;
  std::vector<GLenum> m_textureUnits;
};

class GXDrawPass {
 public:
  GXDrawPass();

  void setSize(float width, float height) {
    m_width = width;
    m_height = height;
  }
  void setMode(int mode) { m_mode = mode; }
  void setPositions(std::vector<float> positions) { m_positions = std::move(positions); }
  void setTexCoords(std::vector<float> coords) { m_texCoords = std::move(coords); }
  void setNormals(std::vector<float> normals) { m_normals = std::move(normals); }
  void setIndices(std::vector<uint32_t> indices) { m_indices = std::move(indices); }
  void setProgram(std::unique_ptr<GXProgramObject> program) { m_program = std::move(program); }
  void addEnableCap(GLenum cap) { m_enableCaps.push_back(cap); }
  void addDisableCap(GLenum cap) { m_disableCaps.push_back(cap); }
  void appendPosition2D(float x, float y);
  void appendPosition3D(float x, float y, float z);
  void appendTexCoord(float u, float v);
  std::vector<float> positions() const { return m_positions; }
  std::vector<float> texCoords() const { return m_texCoords; }
  size_t indexCount() const { return m_indices.size(); }
  // Positions' float count / components when positions and texture
  // coordinates hold as many floats; else 0.
  int vertexCount() const;
  GXProgramObject& program() { return *m_program; }

  // -5 for lists of unequal length or empty vertex arrays (a draw would
  // read through null client pointers).
  int prepare(const std::vector<GXTextureObject*>& textures,
              const std::vector<const char*>& samplers, int count);
  int prepareFixed(const std::vector<GXTextureObject*>& textures,
                   const std::vector<const char*>& samplers, int count);
  int finishOperation();

 private:
  int bindVertexArrays(const char* position_name, const char* coordinate_name,
                       const char* label);
  int prepareCommon(const std::vector<GXTextureObject*>& textures,
                    const std::vector<const char*>& samplers, int count, bool fixed);

  int m_mode = 0;
  std::unique_ptr<GXProgramObject> m_program;
  std::vector<float> m_texCoords;
  std::vector<float> m_positions;
  std::vector<float> m_normals;
  std::vector<uint32_t> m_indices;
  std::vector<GLenum> m_enableCaps;
  std::vector<GLenum> m_disableCaps;
  float m_width = 0;
  float m_height = 0;
};

float DegreesToRadians(float degrees);
// Normalised-device depth of an eye-space z for a perspective projection.
float PerspectiveDepth(float z, float near_plane, float far_plane);

}  // namespace dovoradad
