/*
 * Provides the default beautify link, which forwards to a beautify handle it owns, and the
 * process-wide creation hooks through which both engines are made. The Make functions load the
 * current hook and run it, so a replaced hook affects only links made afterwards. Parameter calls
 * go straight to the handle, while the masks and the render are handled in the base class, which
 * reaches the handle through engine() and copes with a link that has none.
 */
#include "effect/handle/effect_engine_links.h"

#include <atomic>
#include <new>

#include "beautify/beautify_handle.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Owns the beautify handle and forwards to it without a check, so it must be built with a non-null
// handle.
class BeautifyHandleLink : public GXEffectBeautifyLink {
 public:
  explicit BeautifyHandleLink(std::unique_ptr<_GX_NEW_BEAUTIFY_T> handle)
      : handle_(std::move(handle)) {}
  void resetParams() override { handle_->resetParams(); }
  int setParam(int beautifyId, int whitenSelectsMode, float strength) override {
    return handle_->setParam(beautifyId, whitenSelectsMode, strength);
  }
  int setMode(int modeId, int mode) override { return handle_->setMode(modeId, mode); }
  int getMode(int modeId, int* out) override { return handle_->getMode(modeId, out); }
  int setConfig(int parameter, float value) override {
    return handle_->setConfig(parameter, value);
  }
  int getConfig(int parameter, float* out) override { return handle_->getConfig(parameter, out); }
  uint64_t getDetectConfig() override { return handle_->getDetectConfig(); }
  int loadResource(const char* path) override { return handle_->loadResource(path); }
  int loadResourceFromBuffer(const void* data, int length) override {
    return handle_->loadResourceFromBuffer(static_cast<const char*>(data), length);
  }
  void releaseReadBuffer() override {
    handle_->resetOutputBufferCache();
  }
  _GX_NEW_BEAUTIFY_T* engine() override { return handle_.get(); }

 private:
  std::unique_ptr<_GX_NEW_BEAUTIFY_T> handle_;
};

std::atomic<GXBeautifyFactory>& BeautifyHook() {
  static std::atomic<GXBeautifyFactory> hook{&MakeDefaultEffectBeautify};
  return hook;
}

std::atomic<GXColorFilterFactory>& ColorFilterHook() {
  static std::atomic<GXColorFilterFactory> hook{&MakeDefaultEffectColorFilter};
  return hook;
}

}  // namespace

void GXEffectBeautifyLink::setMaskTextures(const GXMaskTexture& skin,
                                           const GXMaskTexture& background) {
  if (_GX_NEW_BEAUTIFY_T* handle = engine()) {
    // Stored on the handle rather than passed to render, so the masks have to be set before the
    // render that uses them. Without an engine they are dropped.
    handle->skinMask = skin;
    handle->backgroundMask = background;
  }
}

int GXEffectBeautifyLink::render(uint32_t source, int width, int height, int rotation,
                                 uint32_t destination, const du_zadero_human_action_t* detection,
                                 du_zadero_human_action_t* detectionOut,
                                 const std::shared_ptr<GXExtraInfo>& extraInfo) {
  _GX_NEW_BEAUTIFY_T* handle = engine();
  if (!handle) return -1;
  // No pixel buffer: the frame's read-back happens once, after every unit.
  return handle->render(source, width, height, rotation, destination, detection, detectionOut,
                        nullptr, 6, extraInfo);
}

std::unique_ptr<GXEffectBeautifyLink> MakeDefaultEffectBeautify() {
  std::unique_ptr<_GX_NEW_BEAUTIFY_T> handle(new (std::nothrow) _GX_NEW_BEAUTIFY_T());
  // A null handle ends the test before init is called; one whose init fails is freed by the
  // unique_ptr on return.
  if (!handle || handle->init() != 0) return nullptr;
  handle->resetParams();
  return std::unique_ptr<GXEffectBeautifyLink>(new BeautifyHandleLink(std::move(handle)));
}

GXBeautifyFactory SetEffectBeautifyFactory(GXBeautifyFactory factory) {
  // Null is turned into the default before it is stored, so the hook never holds null and
  // MakeEffectBeautify can call it unchecked. The exchange swaps and returns the old hook in one
  // atomic step.
  return BeautifyHook().exchange(factory ? factory : &MakeDefaultEffectBeautify);
}

GXColorFilterFactory SetEffectColorFilterFactory(GXColorFilterFactory factory) {
  return ColorFilterHook().exchange(factory ? factory : &MakeDefaultEffectColorFilter);
}

std::unique_ptr<GXEffectBeautifyLink> MakeEffectBeautify() { return BeautifyHook().load()(); }

std::unique_ptr<GXEffectColorFilterLink> MakeEffectColorFilter() {
  return ColorFilterHook().load()();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
