// The beautify handle: every beautify setting (tone and skin strengths,
// modes, the reshape slots, external lookup tables, a small configuration
// map) and the GPU objects that apply them to a frame. Driven on the
// caller's GL thread by the exported beautify family, the effect handle and
// the beautify module of effect packages; it has no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "beautify/beautify_filters.h"
#include "du_zadero_human_action.h"
#include "du_zadero_image.h"
#include "effect/render/render_frame_context.h"
#include "effect/render/render_kinds.h"
#include "gl/gl_buffer.h"
#include "gl/gl_code_objects.h"
#include "gl/gl_context_guard.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_helpers.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_readback.h"

namespace dovoradad {
namespace beautify {
class MaskRender;
}  // namespace beautify
}  // namespace dovoradad

// Detection bits the handle may ask for.
constexpr uint64_t kBeautifyFaceBit = 0x1ULL;
constexpr uint64_t kBeautifyFigureBit = 0x10000ULL;
constexpr uint64_t kBeautifySkinBit = 0x200000000ULL;
// Resource packages larger than this are refused (-7) before reading.
constexpr int64_t kMaxBeautifyResourceBytes = int64_t{64} << 20;
// Lookup-table images with a side above this count as missing.
constexpr int kMaxLookupTableSide = 4096;

// The reshape slot of a parameter type 5-41, or -1.
int BeautifyReshapeSlot(int type);

struct _GX_NEW_BEAUTIFY_T {
  using GXExtraInfo = dovoradad::ar::effect::GXExtraInfo;
  using GXGLTexture = dovoradad::GXGLTexture;
  using LUTImages = std::map<int, std::shared_ptr<gx_image_t>>;

  _GX_NEW_BEAUTIFY_T();
  ~_GX_NEW_BEAUTIFY_T();
  _GX_NEW_BEAUTIFY_T(const _GX_NEW_BEAUTIFY_T&) = delete;
  _GX_NEW_BEAUTIFY_T& operator=(const _GX_NEW_BEAUTIFY_T&) = delete;

  int init();
  void createFilters();
  void releaseResources();

  int setParam(int type, int whitenSelectsMode, float value);
  int setMode(int type, int value);
  int getMode(int type, int* out) const;
  int setConfig(int type, float value);
  int getConfig(int type, float* out) const;
  void resetParams();
  uint64_t getDetectConfig() const;
  bool whitenSkinMaskOn() const;

  int loadResource(const char* path);
  int loadResourceFromBuffer(const char* data, int length);
  int LoadExternalLUTs(const char* data, int length, LUTImages& out);
  void installLUT(const LUTImages& images, int type);
  void setLUTTexture(int type, const std::shared_ptr<GXGLTexture>& table);
  std::shared_ptr<dovoradad::beautify::MaskRender> getMaskRender();

  int processTexture(uint32_t source, int width, int height, int rotate,
                     const du_zadero_human_action_t* detection, uint32_t destination,
                     du_zadero_human_action_t* detectionOut, unsigned char* outputBuffer,
                     int outputFormat);
  int processBuffer(const unsigned char* image, int pixelFormat, int width, int height,
                    int stride, int rotate, const du_zadero_human_action_t* detection,
                    unsigned char* outputImage, int outputFormat,
                    du_zadero_human_action_t* detectionOut);
  void resetOutputBufferCache();

  // The frame pipeline.
  int render(uint32_t source, int width, int height, int rotation, uint32_t destination,
             const du_zadero_human_action_t* detection, du_zadero_human_action_t* detectionOut,
             unsigned char* outputBuffer, int outputFormat,
             const std::shared_ptr<GXExtraInfo>& extraInfo);
  int renderWhitenRedden(uint32_t source, int width, int height, uint32_t destination);
  int renderSaturation(uint32_t source, int width, int height, uint32_t destination);
  int renderContrast(uint32_t source, int width, int height, uint32_t destination);
  int renderCopy(uint32_t source, int width, int height, uint32_t destination);
  bool loadBuiltinLUT(const char* name, GXGLTexture& table);
  uint32_t getFallbackMask();
  // The rotation of mask coordinates the whiten pass uses (column-major).
  static void RotateMatrix(int rotation, float out[9]);

  // ---- members, in declaration order ----
  GXGLTexture pingPong[2];
  std::unique_ptr<dovoradad::GXTextureObject> inputTexture, outputTexture;
  std::unique_ptr<dovoradad::GXGLFrameBuffer> whitenReddenFramebuffer;
  std::unique_ptr<dovoradad::GXGLShaderProgram> whitenReddenProgram;
  std::shared_ptr<GXGLTexture> whitenTable;
  std::shared_ptr<GXGLTexture> reddenTable;
  std::unique_ptr<dovoradad::GXGLFrameBuffer> contrastFramebuffer;
  std::unique_ptr<dovoradad::GXGLShaderProgram> contrastProgram;
  std::unique_ptr<GXGLTexture> contrastTable;
  std::unique_ptr<dovoradad::GXGLFrameBuffer> saturationFramebuffer;
  std::unique_ptr<dovoradad::GXGLShaderProgram> saturationProgram;
  std::unique_ptr<dovoradad::beautify::MicroPlasticRenderer> microPlasticRenderer;
  std::unique_ptr<dovoradad::beautify::GXFaceSmoothFilter> faceSmoothFilter;
  std::unique_ptr<dovoradad::beautify::GXSharpenFilter> sharpenFilter;
  std::unique_ptr<dovoradad::beautify::GXClearFilter> clearFilter;
  std::unique_ptr<dovoradad::beautify::GXBokehFilter> bokehFilter;
  dovoradad::GXGLFrameBuffer copyFramebuffer;
  dovoradad::GXGLShaderProgram copyProgram;
  int32_t whitenMode = 2;
  int32_t loadedWhitenMode = 4;
  int32_t reddenMode = 0;
  int32_t loadedReddenMode = 2;
  int32_t bokehMode = 0;
  int32_t smoothMode = 2;
  float smoothStrength = 0.74f;
  float whitenStrength = 0.0f;
  float reddenStrength = 0.36f;
  float contrastStrength = 0.05f;
  float saturationStrength = 0.1f;
  float sharpenStrength = 0.0f;
  float clearStrength = 0.0f;
  float bokehStrength = 0.0f;
  float dehighlightStrength = 0.0f;
  int32_t rotation = 0;
  dovoradad::GXGLBufferObj quadBuffer;
  std::unique_ptr<dovoradad::GXTextureReadback> readback;
  dovoradad::GXGLContextSlot glGuard;
  const dovoradad::GXGLContextSlot& glContextSlot() const { return glGuard; }
  // The frame's figure and skin masks with their placement (id 0: none).
  dovoradad::ar::effect::GXMaskTexture backgroundMask;
  dovoradad::ar::effect::GXMaskTexture skinMask;
  std::map<int32_t, std::shared_ptr<GXGLTexture>> fallbackMasks;
  std::map<int32_t, float> config;
  std::shared_ptr<dovoradad::beautify::MaskRender> maskRender;
  GXGLTexture halfSkinMask;
  dovoradad::GXMeanFilter maskBlur;

 private:
  // A pass: the destination bound, blending off, the program in use with the
  // quad's two attributes; the caller sets its uniforms and endPass draws,
  // then unbinds the quad, texture units 0 to units - 1 and the framebuffer.
  void beginPass(dovoradad::GXGLFrameBuffer& framebuffer, dovoradad::GXGLShaderProgram& program,
                 uint32_t destination, int width, int height);
  void endPass(dovoradad::GXGLFrameBuffer& framebuffer, dovoradad::GXGLShaderProgram& program,
               int units);
};
