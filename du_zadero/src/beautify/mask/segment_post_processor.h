// Turns one segment entry of a detection result into an RGBA mask texture:
// temporal smoothing against the previous frame of the same kind and face, a
// 3 x 3 mean blur and a threshold mapping (inverted for every kind but sky),
// or a raw copy without thresholds; the sky kind can instead be refined from
// a float probability map, colour statistics and the frame's colours.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <utility>

#include "du_zadero_beautify.h"
#include "du_zadero_human_action.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_buffer.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace beautify {

// Histories kept; the least recently used one goes first beyond this.
constexpr size_t kMaxSegmentHistories = 32;

// Threshold mode: 0 < low < high < 1 (a high at or below low would divide
// by zero in the mapping).
bool SegmentThresholdMode(float low, float high);
// The blur, decay and threshold fragment stages (the threshold one with the
// inversion switch when `inverse`), for the mask renderer too.
extern const char* const kMaskBlurFragment;
extern const char* const kMaskDecayFragment;
const char* MaskThresholdFragment(bool inverse);
// An entry's mask (grey, or float as grey levels) as a single-channel
// texture at the image's stride; false (nothing uploaded) for null pixels,
// and, logged, for a mask the shared reader refuses or a side over GL's
// limit.
bool UploadSegmentImage(const gx_image_t* image, GXGLTexture& texture);

class SegmentPostProcessor {
 public:
  SegmentPostProcessor() = default;
  ~SegmentPostProcessor();
  SegmentPostProcessor(const SegmentPostProcessor&) = delete;
  SegmentPostProcessor& operator=(const SegmentPostProcessor&) = delete;

  int process(const gx_segment_entry_t* entry, uint64_t kind, const du_zadero_texture_t* target);
  int refineOnGpu(const gx_segment_entry_t* entry, const du_zadero_texture_t* source,
                  int rotation, uint64_t kind, const du_zadero_texture_t* target);
  size_t historyCount() const { return histories_.size(); }

 private:
  struct SegmentHistory {
    GXGLTexture upload;
    GXGLTexture history[2];
    int32_t counter = 0;
    int rotate = 0;  // the turn of the masks in the history
  };
  using Key = std::pair<uint64_t, int32_t>;

  SegmentHistory& history(const Key& key);
  int decay(const gx_segment_entry_t* entry, uint64_t kind);
  int copyTexture(GLuint source, int width, int height, GLuint target);
  void drawQuad(GXGLShaderProgram& program);

  GXGLFrameBuffer framebuffer_;
  std::map<Key, std::pair<std::unique_ptr<SegmentHistory>, std::list<Key>::iterator>> histories_;
  std::list<Key> recency_;  // most recent first
  GXGLTexture blur_;
  GXGLShaderProgram decayProgram_, thresholdProgram_, copyProgram_, blurProgram_, refineProgram_;
  GXGLTexture probability_;
  GXGLBufferObj quad_;
};

}  // namespace beautify
}  // namespace dovoradad
