// The two engines the effect handle makes through replaceable creation
// hooks: the beautify handle and the colour filter. The handle only talks
// to them through these links, so a test can put recording doubles in their
// place; the frame render reaches the engines behind them.
#pragma once

#include <cstdint>
#include <memory>

#include "du_zadero_human_action.h"
#include "effect/render/render_frame_context.h"
#include "effect/render/render_kinds.h"

struct _GX_NEW_BEAUTIFY_T;

namespace dovoradad {
namespace ar {
namespace effect {

class GXEffectBeautifyLink {
 public:
  virtual ~GXEffectBeautifyLink() = default;
  virtual void resetParams() = 0;
  virtual int setParam(int beautifyId, int whitenSelectsMode, float strength) = 0;
  virtual int setMode(int modeId, int mode) = 0;
  virtual int getMode(int modeId, int* out) = 0;
  virtual int setConfig(int parameter, float value) = 0;
  virtual int getConfig(int parameter, float* out) = 0;
  virtual uint64_t getDetectConfig() = 0;
  // A null path falls back from the external lookup tables.
  virtual int loadResource(const char* path) = 0;
  virtual int loadResourceFromBuffer(const void* data, int length) = 0;
  virtual void releaseReadBuffer() = 0;
  // The beautify handle behind the link (null for stand-ins).
  virtual _GX_NEW_BEAUTIFY_T* engine() { return nullptr; }
  // The frame's skin and background masks with their placement (id 0:
  // none).
  virtual void setMaskTextures(const GXMaskTexture& skin, const GXMaskTexture& background);
  // Draws the source, beautified with the strengths set since resetParams,
  // into the destination; moved face points go to detectionOut and the
  // list. -1 when no engine stands behind the link.
  virtual int render(uint32_t source, int width, int height, int rotation, uint32_t destination,
                     const du_zadero_human_action_t* detection,
                     du_zadero_human_action_t* detectionOut,
                     const std::shared_ptr<GXExtraInfo>& extraInfo);
};

class GXEffectColorFilterLink {
 public:
  virtual ~GXEffectColorFilterLink() = default;
  // Parameter 0 is the strength; parameter 1 reads above 0 with a style loaded.
  virtual int setParam(int parameter, float value) = 0;
  virtual int getParam(int parameter, float* out) = 0;
  // A null path unloads the style.
  virtual int setStyle(const char* path) = 0;
  virtual int setStyleFromBuffer(const void* data, int length) = 0;
  virtual int resetOutputBufferCache() = 0;
  // The colour-filter handle behind the link (null for stand-ins).
  virtual void* engine() { return nullptr; }
  // Filters the source into the destination with the current style; -1
  // when no engine stands behind the link.
  virtual int processTexture(uint32_t source, int width, int height, uint32_t destination);
};

// A hook answers null when its engine cannot be made or set up.
using GXBeautifyFactory = std::unique_ptr<GXEffectBeautifyLink> (*)();
using GXColorFilterFactory = std::unique_ptr<GXEffectColorFilterLink> (*)();

// Replace the process-wide hooks (null restores the default); each returns
// the hook it replaced.
GXBeautifyFactory SetEffectBeautifyFactory(GXBeautifyFactory factory);
GXColorFilterFactory SetEffectColorFilterFactory(GXColorFilterFactory factory);

// Run the current hooks.
std::unique_ptr<GXEffectBeautifyLink> MakeEffectBeautify();
std::unique_ptr<GXEffectColorFilterLink> MakeEffectColorFilter();

// The default colour-filter hook: a du_zadero_gl_filter_ handle; null when
// it cannot be made.
std::unique_ptr<GXEffectColorFilterLink> MakeDefaultEffectColorFilter();

// The default beautify hook: a beautify handle whose set-up ran, with its
// parameters reset; null when set-up fails.
std::unique_ptr<GXEffectBeautifyLink> MakeDefaultEffectBeautify();

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
