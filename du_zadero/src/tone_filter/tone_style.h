// A colour-filter style in memory (dynamic_ToneStyle): its tables read from a
// style model package or a square PNG colour table, and the GL program and
// textures the GL tone filter makes from it on the GL thread.
#pragma once

#include <cstdint>
#include <string>

#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "tone_filter/tone_table.h"

class ModelPackage;

namespace dovoradad {
namespace ar {

// A borrowed three-channel view of a table or mask (stride width x 3).
struct ToneImageView {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

class dynamic_ToneStyle {
 public:
  dynamic_ToneStyle() = default;
  ~dynamic_ToneStyle();
  dynamic_ToneStyle(const dynamic_ToneStyle&) = delete;
  dynamic_ToneStyle& operator=(const dynamic_ToneStyle&) = delete;

  // True at once when a table is already held.
  bool loadFromPackageBuffer(const uint8_t* data, uint64_t length);
  bool loadFromPackageFile(const char* path);
  // Reads from a package the caller opened and keeps.
  bool loadFromPackage(ModelPackage* package);
  bool loadColorTablePng(const uint8_t* data, uint64_t length);

  // GL objects (GL thread). setupGL: true when the style can be drawn.
  bool setupGL();
  void releaseGL();

  bool hasTable() const { return data_.hasTable(); }
  bool isPngTable() const { return pngTable_; }
  int colourSpace() const { return data_.colourSpace; }
  int tableSize() const { return data_.n; }
  int pngSide() const { return pngSide_; }
  const std::string& styleName() const { return styleName_; }
  const tone::ToneTableData& data() const { return data_; }

  // The table as a texture image: PNG tables side x side; colour spaces 0
  // and 1 N x 1, 5 N x N^2, 6 N x N; empty for others and without a table.
  ToneImageView tableImage() const;
  ToneImageView maskPosImage() const;
  ToneImageView maskNegImage() const;

  // The GL objects setupGL made.
  GXGLShaderProgram& tableProgram() { return tableProgram_; }
  GXGLShaderProgram& pngProgram() { return pngProgram_; }
  GXGLFrameBuffer& framebuffer() { return framebuffer_; }
  GLuint tableTexture() const { return tableTexture_; }
  GLuint pngTexture() const { return pngTexture_.m_textureId; }
  GLuint maskPosTexture() const { return maskPosTexture_; }
  GLuint maskNegTexture() const { return maskNegTexture_; }

 private:
  bool readPackage(ModelPackage& package);
  GLuint makeTexture(const ToneImageView& view, GLenum filter, const char* label);

  tone::ToneTableData data_;
  bool pngTable_ = false;
  int pngSide_ = 0;
  std::string styleName_;

  GXGLShaderProgram tableProgram_;
  GLuint tableTexture_ = 0;
  GLuint maskPosTexture_ = 0;
  GLuint maskNegTexture_ = 0;
  GXGLFrameBuffer framebuffer_;
  GXGLShaderProgram pngProgram_;
  GXGLTexture pngTexture_;
};

// The built-in fragment program of a colour space, or null (logged) for a
// space no program draws.
const char* ToneProgramName(int colourSpace);

// Logs a pending GL error in the colour filter's own form.
void LogToneGLError(const char* label);

}  // namespace ar
}  // namespace dovoradad
