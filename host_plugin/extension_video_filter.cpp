#include "extension_video_filter.h"

#include <utility>

namespace vorna {
namespace rtc {
namespace extension {

ExtensionConfig ExtensionVideoFilter::AskConfig() {
  ExtensionConfig config{};
  if (auto* delegate = GetDelegate()) delegate->GetExtensionConfig(config);
  return config;
}

void ExtensionVideoFilter::getProcessMode(ProcessMode& mode, bool& independent_thread) {
  const ExtensionConfig config = AskConfig();
  mode = static_cast<ProcessMode>(config.processMode);
  independent_thread = config.processFlag;
}

vorna_refptr<ExtensionVideoFilter::Control> ExtensionVideoFilter::CurrentControl() {
  std::lock_guard<std::mutex> hold(control_lock_);
  return control_;
}

int ExtensionVideoFilter::start(vorna_refptr<Control> control) {
  {
    std::lock_guard<std::mutex> hold(control_lock_);
    // The old control leaves with `control` at the end of this call, outside
    // the lock: its release may run host code.
    if (control.get() != control_.get()) std::swap(control_, control);
  }
  if (auto* delegate = GetDelegate()) delegate->OnStart();
  return 0;
}

int ExtensionVideoFilter::stop() {
  if (auto* delegate = GetDelegate()) delegate->OnStop();
  return 0;
}

void ExtensionVideoFilter::getVideoFormatWanted(VideoFrameData::Type& type,
                                                RawPixelBuffer::Format& format) {
  const ExtensionConfig config = AskConfig();
  type = static_cast<VideoFrameData::Type>(config.frameType);
  format = static_cast<RawPixelBuffer::Format>(config.pixelFormat);
}

vorna_refptr<IVideoFrame> ExtensionVideoFilter::ProcessInMode(const vorna_refptr<IVideoFrame>& in,
                                                              int mode, Control* control) {
  ExtensionDelegate<VideoFrameData>* delegate = GetDelegate();
  // Without a started control there is no pool to hand the result on.
  if (delegate == nullptr || !in || control == nullptr) return nullptr;
  if (AskConfig().processMode != mode) return nullptr;
  VideoFrameData data;
  data.color_space = ColorSpace{2, 2, 2, 0};
  if (in->getVideoFrameData(data) != 0) return nullptr;
  if (!delegate->ProcessFrame(data)) return nullptr;
  vorna_refptr<IVideoFrameMemoryPool> pool = control->getMemoryPool();
  if (!pool) return nullptr;
  return pool->createVideoFrame(data, nullptr, 0);
}

int ExtensionVideoFilter::adaptVideoFrame(const vorna_refptr<IVideoFrame>& in,
                                          vorna_refptr<IVideoFrame>& out) {
  const vorna_refptr<Control> control = CurrentControl();
  vorna_refptr<IVideoFrame> frame = ProcessInMode(in, kSync, control.get());
  if (!frame) return 1;
  out = frame;
  return 0;
}

int ExtensionVideoFilter::pendVideoFrame(vorna_refptr<IVideoFrame> frame) {
  const vorna_refptr<Control> control = CurrentControl();
  vorna_refptr<IVideoFrame> processed = ProcessInMode(frame, kAsync, control.get());
  if (!processed) return 1;
  control->deliverVideoFrame(processed);
  return 0;
}

void ExtensionVideoFilter::setEnabled(bool enable) { ForwardSetEnabled(enable); }

bool ExtensionVideoFilter::isEnabled() { return ForwardIsEnabled(); }

int ExtensionVideoFilter::setProperty(const char* key, const void* buf, size_t buf_size) {
  return ForwardSetProperty(key, buf, buf_size);
}

int ExtensionVideoFilter::getProperty(const char* key, void* buf, size_t buf_size) {
  return ForwardGetProperty(key, buf, buf_size);
}

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
