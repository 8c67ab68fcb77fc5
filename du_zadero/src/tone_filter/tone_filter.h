// The GL tone filter (ToneFilter): applies one colour-filter style to a GL
// texture with a strength in 0..1. It reads its style from a style model
// package or a zip style package, builds the style's GL objects on its first
// draw and deletes everything on the GL thread when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "gl/gl_headers.h"
#include "tone_filter/tone_style.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {
class ZipManager;

namespace ar {

// "strength" (when present) into strength and "colorTable" (when present)
// into colorTable, from one "filterParts" member.
void readFilterPartSettings(const nlohmann::json& part, float& strength, std::string& colorTable);

class ToneFilter {
 public:
  ToneFilter();
  ~ToneFilter();
  ToneFilter(const ToneFilter&) = delete;
  ToneFilter& operator=(const ToneFilter&) = delete;

  bool loadStyleFile(const char* path);
  bool loadStyleBuffer(const uint8_t* data, uint64_t length);

  // -1 for a strength outside 0..1 (NaN included) or source = destination;
  // else 0. drawn() then tells whether the destination holds the filtered
  // picture (false: nothing drawable, the caller copies the source).
  int process(GLuint source, int width, int height, GLuint destination, float strength);
  bool drawn() const { return drawn_; }

  bool hasStyle() const { return style_ != nullptr; }
  const std::shared_ptr<dynamic_ToneStyle>& style() const { return style_; }
  float strength() const { return strength_; }
  bool glReady() const { return glReady_; }
  GLuint framebuffer() const { return framebuffer_; }

  // Textures of the handle's buffer path (the handle makes and sizes them).
  GLuint bufferInput = 0;
  GLuint bufferOutput = 0;
  int bufferWidth = 0;
  int bufferHeight = 0;

 private:
  bool loadZipStyle(const std::shared_ptr<GXMemoryBuffer>& buffer);
  void render(GLuint source, GLuint destination, int width, int height, float strength);
  void releaseGL();

  std::shared_ptr<dynamic_ToneStyle> style_;
  bool glReady_ = false;
  bool drawn_ = false;
  GLuint framebuffer_ = 0;
  int framebufferWidth_ = 0;
  int framebufferHeight_ = 0;
  float strength_ = 1.0f;
  std::shared_ptr<ZipManager> zipManager_;
};

// Vertex lists of the filter passes (triangle strips of four vertices).
extern const float kTonePositionsA[8];
extern const float kToneTexCoordsA[8];
extern const float kTonePositionsB[8];
extern const float kToneTexCoordsB[8];

}  // namespace ar
}  // namespace dovoradad
