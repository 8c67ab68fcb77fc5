/*
 * Loads one colour style and draws a source texture through it into a destination texture. Both
 * public loaders start a fresh style record, tell a zip package from a plain style package by its
 * bytes, and clear glReady_ so that the next draw sets up the GL objects. process checks its
 * arguments and hands over to render, which has one path for a square PNG table and another for
 * the tables of a style model. Whether a picture was drawn is told by drawn_, not by the return
 * value. Drawing and the release of GL objects need the context current.
 */
#include "tone_filter/tone_filter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effect/package/package_files.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {

// Pairs of x and y in strip order. In both sets a position p goes with the texture coordinate (p +
// 1) / 2, so (-1, 1) samples (0, 1); sets A and B differ only in the order of the corners, and
// positions must be used with the coordinates of the same set.
const float kTonePositionsA[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
const float kToneTexCoordsA[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
const float kTonePositionsB[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float kToneTexCoordsB[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

namespace {

// Copies the caller's bytes because the zip path takes a shared buffer. A null data pointer after
// construction is a failed allocation and gives a null result.
std::shared_ptr<GXMemoryBuffer> CopyToneBytes(const uint8_t* data, uint64_t length) {
  auto buffer = std::make_shared<GXMemoryBuffer>(length);
  if (buffer->data == nullptr) {
    DZ_LOGE("failed to allocate Buffer temp buffer");
    return nullptr;
  }
  std::memcpy(buffer->data, data, length);
  return buffer;
}

}  // namespace

// A missing or wrongly typed member leaves its output as it was, so the caller's earlier value
// stands: a "strength" of "0.5" is a string and is ignored.
void readFilterPartSettings(const nlohmann::json& part, float& strength, std::string& colorTable) {
  if (!part.is_object()) return;
  const auto s = part.find("strength");
  if (s != part.end() && s->is_number()) strength = s->get<float>();
  const auto t = part.find("colorTable");
  if (t != part.end() && t->is_string()) colorTable = t->get<std::string>();
}

ToneFilter::ToneFilter() = default;

ToneFilter::~ToneFilter() {
  // If this filter is the last owner, the style deletes its own GL objects here; style() hands out
  // shared pointers, so another holder can keep them alive longer.
  style_.reset();
  releaseGL();
  zipManager_.reset();
}

void ToneFilter::releaseGL() {
  // With nothing made there is no GL call, so a filter that never drew can be destroyed without a
  // context.
  if (bufferInput == 0 && bufferOutput == 0 && framebuffer_ == 0) return;
  LogToneGLError("before tone map clean gles");
  if (bufferInput != 0 && glIsTexture(bufferInput)) {
    glDeleteTextures(1, &bufferInput);
    LogToneGLError("delete buffer in texture");
  }
  if (bufferOutput != 0 && glIsTexture(bufferOutput)) {
    glDeleteTextures(1, &bufferOutput);
    LogToneGLError("delete buffer out texture");
  }
  // Zeroed even when glIsTexture did not know the ids, so that a second call has nothing left to
  // delete.
  bufferInput = bufferOutput = 0;
  if (framebuffer_ != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    LogToneGLError("delete frame buffer");
    framebuffer_ = 0;
  }
  framebufferWidth_ = framebufferHeight_ = 0;
}

bool ToneFilter::loadStyleFile(const char* path) {
  // Each load needs a new record: loadFromPackageBuffer returns at once, without reading the
  // bytes, on a record that already holds a table.
  style_ = std::make_shared<dynamic_ToneStyle>();
  // The flag speaks of the former style's objects. Left true, render would skip setupGL and draw
  // the new style without its program and textures.
  glReady_ = false;
  if (path == nullptr) return false;
  // Read as packages are: a regular file, never more than a package may hold.
  std::shared_ptr<GXMemoryBuffer> buffer;
  if (ReadWholeFile(path, buffer) != 0 || !buffer) return false;
  // Told apart by their bytes, as from a buffer: the file's name says nothing.
  if (ZipManager::IsZipBuffer(buffer)) return loadZipStyle(buffer);
  return style_->loadFromPackageBuffer(buffer->data, buffer->size);
}

bool ToneFilter::loadStyleBuffer(const uint8_t* data, uint64_t length) {
  style_ = std::make_shared<dynamic_ToneStyle>();
  glReady_ = false;
  if (data == nullptr || length == 0) return false;
  auto buffer = CopyToneBytes(data, length);
  if (!buffer) return false;
  if (ZipManager::IsZipBuffer(buffer)) return loadZipStyle(buffer);
  return style_->loadFromPackageBuffer(buffer->data, buffer->size);
}

bool ToneFilter::loadZipStyle(const std::shared_ptr<GXMemoryBuffer>& buffer) {
  // Made on the first zip style: its decoding workers are threads that plain
  // styles never use.
  if (!zipManager_) zipManager_ = std::make_shared<ZipManager>();
  std::string name;
  // The name handed back is the prefix of later look-ups: with name "warm" and colour table
  // "lut.png" the file asked for is "warm/lut.png".
  if (zipManager_->LoadPackageFromBuffer(buffer, name, 1, -1.0f) != 0 || name.empty())
    return false;
  const PackageDescription description = zipManager_->GetPackageDescription(name);
  const auto parts = description.find("filterParts");
  if (parts == description.end() || !parts->second.is_object() || parts->second.empty())
    return false;
  // part refers into the local description, which therefore has to stay alive until the end of the
  // method.
  const nlohmann::json& part = parts->second.begin().value();  // first key, byte order
  std::string colorTable;
  readFilterPartSettings(part, strength_, colorTable);
  std::shared_ptr<GXMemoryBuffer> file;
  // The PNG table comes first. A missing name, an absent or empty file and a failed decode all
  // fall through to the model file; loadColorTablePng changes the style only on success, so the
  // model then loads into an untouched record.
  if (!colorTable.empty() && zipManager_->ExtractFile(name + "/" + colorTable, file, false) &&
      file && file->size > 0 && style_->loadColorTablePng(file->data, file->size))
    return true;
  readFilterPartSettings(part, strength_, colorTable);
  const auto model = part.is_object() ? part.find("modelName") : part.end();
  if (!part.is_object() || model == part.end() || !model->is_string()) return false;
  file.reset();
  if (!zipManager_->ExtractFile(name + "/" + model->get<std::string>(), file, false) || !file ||
      file->size == 0)
    return false;
  if (!style_->loadFromPackageBuffer(file->data, file->size)) {
    DZ_LOGE("failed to load filter model file");
    return false;
  }
  return true;
}

int ToneFilter::process(GLuint source, int width, int height, GLuint destination,
                        float strength) {
  // Cleared before the checks, so that a refused call cannot report the picture of the call
  // before.
  drawn_ = false;
  // NaN fails both comparisons of a plain range check.
  if (!(strength >= 0.0f && strength <= 1.0f)) return -1;
  if (source == destination) return -1;  // a feedback loop draws undefined pixels
  render(source, destination, width, height, strength);
  if (framebuffer_ != 0) glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return 0;
}

void ToneFilter::render(GLuint source, GLuint destination, int width, int height,
                        float strength) {
  // glIsTexture is also false for a name that was generated but never bound, so such a texture is
  // refused here too.
  if (source == 0 || !glIsTexture(source)) {
    DZ_LOGE("input texture is NULL\n");
    return;
  }
  if (destination == 0 || !glIsTexture(destination)) {
    DZ_LOGE("output texture is NULL\n");
    return;
  }
  if (!style_) return;
  dynamic_ToneStyle& style = *style_;
  // A failed setup is tried again at the next draw; setupGL keeps the objects it has already made.
  if (!glReady_) glReady_ = style.setupGL();
  if (!glReady_) return;
  // With blending left on, the result could mix with what the destination held before.
  glDisable(GL_BLEND);
  if (style.isPngTable()) {
    strength_ = strength;
    GXGLShaderProgram& program = style.pngProgram();
    if (!style.framebuffer().bindTexture(destination, width, height)) return;
    program.use();
    program.setVertexAttribute("position", 2, kTonePositionsA);
    program.setVertexAttribute("inputTextureCoordinate", 2, kToneTexCoordsA);
    program.setTexture("uSrcTex", source, 0);
    program.setTexture("uTableTex", style.pngTexture(), 1);
    program.setUniform1f("uStrength", strength);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.disableVertexAttributes();
    style.framebuffer().unbind(-1);
    glFlush();
    drawn_ = true;
    return;
  }
  // Unit 2 is none of the units this pass samples from (0, 1, 3 and 4), and it is emptied again
  // before the draw.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, destination);
  LogToneGLError("filter: setup texture");
  // The framebuffer is kept while the size stays the same; going from 1280 x 720 to 720 x 1280
  // makes a new one.
  if (width != framebufferWidth_ || height != framebufferHeight_ || framebuffer_ == 0) {
    if (framebuffer_ != 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &framebuffer_);
    }
    glGenFramebuffers(1, &framebuffer_);
    LogToneGLError("generate framebuffer");
    framebufferWidth_ = width;
    framebufferHeight_ = height;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // Attached anew at each draw, since the destination can change while the size does not.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination, 0);
  const GLenum bindError = glGetError();
  if (bindError != GL_NO_ERROR) DZ_LOGE("bind frameBuffer error %d\n", static_cast<int>(bindError));
  const int space = style.colourSpace();
  GXGLShaderProgram& program = style.tableProgram();
  program.use();
  LogToneGLError("filter: use program");
  program.setVertexAttribute("position", 2, kTonePositionsB);
  program.setVertexAttribute("inputTextureCoordinate", 2, kToneTexCoordsB);
  LogToneGLError("filter: set vertex");
  program.setTexture("inputImageTexture", source, 1);
  program.setTexture("lookupTableTexture", style.tableTexture(), 0);
  // The square table's program is given no masks. For the others has_mask follows the positive
  // mask alone.
  if (space != tone::kToneSpaceSquare) {
    program.setTexture("maskPosTexture", style.maskPosTexture(), 3);
    program.setTexture("maskNegTexture", style.maskNegTexture(), 4);
    program.setUniform1f("has_mask", style.data().positiveMask.empty() ? 0.0f : 1.0f);
  }
  program.setUniform1f("intensity", strength);
  program.setUniform1f("uTableSide", static_cast<float>(style.tableSize()));
  glViewport(0, 0, width, height);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program.disableVertexAttributes();
  // Counts down so that unit 0 is the active one when the loop ends.
  for (int unit = 4; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glFlush();
  drawn_ = true;
}

}  // namespace ar
}  // namespace dovoradad
