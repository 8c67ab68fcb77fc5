// Hair colour: recolours the hair along the hair segmentation mask. Each
// render measures how bright the hair pixels of the frame are (from the
// caller's CPU image, else from a read-back of the frame at the mask's
// resolution, a frame late on ES 3), blends a dark-hair and a light-hair
// lookup table by that brightness, sharpens the frame inside the hair,
// erodes the mask by a step that grows with the face size and draws the
// recoloured frame with one of two shading solutions. A hair mask of part of
// the frame is first drawn into a grid over the whole frame
// (tryon_hair_grid.h), which every pass then reads as a whole-frame mask.
#pragma once

#include <cstdint>

#include "du_zadero_image.h"
#include "gl/gl_buffer.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "tryon/tryon_hair_grid.h"
#include "tryon/tryon_region.h"

namespace dovoradad {

// ---- brightness measurement (mask pixels of value 15 or less) ----
// Over read-back RGBA bytes of the mask's size: sum of luminances / (n + 1).
// False (nothing measured) without a mask or bytes.
bool HairBrightnessFromRGBA(const gx_image_t* mask, const uint8_t* rgba, float& brightness);
// Over the caller's frame image: each sampled mask pixel is mapped into the
// frame by the frame rotation r, the image's mirror flag and its own
// rotation q, and read at the image's stride. `unsupported` is set for a
// pixel format that has no luminance here (nothing is added then).
bool HairBrightnessFromImage(const gx_image_t* mask, const gx_image_t& frame, int r, int q,
                             bool mirror, float& brightness, bool& unsupported);
// "uRatio" of the lookup blend; clamps the brightness into its range.
float HairLookupRatio(float& brightness);
// Solution 2's mid-tone factor for the target colour and the brightness.
float HairSolution2Midtone(const float color[3], float brightness);
// Face-size step factor of the erosion.
float HairFaceSizeRatio(const du_zadero_human_action_t* detection, int frameWidth);

class GXTryOnHaircolor {
 public:
  // On the GL thread (the GL version is read here).
  GXTryOnHaircolor();
  ~GXTryOnHaircolor();
  GXTryOnHaircolor(const GXTryOnHaircolor&) = delete;
  GXTryOnHaircolor& operator=(const GXTryOnHaircolor&) = delete;

  void setHairMaskTexture(uint32_t texture) { hairMask_ = texture; }
  void render(GXInsideTryOnModule& module, GXRenderFrameContext& frame);
  // Deletes every GL object; the next render makes them again.
  void release();

  float brightness() const { return brightness_; }
  int readbackCount() const { return readbacks_; }
  bool gles3() const { return gles3_; }
  // Test kits: the read-back path regardless of the context's version.
  void setGLES3(bool on) { gles3_ = on; }
  GXGLShaderProgram& program(const char* which);
  const GXGLTexture& filteredMask() const { return filtered_; }
  const GXGLTexture& lookupTable() const { return table_; }
  const GXGLTexture& darkTable() const { return dark_; }
  const GXGLTexture& lightTable() const { return light_; }
  const GXGLTexture& erodedMask() const { return eroded_; }

 private:
  void prepare(GXRenderFrameContext& frame, const gx_image_t* mask, int W, int H);
  // The texture the mask passes read: the hair mask, or for a mask of part
  // of the frame its grid, drawn here.
  GLuint gridTexture();
  void measureByReadback(GXRenderFrameContext& frame, const gx_image_t* mask, int W, int H);
  void quad(GXGLShaderProgram& program, GLuint target, int width, int height);
  void finishQuad(GXGLShaderProgram& program);

  bool gles3_ = false;
  GXGLFrameBuffer framebuffer_;
  GXGLBufferObj quad_;
  int solution_ = 1;
  GXGLShaderProgram hair_, blend_, erode_, filter_, sharpen_, rotate_, place_;
  GXGLTexture dark_, light_, table_, eroded_, filtered_, sharpened_, rotated_, placed_;
  HairGrid grid_;
  uint32_t hairMask_ = 0;
  float faceRatio_ = 0.5f;
  float brightness_ = 0.25f;
  float hairRot_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float frameRot_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int lastRotation_ = 0;
  GXGLBufferObj pack_[2];
  int readbacks_ = 0;
};

}  // namespace dovoradad
