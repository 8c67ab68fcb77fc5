// The "Effect" video filter's delegate: owns one effect handle and one
// human-action handle, created and configured through four JSON properties,
// and the filter's GL context. Each enabled frame is detected; a frame with
// a face is converted to RGBA and the effect is rendered straight back into
// the host's I420 buffer.
//
// Threads: the host may call frames, properties, enable, stop and destroy
// from different threads at once; every member a frame reads is written
// under lock_, and the enabled and ready flags are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"
#include "egl/egl_helper.h"
#include "extension_delegate.h"
#include "extension_property_binding.h"

namespace glimmerix {

using vorna::rtc::VideoFrameData;
using vorna::rtc::extension::ExtensionConfig;
using vorna::rtc::extension::ExtensionContext;

class GlimmerixExtensionDelegate : public vorna::rtc::extension::ExtensionDelegate<VideoFrameData>,
                                   public ExtensionPropertyBinding {
 public:
  GlimmerixExtensionDelegate();
  // Also destroys handles still held (no stop after their creation).
  ~GlimmerixExtensionDelegate() override;

  void OnCreate(ExtensionContext* context) override;
  void OnDestroy() override;
  void OnStart() override;
  void OnStop() override;
  void SetEnabled(bool enabled) override;
  bool IsEnabled() override;
  int SetProperty(const char* name, const void* data, size_t size) override;
  int GetProperty(const char* name, void* buffer, size_t size) override;
  bool ProcessFrame(VideoFrameData& frame) override;
  void GetExtensionConfig(ExtensionConfig& config) override;

  bool IsReady() const { return ready_.load(std::memory_order_acquire); }
  uint64_t DetectConfig() const { return detect_config_; }

 private:
  int CreateEffectHandle();
  int SetBeautyStrength(const rapidjson::Document& document);
  int CreateHumanAction(const rapidjson::Document& document);
  int SetBeauty(const rapidjson::Document& document);
  int du_zadero_effect_set_beauty_b(int type, const char* path);
  void ProcessEffect(VideoFrameData& frame);
  void FreeFrameRecords();
  // Destroys the effect handle, then the human-action handle.
  void DestroyHandles();

  std::unique_ptr<EGLHelper> egl_;
  std::mutex lock_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> ready_{false};
  du_zadero_effect_handle_t effect_ = nullptr;
  du_zadero_handle_t human_action_ = nullptr;
  uint64_t detect_config_ = 255;  // face detection and the seven face actions

  std::unique_ptr<uint8_t[]> rgba_;
  int rgba_width_ = 0;
  int rgba_height_ = 0;
  std::unique_ptr<gx_effect_render_in_param_t> render_in_;
  std::unique_ptr<gx_effect_render_out_param_t> render_out_;
  std::unique_ptr<gx_image_t> image_in_;
  std::unique_ptr<gx_image_t> image_out_;
};

}  // namespace glimmerix
