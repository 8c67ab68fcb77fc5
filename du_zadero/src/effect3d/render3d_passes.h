// The GL passes the 3D renderer runs around the engine's draw: a quad copy
// that turns a texture by quarter turns, the sky blend through a mask, the
// head mask (white above the head line, the figure mask below) and the
// anti-aliasing pass. Programs and framebuffers are made on first use on the
// GL thread and live as long as the object.
#pragma once

#include <cstdint>
#include <memory>

#include "du_zadero_human_action.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Line of the head mask in texture y (0-1): the mean of key points 84 and 90
// of the face with tracking id key (else face 0), along the frame's upright
// vertical axis. False without a face.
bool HeadMaskLine(const du_zadero_human_action_t* result, int32_t rotation, int32_t size,
                  int32_t key, float& line);

class Render3DPasses {
 public:
  Render3DPasses() = default;
  Render3DPasses(const Render3DPasses&) = delete;
  Render3DPasses& operator=(const Render3DPasses&) = delete;

  // source turned by quarterTurns clockwise into destination (width x height
  // viewport); 0 turns: a plain copy. False when the program is missing.
  bool rotateCopy(uint32_t source, int32_t width, int32_t height, int32_t quarterTurns,
                  uint32_t destination);
  // A segment mask that may cover only part of the frame, drawn over a
  // width x height target: `place` takes the target's texture coordinate to
  // the mask's; no mask (0) outside its box. For consumers that read a mask
  // over the whole frame by its texture alone (the engine's occluders). False
  // when the program is missing.
  bool placeMask(uint32_t mask, const float place[9], int32_t width, int32_t height,
                 uint32_t destination);
  // destination := (mix(source, blend, mask.r), 1).
  bool blendWithMask(uint32_t destination, uint32_t source, uint32_t blend, uint32_t mask,
                     int32_t width, int32_t height);
  // The head mask's side.
  static constexpr int kHeadMaskSize = 512;
  // Draws the kHeadMaskSize square head mask from the figure mask; its
  // texture, or 0.
  uint32_t renderHeadMask(uint32_t figureMask, float headLine);
  // The anti-aliasing filter of source into destination.
  bool applyFxaa(uint32_t destination, uint32_t source, int32_t width, int32_t height);

 private:
  bool drawQuad(GXGLShaderProgram& program, const float positions[8], const float coords[8],
                const char* positionName, const char* coordName);

  std::unique_ptr<GXGLShaderProgram> rotateProgram_, placeProgram_, blendProgram_, headProgram_, fxaaProgram_;
  bool rotateFailed_ = false, placeFailed_ = false, blendFailed_ = false, headFailed_ = false, fxaaFailed_ = false;
  GXGLFrameBuffer framebuffer_;
  GXGLTexture headMask_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
