// The video sink adapter: frames and properties forwarded to the delegate.
#pragma once

#include "host_sdk/vorna_extension_sdk.h"
#include "iextension.h"

namespace vorna {
namespace rtc {
namespace extension {

class ExtensionVideoSink : public IExtension<VideoFrame>, public IVideoSinkBase {
 public:
  explicit ExtensionVideoSink(const char* name) : IExtension<VideoFrame>(name) {}

  bool onFrame(const VideoFrame& frame) override;
  int setProperty(const char* key, const void* buf, size_t buf_size) override;
  int getProperty(const char* key, void* buf, size_t buf_size) override;
  bool onDataStreamWillStart() override { return true; }
  void onDataStreamWillStop() override {}

 protected:
  ~ExtensionVideoSink() override = default;
};

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
