// The video filter the host drives: start and stop, properties, and frames
// in the host's synchronous (adaptVideoFrame) or asynchronous
// (pendVideoFrame) mode, all forwarded to the delegate.
#pragma once

#include <mutex>

#include "host_sdk/vorna_extension_sdk.h"
#include "iextension.h"

namespace vorna {
namespace rtc {
namespace extension {

class ExtensionVideoFilter : public IExtension<VideoFrameData>, public IExtensionVideoFilter {
 public:
  explicit ExtensionVideoFilter(const char* name) : IExtension<VideoFrameData>(name) {}

  void getProcessMode(ProcessMode& mode, bool& independent_thread) override;
  int start(vorna_refptr<Control> control) override;
  int stop() override;
  void getVideoFormatWanted(VideoFrameData::Type& type, RawPixelBuffer::Format& format) override;
  int adaptVideoFrame(const vorna_refptr<IVideoFrame>& in, vorna_refptr<IVideoFrame>& out) override;
  int pendVideoFrame(vorna_refptr<IVideoFrame> frame) override;
  bool getRotationApplied() override { return true; }
  void setEnabled(bool enable) override;
  bool isEnabled() override;
  int setProperty(const char* key, const void* buf, size_t buf_size) override;
  int getProperty(const char* key, void* buf, size_t buf_size) override;
  bool onDataStreamWillStart() override { return true; }
  void onDataStreamWillStop() override {}

 protected:
  ~ExtensionVideoFilter() override = default;

 private:
  ExtensionConfig AskConfig();
  // The control a frame works with: its own reference, so a start with a
  // new control on another thread neither races the frame nor frees the
  // control under it.
  vorna_refptr<Control> CurrentControl();
  // Steps shared by both modes: the delegate processes the input frame in
  // the wanted mode and the control's pool makes the new frame. Null when
  // any step fails.
  vorna_refptr<IVideoFrame> ProcessInMode(const vorna_refptr<IVideoFrame>& in, int mode,
                                          Control* control);

  // Guards control_ only; no host or delegate call is made under it.
  std::mutex control_lock_;
  // Released before the base's delegate and name when the filter goes.
  vorna_refptr<Control> control_;
};

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
